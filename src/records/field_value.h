// Field values in a record: reading and writing a field's bytes, and the
// text a field shows through its picture.
//
// In the record a text field is its bytes, blank padded; integers of 2, 3
// and 4 bytes are little-endian binary numbers (2 and 3 bytes unsigned, 4
// bytes signed), with the implied decimals of the field's byte 3; packed
// decimals are their 8 bytes. Dates and times are 3-byte (or larger)
// integers read through a "D" or "T" picture; a long text is a 3-byte
// pointer to its content stream.

#ifndef ZQ_RECORDS_FIELD_VALUE_H_
#define ZQ_RECORDS_FIELD_VALUE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/panel_definition.h"
#include "values/national_settings.h"
#include "values/packed_decimal.h"
#include "values/picture.h"

namespace zq {

// The field's bytes of the record (empty when the field takes no room or
// lies beyond the record).
std::span<const uint8_t> field_bytes(const FieldEntry& field, std::span<const uint8_t> record);
std::span<uint8_t> field_bytes(const FieldEntry& field, std::span<uint8_t> record);

// The implied decimals of an integer field: byte 3, unless the type
// modifier says byte 3 counts digit positions.
int implied_decimals(const FieldEntry& field);

// An integer field whose size is not 2, 3 or 4 bytes cannot be read as a
// number.
inline constexpr int kIntegerSizeError = 171;

// An integer field as a number (0 for other fields); error 171 for one of
// another size.
int64_t field_integer(const FieldEntry& field, std::span<const uint8_t> record);
// Any number field as a packed decimal, integers with their implied
// decimals (zero for text fields).
PackedDecimal field_decimal(const FieldEntry& field, std::span<const uint8_t> record);

// Stores a number into a number field (integers take it scaled by their
// implied decimals, truncated into their width).
void set_field_decimal(const FieldEntry& field, std::span<uint8_t> record,
                       const PackedDecimal& value);
void set_field_integer(const FieldEntry& field, std::span<uint8_t> record, int64_t value);
// Stores a text into a text field, blank padded and cut to its length.
void set_field_text(const FieldEntry& field, std::span<uint8_t> record, std::string_view text);

// True when the field holds its empty value (blanks, zero).
bool field_is_empty(const FieldEntry& field, std::span<const uint8_t> record);

// An empty record: text fields blank, numbers zero.
std::vector<uint8_t> empty_record(const PanelDefinition& panel);

// The text of the field's picture: the stored one, or the default for
// its type when it has none.
std::string field_picture_text(const PanelDefinition& panel, const FieldEntry& field);
// The field's picture parsed (an unusable one is error 183), or the
// default for its type when it has none.
Picture field_picture(const PanelDefinition& panel, const FieldEntry& field,
                      const NationalSettings& national);

// The value as the field shows it (not for long texts).
std::string field_display_text(const PanelDefinition& panel, const FieldEntry& field,
                               std::span<const uint8_t> record, const NationalSettings& national);

// The field's year window (property 13 of a date field): a two-digit
// year below it is 20yy, else 19yy; 0 when the field has none.
int field_year_window(const PanelDefinition& panel, const FieldEntry& field);

// Reads typed text into the field through its picture; false when the
// text is no value of the field.
bool set_field_from_text(const PanelDefinition& panel, const FieldEntry& field,
                         std::span<uint8_t> record, std::string_view text,
                         const NationalSettings& national);

// The field's screen rectangle: width and height.
struct FieldRectangle {
  int width = 1;
  int height = 1;
};
FieldRectangle field_rectangle(const PanelDefinition& panel, const FieldEntry& field,
                               const NationalSettings& national);

}  // namespace zq

#endif  // ZQ_RECORDS_FIELD_VALUE_H_
