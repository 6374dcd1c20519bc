// Which fields hold long texts: the one rule that key building, the
// release of texts no record names any more and every other reader of a
// record's long-text pointers share.

#ifndef ZQ_STORAGE_LONG_TEXT_FIELD_H_
#define ZQ_STORAGE_LONG_TEXT_FIELD_H_

#include <cstdint>

namespace zq {

// The storage class of a 3-byte reference (FieldEntry byte 1 bits 2-4).
inline constexpr uint8_t kTextPointerClass = 8;
inline constexpr int kLongTextValueType = 3;

// A long-text field stores a 3-byte pointer to its text object: storage
// class 8 without the type modifier. The value type alone does not tell
// it: a date (class 4 with the modifier) has value type 3 as well, and its
// day number must never be taken for a text pointer.
constexpr bool is_long_text_field(uint8_t storage_class, int value_type) {
  return storage_class == kTextPointerClass && value_type == kLongTextValueType;
}

}  // namespace zq

#endif  // ZQ_STORAGE_LONG_TEXT_FIELD_H_
