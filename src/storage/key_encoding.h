// Turning field values into key bytes, so that the plain unsigned byte
// order of keys is the order a user expects: text in the collating
// sequence without regard to case, numbers by value including sign, digit
// codes by length and then digits.
//
// Sort form, one part per key field, by encoding kind:
//
//   kind  value                        bytes appended
//   0     text (value type 0)          the text without trailing blanks,
//                                      then a 0 byte when a blank was
//                                      removed; all collated
//   1     value type 1                 nothing
//   2     16-bit integer (type 2)      2 bytes, high byte first
//   3     long text (type 3, a text    its first 78 characters (a line
//         pointer)                     break as byte 0, codes skipped),
//                                      blank padded, then as kind 0
//   8     signed decimal               2 to 8 bytes, below
//   9     digit code                   length mark and digits, below
//
// Value types 4 (a 32-bit integer with byte 3 decimals) and 8 are kind 8;
// 5 (an integer whose digit count is byte 3) and 9 are kind 9. A date
// (value type 3 in a 2-byte field) is a kind 2 part, and an integer code
// without a digit count (a time) keeps all its digits.
//
// Kind 8, from the 8 bytes of the normalized PackedDecimal x:
//
//   byte 0        255 - byte 0 when x < 0, else byte 0 with its top bit
//                 flipped (zero gives 0x80)
//   digit bytes   the bytes 1.. without the trailing zero bytes (at most
//                 7 dropped); each b becomes b + 17, and for x < 0
//                 255 - (b + 17), so none equals a terminator
//   terminator    when bytes were dropped: 0x00 (x >= 0) or 0xFF (x < 0)
//
// Kind 9, with n the digit count and e the number of integer digits of x:
// when e != n one byte 49 - (n - e), then the e digits as "0".."9"; sign
// and fraction are ignored.
//
// Typed form, where values are carried rather than sorted: per part one
// byte value type + 1, one byte of decimals (byte 3 for value type 9, else
// 0), then the value as a counted string (the decimal for value types
// above 3, the stored bytes otherwise); the key length counts one byte
// more than was written.
//
// A part that brings the key above 173 bytes is the last one; it stays
// whole as far as the 255 bytes of a key allow.

#ifndef ZQ_STORAGE_KEY_ENCODING_H_
#define ZQ_STORAGE_KEY_ENCODING_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "storage/collation.h"
#include "storage/index_definition.h"
#include "storage/key_buffer.h"
#include "storage/long_text_field.h"
#include "values/packed_decimal.h"

namespace zq {

class Storage;

// One field's value as key building takes it.
struct FieldValue {
  static constexpr int kEntryBytes = 8;
  static constexpr uint8_t kLinkMarkerKind = 3;
  static constexpr uint8_t kDateClass = 4;
  static constexpr uint8_t kTextPointerClass = zq::kTextPointerClass;

  // Derived from the field's storage class and type modifier.
  uint8_t value_type = 0;
  // The field's bytes in the record (for the field being edited, the text
  // of the edit buffer).
  std::span<const uint8_t> bytes;
  // The field's FieldEntry: byte 1 holds the kind (bits 0-1) and the
  // storage class (bits 2-4); byte 3 the text length, the decimals or the
  // digit count.
  std::array<uint8_t, kEntryBytes> entry{};

  uint8_t kind() const { return entry[1] & 0x03; }
  uint8_t storage_class() const { return entry[1] & 0x1C; }
  uint8_t byte3() const { return entry[3]; }
  bool is_long_text() const { return is_long_text_field(storage_class(), value_type); }
};

// The fields of one record, as the panels layer presents them to key
// building.
class KeyFields {
 public:
  virtual ~KeyFields() = default;
  // The value of field `number`; nullopt when the panel has no such field.
  // The bytes stay valid until the next call.
  virtual std::optional<FieldValue> field_value(int number) = 0;
  // The content stream of the long text that `pointer` names; empty when
  // the pointer is 0 or fails the object check. Valid until the next call.
  virtual std::span<const uint8_t> long_text(uint32_t pointer) = 0;
};

// The content stream behind a long-text pointer of a record, read from the
// text file or the record scratch store; empty for pointer 0 and for a
// pointer that names no object.
std::span<const uint8_t> stored_long_text(Storage& storage, uint32_t pointer);

enum class KeyForm { kSort, kTyped };

struct KeyEncoding {
  static constexpr int kLongTextChars = 78;
  static constexpr uint8_t kDigitCodeBase = '1';
};

// The bytes kinds 8 and 9 give for x.
int encode_signed_decimal(const PackedDecimal& x, uint8_t out[9]);
int encode_digit_code(const PackedDecimal& x, int digit_count, uint8_t out[80]);

// key_part: appends one field's sort-form part.
void key_part(const FieldValue& value, KeyFields& fields,
              const Collation& collation, KeyBuffer& key);

// build_key: clears `key` and appends the parts of the listed fields in
// order. Field numbers the panel does not have, and link markers, add
// nothing.
void build_key(std::span<const uint8_t> field_numbers, KeyForm form,
               KeyFields& fields, const Collation& collation, KeyBuffer& key);

// Blanks (text) or zero bytes (anything else).
bool is_empty_value(const FieldValue& value);

// The key of `index` for the record behind `fields`. False when the record
// is not indexed (a conditional index whose condition fields are all
// empty); `key` is then empty.
bool build_index_key(const IndexDefinition& index, KeyFields& fields,
                     const Collation& collation, KeyBuffer& key);

}  // namespace zq

#endif  // ZQ_STORAGE_KEY_ENCODING_H_
