/*
 * Builds the key that a link takes from a record, unpacks typed keys back into a record's fields,
 * and finds the record a key leads to in the link's target panel. A typed key is a run of parts,
 * each with three leading bytes and then its data. A lookup that cannot be completed gives no
 * record rather than an error of its own.
 */
#include "records/link_lookup.h"

#include <algorithm>

#include "records/field_value.h"
#include "records/record_file.h"
#include "records/record_keys.h"

namespace zq {

KeyBuffer link_key(Storage& storage, const Collation& collation, const PanelDefinition& from,
                   const LinkDefinition& link, std::span<const uint8_t> record, bool typed) {
  KeyBuffer key;
  RecordKeyFields fields(from, record, storage);
  build_key(link.key_fields, typed ? KeyForm::kTyped : KeyForm::kSort, fields, collation, key);
  return key;
}

void decode_typed_key(const PanelDefinition& panel, std::span<const uint8_t> field_numbers,
                      std::span<const uint8_t> k, std::span<uint8_t> record) {
  size_t at = 0;
  for (uint8_t number : field_numbers) {
    if (at + 3 > k.size()) break;
    // The first byte of a part is the value type plus 1 and the third the length of its data; the
    // second is not read here.
    const int value_type = k[at] - 1;
    const size_t length = k[at + 2];
    // A part cut short ends the decoding; the fields set before it keep their new values.
    if (at + 3 + length > k.size()) break;
    std::span<const uint8_t> data = k.subspan(at + 3, length);
    // Moves on before the field is looked up, so that a part whose field is gone or not stored is
    // skipped and the next number still meets its own part.
    at += 3 + length;
    std::optional<FieldEntry> f = panel.field(number);
    if (!f || !f->is_stored()) continue;
    if (value_type > 3 && data.size() == PackedDecimal::kSize) {
      // Goes through the decimal setter so that the value is also scaled correctly into an integer
      // field.
      set_field_decimal(*f, record, PackedDecimal::from_bytes(data.data()));
    } else {
      std::span<uint8_t> b = field_bytes(*f, record);
      if (f->storage_class() == kTextClass) std::fill(b.begin(), b.end(), ' ');
      std::copy_n(data.begin(), std::min(data.size(), b.size()), b.begin());
    }
  }
}

int typed_key_parts(std::span<const uint8_t> k) {
  int parts = 0;
  // A part with 5 bytes of data takes 8 in all. Parts are counted by their three leading bytes,
  // whether or not the data is complete.
  for (size_t at = 0; at + 3 <= k.size(); at += 3 + k[at + 2]) ++parts;
  return parts;
}

std::optional<LinkedRecord> find_linked_record(Storage& storage, PanelStore& panels,
                                               const Collation& collation,
                                               const LinkDefinition& link, const KeyBuffer& key) {
  // Held until the return, so the index search and the record read happen under the same lock.
  ReadLock view(storage.locks());
  std::optional<PanelDefinition> target = panels.definition(link.target_panel);
  if (!target) return std::nullopt;
  RecordFile file(storage, *target, panels.data_file_path(*target));
  if (!file.is_open()) return std::nullopt;
  PanelIndexes indexes(storage, panels, collation);
  indexes.use(*target, file);
  if (!indexes.select(link.index)) return std::nullopt;
  const IndexResult r = indexes.find_prefix(key);
  if (!r.found) return std::nullopt;
  return LinkedRecord{*target, r.record, file.read(r.record)};
}

}  // namespace zq
