/*
 * Compares three images of a record field by field, byte for byte, to bring in what was stored
 * meanwhile and to find what an update really changes. merge_stored_record makes the unedited copy
 * agree with the stored record, so a changed_fields call after it finds only this edit's own
 * changes. Both work on the caller's copies in place.
 */
#include "records/record_merge.h"

#include <algorithm>

#include "records/field_value.h"

namespace zq {
namespace {

bool same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return std::ranges::equal(a, b);
}

void copy_into(std::span<const uint8_t> from, std::span<uint8_t> to) {
  // The shorter length bounds the copy, so fields of unequal size cannot overrun.
  std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
}

}  // namespace

bool merge_stored_record(const PanelDefinition& panel, std::span<const uint8_t> stored,
                         std::vector<uint8_t>& unedited, std::vector<uint8_t>& working,
                         bool refuse_conflicts) {
  const std::vector<FieldEntry> fields = panel.fields();
  if (refuse_conflicts) {
    // A full pass before anything is written, so that a refusal leaves both copies whole.
    for (const FieldEntry& f : fields) {
      if (!f.is_stored() || f.is_auto_numbered()) continue;
      const auto s = field_bytes(f, stored);
      const auto u = field_bytes(f, std::span<const uint8_t>(unedited));
      const auto w = field_bytes(f, std::span<const uint8_t>(working));
      // Both sides changed the field. This holds even when both arrived at the same value.
      if (!same(s, u) && !same(w, u)) return false;
    }
  }
  for (const FieldEntry& f : fields) {
    if (!f.is_stored()) continue;
    const auto s = field_bytes(f, stored);
    // Automatic numbers are copied even when the stored value is unchanged, since the working copy
    // may differ.
    if (!f.is_auto_numbered() && same(s, field_bytes(f, std::span<const uint8_t>(unedited)))) continue;
    copy_into(s, field_bytes(f, std::span<uint8_t>(unedited)));
    copy_into(s, field_bytes(f, std::span<uint8_t>(working)));
  }
  return true;
}

FieldSet changed_fields(const PanelDefinition& panel, std::span<const uint8_t> unedited,
                        std::vector<uint8_t>& working) {
  FieldSet changed;
  panel.for_each_field([&](const FieldEntry& f) {
    if (f.kind() == kDerivedField) {
      changed.set(f.number);
      return;
    }
    if (!f.is_stored()) return;
    const auto u = field_bytes(f, unedited);
    const auto w = field_bytes(f, std::span<uint8_t>(working));
    if (same(u, w)) return;
    if (f.is_auto_numbered()) {
      // w is a view into working, so this puts the former number back there.
      copy_into(u, w);
    } else {
      changed.set(f.number);
    }
  });
  return changed;
}

}  // namespace zq
