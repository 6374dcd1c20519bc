// Automatic numbers. The counter of an automatically numbered field is
// property 8 of its entry: an 8-byte packed decimal whatever the field's
// class, the number the next record draws.

#ifndef ZQ_PANELS_AUTO_NUMBER_H_
#define ZQ_PANELS_AUTO_NUMBER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "panels/panel_definition.h"
#include "values/packed_decimal.h"

namespace zq {

// The field's counter; nothing when the entry has none.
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

#endif  // ZQ_PANELS_AUTO_NUMBER_H_
