// One entry of a panel's field table (8 bytes):
//
//   byte  meaning
//   0     field number 1..255 (0 ends the table)
//   1     bits 0-1 kind (0 plain, 1 derived, 2 linked, 3 link marker);
//         bits 2-4 storage class (0 text, 4/8/12 integers of 2/3/4 bytes,
//         28 packed decimal); 0x20 posting; 0x40 protected; 0x80 required
//   2     bits 0-1 calculation timing; bits 2-3 validation timing (0, 4,
//         8); 0x10 property 6; 0x20 type modifier (value type + 1);
//         0x40 hidden; 0x80 automatically numbered
//   3     text fields: length; integer fields: implied decimals
//   4-5   offset of the field's bytes in the record
//   6-7   offset of its descriptor in the descriptor area

#ifndef ZQ_RECORDS_FIELD_ENTRY_H_
#define ZQ_RECORDS_FIELD_ENTRY_H_

#include <cstdint>
#include <span>

#include "platform/coding.h"
#include "storage/long_text_field.h"

namespace zq {

enum FieldKind : uint8_t { kPlainField = 0, kDerivedField = 1, kLinkedField = 2, kLinkMarker = 3 };

// Storage classes (byte 1 bits 2-4).
inline constexpr uint8_t kTextClass = 0;
inline constexpr uint8_t kInt16Class = 4;
inline constexpr uint8_t kInt24Class = 8;
inline constexpr uint8_t kInt32Class = 12;
inline constexpr uint8_t kDecimalClass = 28;

struct FieldEntry {
  static constexpr int kBytes = 8;

  // Byte 1.
  static constexpr uint8_t kKindMask = 0x03;
  static constexpr uint8_t kClassMask = 0x1C;
  static constexpr uint8_t kPosting = 0x20;
  static constexpr uint8_t kProtected = 0x40;
  static constexpr uint8_t kRequired = 0x80;
  // Byte 2.
  static constexpr uint8_t kTimingMask = 0x03;
  static constexpr uint8_t kValidationMask = 0x0C;
  static constexpr uint8_t kHasProperty6 = 0x10;
  static constexpr uint8_t kTypeModifier = 0x20;
  static constexpr uint8_t kHidden = 0x40;
  static constexpr uint8_t kAutoNumbered = 0x80;

  uint8_t number = 0;
  uint8_t options = 0;  // byte 1
  uint8_t flags = 0;    // byte 2
  uint8_t length = 0;   // byte 3
  uint16_t record_offset = 0;
  uint16_t descriptor_offset = 0;
  // Position in the field table (0-based).
  int index = 0;

  static FieldEntry decode(std::span<const uint8_t, kBytes> b, int index) {
    return {b[0], b[1], b[2], b[3], get_u16(b.data() + 4), get_u16(b.data() + 6), index};
  }
  void encode(std::span<uint8_t, kBytes> b) const {
    b[0] = number;
    b[1] = options;
    b[2] = flags;
    b[3] = length;
    put_u16(b.data() + 4, record_offset);
    put_u16(b.data() + 6, descriptor_offset);
  }

  FieldKind kind() const { return static_cast<FieldKind>(options & kKindMask); }
  uint8_t storage_class() const { return options & kClassMask; }
  // Derived fields and link markers take no room in the record.
  bool is_stored() const { return (options & 0x01) == 0; }
  bool has_link() const { return (options & 0x02) != 0; }
  bool is_posting() const { return options & kPosting; }
  bool is_protected() const { return options & kProtected; }
  bool is_required() const { return options & kRequired; }
  int timing() const { return flags & kTimingMask; }
  int validation_timing() const { return flags & kValidationMask; }
  bool is_hidden() const { return flags & kHidden; }
  bool is_auto_numbered() const { return flags & kAutoNumbered; }

  // Bytes in the record: the length of a text, (class / 4) + 1 otherwise.
  int size() const {
    const int c = storage_class();
    return c == kTextClass ? length : c / 4 + 1;
  }
  // 0 text, 2/3/4 integers, 8 packed decimal, plus 1 with the modifier.
  int value_type() const {
    int t = 0;
    switch (storage_class()) {
      case kInt16Class: t = 2; break;
      case kInt24Class: t = 3; break;
      case kInt32Class: t = 4; break;
      case kDecimalClass: t = 8; break;
      default: t = 0; break;
    }
    return t + ((flags & kTypeModifier) ? 1 : 0);
  }
  bool is_integer() const {
    const int c = storage_class();
    return c == kInt16Class || c == kInt24Class || c == kInt32Class;
  }
  bool is_decimal() const { return storage_class() == kDecimalClass; }
  // A stored 3-byte pointer to a long text (long_text_field.h).
  bool is_long_text() const {
    return is_stored() && is_long_text_field(storage_class(), value_type());
  }
};

}  // namespace zq

#endif  // ZQ_RECORDS_FIELD_ENTRY_H_
