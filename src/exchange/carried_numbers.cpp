#include "exchange/carried_numbers.h"

#include "records/auto_number.h"
#include "records/field_value.h"

namespace zq {

std::vector<FieldEntry> carried_number_fields(const OpenPanel& p) {
  std::vector<FieldEntry> numbered;
  for (const FieldEntry& f : p.definition.fields()) {
    if (f.is_auto_numbered() && f.is_stored() &&
        !p.state.numbers_at_store.test(f.number)) {
      numbered.push_back(f);
    }
  }
  return numbered;
}

void move_counters_past(ApplyTarget& t, OpenPanel& p,
                        const std::vector<FieldEntry>& fields,
                        std::span<const uint8_t> record) {
  if (fields.empty()) return;
  // Under the write lock of the apply or import the store kept the
  // structure lock already (its panel has counters): the counters read
  // here are the stored ones. Without it the lock may stay refused, and
  // then the counters stay where they are.
  const StructureChange change(t.storage.locks());
  if (!change.held()) return;
  PanelDefinition fresh = t.panels.existing(p.state.panel);
  bool moved = false;
  for (const FieldEntry& f : fields) {
    PackedDecimal next = field_decimal(f, record);
    decimal_add(next, kDecimalOne);
    const std::optional<PackedDecimal> counter = auto_number_counter(fresh, f);
    if (counter && decimal_compare(next, *counter) > 0) {
      set_auto_number_counter(fresh, f, next);
      moved = true;
    }
  }
  if (moved) {
    t.panels.save(fresh);
    t.storage.files().flush(kStructureFileNumber);
    t.open.refresh(p);
  }
}

}  // namespace zq
