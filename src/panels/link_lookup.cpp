/*
 * Follows a link from a record of one panel to a record of another. link_key builds the key from
 * the calling record's link fields, and find_linked_record looks it up as a prefix in the index
 * the link names.
 */
#include "panels/link_lookup.h"

#include <algorithm>

#include "panels/record_file.h"
#include "panels/record_keys.h"

namespace zq {

KeyBuffer link_key(Storage& storage, const Collation& collation, const PanelDefinition& from,
                   const LinkDefinition& link, std::span<const uint8_t> record, bool typed) {
  KeyBuffer key;
  RecordKeyFields fields(from, record, storage);
  build_key(link.key_fields, typed ? KeyForm::kTyped : KeyForm::kSort, fields, collation, key);
  return key;
}

std::optional<LinkedRecord> find_linked_record(Storage& storage, PanelStore& panels,
                                               const Collation& collation,
                                               const LinkDefinition& link, const KeyBuffer& key) {
  // A missing panel, data file, index or match gives the same empty result.
  std::optional<PanelDefinition> target = panels.definition(link.target_panel);
  if (!target) return std::nullopt;
  RecordFile file(storage, *target, panels.data_file_path(*target));
  if (!file.is_open()) return std::nullopt;
  PanelIndexes indexes(storage, panels, collation);
  // The indexes must be tied to the panel and its open file before one is selected.
  indexes.use(*target, file);
  if (!indexes.select(link.index)) return std::nullopt;
  const IndexResult r = indexes.find_prefix(key);
  if (!r.found) return std::nullopt;
  return LinkedRecord{*target, r.record, file.read(r.record)};
}

}  // namespace zq
