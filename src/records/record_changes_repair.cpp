// What a station that stopped during a record operation leaves behind,
// undone by the next station to take the write lock.

#include "records/record_changes.h"

#include <algorithm>
#include <limits>

#include "records/journal_fit.h"
#include "platform/control.h"
#include "storage/storage_errors.h"

namespace zq {

const std::string& RecordChanges::structure_path() {
  return p_.storage.files().at(kStructureFileNumber).name;
}

bool RecordChanges::change_left_behind() {
  return p_.storage.files().is_open(kStructureFileNumber) && journal_.left_set(structure_path());
}

Status RecordChanges::journal_status() {
  if (!p_.storage.files().is_open(kStructureFileNumber)) return Status::ok();
  return journal_.can_record(structure_path());
}

std::string RecordChanges::journal_misfit(const std::vector<SlotImage>& slots) {
  return zq::journal_misfit(slots, [&](int panel) -> std::optional<DataFileNow> {
    const std::optional<PanelDefinition> d = p_.panels.definition(panel);
    if (!d) return std::nullopt;
    OpenPanels::Pushed opened(p_.open, *d);
    const FileControlBlock& f = opened.panel().file->control();
    return DataFileNow{f.record_length, opened.panel().file->count(), f.change_counter};
  });
}

void RecordChanges::refuse_journal(const std::string& reason) {
  const std::optional<std::string> kept = journal_.set_aside(structure_path());
  if (!kept) {
    // Left where it is, the next operation would write over it.
    error_abort(kErrorWriteFailed, "The undo journal of " + structure_path() +
                                       " does not fit the database and cannot be moved aside");
  }
  refusal_ = JournalRefusal{reason, *kept};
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
  undo_pending_ = false;
  if (!p_.storage.files().is_open(kStructureFileNumber)) return;
  bool anything = false;
  const JournalContents left = journal_.left_behind(structure_path(), &anything);
  if (!anything) return;
  std::string misfit = left.damage.empty() ? journal_misfit(left.slots) : left.damage;
  if (misfit.empty()) {
    misfit = blocks_misfit(left.blocks, [&](int file) -> std::optional<uint32_t> {
      if (!p_.storage.files().is_open(file)) return std::nullopt;
      return p_.storage.files().at(file).change_counter;
    });
  }
  if (!misfit.empty()) {
    refuse_journal(misfit);
    return;
  }
  // The files of the definitions and the indexes first: the slots' undo
  // reads them.
  undo_blocks(left.blocks);
  if (!left.slots.empty()) undo(left.slots);
  // Entries cut short (or a header alone) save nothing: the file goes
  // too, once what was put back is on the disk.
  flush_database();
  journal_.clear();
}

void RecordChanges::undo(const std::vector<SlotImage>& slots) {
  std::map<int, std::vector<const SlotImage*>> by_panel;
  for (const SlotImage& slot : slots) by_panel[slot.panel].push_back(&slot);
  for (const auto& [panel, saved] : by_panel) {
    const std::optional<PanelDefinition> d = p_.panels.definition(panel);
    if (!d) continue;
    OpenPanels::Pushed opened(p_.open, *d);
    OpenPanel& p = opened.panel();
    // The saved bytes in reverse order (a slot is saved once, so any order
    // would do), then the count as it was before the operation.
    uint32_t count = std::numeric_limits<uint32_t>::max();
    std::set<uint32_t> records;
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      const SlotImage& slot = **it;
      if (slot.bytes) p.file->write(slot.record, *slot.bytes);
      count = std::min(count, slot.count_before);
      records.insert(slot.record);
    }
    p.file->set_count(count);
    p.file->flush();
    // Every entry of the saved records, and any past the restored count,
    // goes; each record there gets its keys again.
    for (const uint32_t n : records) reindex_record(p, n);
    p.file->flush();
    flush_indexes();
  }
}

}  // namespace zq
