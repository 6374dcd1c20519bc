/*
 * Reads, stores and advances the counter kept as a property of a field, and puts a counter value
 * into a record. Values travel as packed decimals whatever the field's type, so advancing is one
 * read, one decimal addition and one store; only the reading and storing ends choose between
 * decimal and integer bytes.
 */
#include "records/auto_number.h"

#include <vector>

#include "records/field_value.h"
#include "platform/coding.h"

namespace zq {

namespace {

constexpr size_t kCounterBytes = 8;

}  // namespace

std::optional<PackedDecimal> auto_number_counter(const PanelDefinition& panel,
                                                 const FieldEntry& field) {
  auto bytes = panel.property(field, kCounterProperty);
  // A property shorter than 8 bytes counts as no counter, which keeps the reads below within its
  // end.
  if (!bytes || bytes->size() < kCounterBytes) return std::nullopt;
  const uint8_t* b = bytes->data();
  if (field.is_decimal()) return PackedDecimal::from_bytes(b);
  switch (field.size()) {
    // Widths 2 and 3 are read unsigned: FF FF gives 65535, not -1.
    case 2: return decimal_from_int32(get_u16(b), 0);
    case 3: return decimal_from_int32(static_cast<int32_t>(get_u24(b)), 0);
    default: return decimal_from_int32(get_i32(b), 0);
  }
}

void set_auto_number_counter(PanelDefinition& panel, const FieldEntry& field,
                             const PackedDecimal& value) {
  // Full length even for a two-byte field, because auto_number_counter() rejects anything shorter.
  std::vector<uint8_t> bytes(kCounterBytes, 0);
  if (field.is_decimal()) {
    value.to_bytes(bytes.data());
  } else {
    const int32_t n = decimal_to_int32(value);
    switch (field.size()) {
      case 2: put_u16(bytes.data(), static_cast<uint16_t>(n)); break;
      case 3: put_u24(bytes.data(), static_cast<uint32_t>(n)); break;
      default: put_i32(bytes.data(), n); break;
    }
  }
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
