// Automatic numbers. The counter of an automatically numbered field is
// property 8 of its entry, the number the next record draws, in 8 bytes:
// a packed decimal for a packed-decimal field, otherwise the integer in
// the field's own width (little-endian), padded with zeros.

#ifndef ZQ_RECORDS_AUTO_NUMBER_H_
#define ZQ_RECORDS_AUTO_NUMBER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "records/panel_definition.h"
#include "values/packed_decimal.h"

namespace zq {

// The field's counter as a number; nothing when the entry has none.
std::optional<PackedDecimal> auto_number_counter(const PanelDefinition& panel,
                                                 const FieldEntry& field);
void set_auto_number_counter(PanelDefinition& panel, const FieldEntry& field,
                             const PackedDecimal& value);
// Moves the counter on by one; false when the entry has none.
bool advance_auto_number(PanelDefinition& panel, const FieldEntry& field);
// Puts a counter value into the field: a packed-decimal field takes it as
// it is, an integer field the whole number (counters are whole numbers).
void put_auto_number(const FieldEntry& field, std::span<uint8_t> record,
                     const PackedDecimal& value);

}  // namespace zq

#endif  // ZQ_RECORDS_AUTO_NUMBER_H_
