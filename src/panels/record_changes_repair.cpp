// What a station that stopped during an update or a delete leaves behind,
// put right by the next station to take the write lock.

#include "panels/record_changes.h"

namespace zq {

const std::string& RecordChanges::structure_path() {
  return p_.storage.files().at(kStructureFileNumber).name;
}

bool RecordChanges::change_left_behind() {
  return p_.storage.files().is_open(kStructureFileNumber) &&
         marker_.left_behind(structure_path()).has_value();
}

void RecordChanges::reindex_record(OpenPanel& p, uint32_t number) {
  const bool exists = number >= 1 && number <= p.file->count();
  const std::vector<uint8_t> record =
      exists ? p.file->read(number) : std::vector<uint8_t>{};
  for (const PanelIndex& index : p.definition.indexes()) {
    if (!(index.flags & PanelIndex::kMaintained) ||
        (index.flags & PanelIndex::kToBuild))
      continue;
    purge_entries(p, index.number, number);
    KeyBuffer key;
    if (!exists || !key_of(p, index.number, record, key)) continue;
    p_.open.refresh(p);
    p.indexes->select(index.number);
    // Refused when another record holds the key: that one keeps it.
    (void)p.indexes->engine().index_insert(key, number);
    p.indexes->select(p.state.current_index);
  }
}

void RecordChanges::finish_interrupted_change() {
  if (!p_.storage.files().is_open(kStructureFileNumber)) return;
  const std::optional<ChangeInFlight> change = marker_.left_behind(structure_path());
  if (!change) return;
  if (std::optional<PanelDefinition> d = p_.panels.definition(change->panel)) {
    OpenPanel& p = p_.open.push(*d);
    if (change->kind == ChangeInFlight::kDeletion && change->last != change->record &&
        p.file->count() == change->last && change->record < change->last &&
        p.file->read(change->record) == p.file->read(change->last)) {
      // The move reached the data file: the deletion is finished.
      p.file->truncate_last();
      p.file->flush();
      p_.open.renumber_after_delete(change->panel, change->record, change->last, &p);
    }
    reindex_record(p, change->record);
    if (change->kind == ChangeInFlight::kDeletion && change->last != change->record) {
      reindex_record(p, change->last);
    }
    p.file->flush();
    flush_indexes();
    p_.open.pop();
  }
  marker_.clear();
}

}  // namespace zq
