/*
 * Reads, moves on and hands out the counter of an automatically numbered field, which lives in the
 * panel definition passed in. Putting a number into a record does not advance the counter: a
 * caller that draws one reads it, puts it and advances it.
 */
#include "panels/auto_number.h"

#include <vector>

#include "panels/field_value.h"

namespace zq {

std::optional<PackedDecimal> auto_number_counter(const PanelDefinition& panel,
                                                 const FieldEntry& field) {
  auto bytes = panel.property(field, kCounterProperty);
  // A property shorter than a packed decimal counts as no counter, because from_bytes is handed a
  // bare pointer without a length.
  if (!bytes || bytes->size() < PackedDecimal::kSize) return std::nullopt;
  return PackedDecimal::from_bytes(bytes->data());
}

void set_auto_number_counter(PanelDefinition& panel, const FieldEntry& field,
                             const PackedDecimal& value) {
  std::vector<uint8_t> bytes(PackedDecimal::kSize);
  value.to_bytes(bytes.data());
  panel.set_property(field.number, kCounterProperty, bytes);
}

bool advance_auto_number(PanelDefinition& panel, const FieldEntry& field) {
  std::optional<PackedDecimal> counter = auto_number_counter(panel, field);
  if (!counter) return false;
  decimal_add(*counter, kDecimalOne);
  set_auto_number_counter(panel, field, *counter);
  return true;
}

void put_auto_number(const FieldEntry& field, std::span<uint8_t> record,
                     const PackedDecimal& value) {
  if (field.is_decimal()) {
    set_field_decimal(field, record, value);
  } else {
    set_field_integer(field, record, decimal_to_int32(value));
  }
}

}  // namespace zq
