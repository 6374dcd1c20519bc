#include "records/record_changes.h"

#include <algorithm>
#include <cassert>
#include <exception>

#include "records/field_value.h"
#include "records/posting.h"
#include "platform/control.h"

namespace zq {
namespace {

bool key_after(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

// Pointers with 255 in the high byte name texts still in the scratch
// store, not objects of the text file.
bool is_text_file_pointer(uint32_t p) { return p != 0 && (p >> 16) != 0xFF; }

}  // namespace

RecordChanges::RecordChanges(const Parts& parts)
    : p_(parts),
      journal_(parts.storage.files().env(), parts.storage.files().sync_level()) {
  p_.storage.cache().set_write_guard(&guard_);
}

RecordChanges::~RecordChanges() {
  if (p_.storage.cache().write_guard() == &guard_) p_.storage.cache().set_write_guard(nullptr);
}

bool RecordChanges::take_write_lock() {
  if (lock_depth_ > 0) {
    ++lock_depth_;
    return true;
  }
  const int r = p_.storage.locks().lock_write();
  if (r == DatabaseLocks::kNotLocked) return false;
  lock_depth_ = 1;
  try {
    finish_interrupted_change();
  } catch (...) {
    release_write_lock(/*may_throw=*/false);
    throw;
  }
  return true;
}

void RecordChanges::release_write_lock(bool may_throw) {
  if (lock_depth_ == 0) return;
  if (--lock_depth_ > 0) return;
  // What the next station reads once it holds the lock must be on disk.
  // A flush that fails leaves the files as a stopped station does: what
  // the cache holds unwritten is forgotten (the journal, when set, puts
  // the rest back), and the lock goes all the same.
  try {
    flush_database();
  } catch (...) {
    forget_unflushed();
    p_.storage.locks().unlock_write();
    if (may_throw) throw;
    return;
  }
  p_.storage.locks().unlock_write();
}

void RecordChanges::flush_database() {
  FileTable& files = p_.storage.files();
  // What the writes replace goes into the journal first, with one sync.
  if (operation_depth_ > 0) {
    guard_.image_dirty_blocks();
    journal_.sync_pending();
  }
  for (int n = kIndexFileNumber + 1; n < kFileNumberSlots; ++n) files.flush(n);
  files.flush(kTextFileNumber);
  // Within an operation the journal puts back the index nodes and the
  // definitions alike, whichever of them a power cut leaves half written.
  flush_indexes(/*ordered=*/!(operation_depth_ > 0 && journal_.recording()));
  // All of them reach the disk before the journal may be cut, none is
  // needed before another: one group, synced together.
  files.sync_from(kStructureFileNumber);
}

void RecordChanges::forget_unflushed() {
  FileTable& files = p_.storage.files();
  try {
    for (int n = kStructureFileNumber; n < kFileNumberSlots; ++n) files.reload(n);
    p_.storage.locks().note_changes();
  } catch (...) {
    // Called while an error unwinds: the first error is the one shown.
  }
}

IndexResult RecordChanges::find_in(OpenPanel& p, int index, const KeyBuffer& key) {
  p.indexes->select(index);
  const IndexResult r = p.indexes->engine().index_find(key);
  p.indexes->select(p.state.current_index);
  return r;
}

bool RecordChanges::key_of(OpenPanel& p, int index, std::span<const uint8_t> record,
                           KeyBuffer& key) {
  return p.indexes->key_of(index, record, key);
}

void RecordChanges::flush_indexes(bool ordered) {
  // The index nodes, then the definitions that name their roots: on the
  // disk in that order when `ordered`.
  FileTable& files = p_.storage.files();
  files.flush(kIndexFileNumber);
  if (ordered && files.find(kStructureFileNumber) != nullptr &&
      (files.at(kStructureFileNumber).flags & FileControlBlock::kControlDirty)) {
    files.sync(kIndexFileNumber);
  }
  files.flush(kStructureFileNumber);
}

// ---- Operations ------------------------------------------------------------------

template <typename Body>
auto RecordChanges::in_operation(Body body) {
  Operation operation(*this);
  auto result = body();
  operation.commit();
  return result;
}

void RecordChanges::begin_operation() {
  // The commit must come before the lock goes.
  assert(holds_write_lock());
  if (operation_depth_ > 0) {
    ++operation_depth_;
    return;
  }
  if (undo_pending_) finish_interrupted_change();
  // What the cache holds unwritten from before belongs to no operation:
  // it goes first, so that the blocks the operation saves are its own.
  flush_database();
  guard_.start(p_.storage.files());
  tidied_panels_.clear();
  operation_depth_ = 1;
}

void RecordChanges::end_operation() {
  if (operation_depth_ > 1) {
    --operation_depth_;
    return;
  }
  // Written while the guard still saves what the writes replace.
  commit_operation();
  operation_depth_ = 0;
}

void RecordChanges::abandon_operation() {
  if (operation_depth_ > 0) --operation_depth_;
  if (operation_depth_ > 0) return;
  // Errors are not caught below the main loop: the whole operation ends.
  undo_pending_ = undo_pending_ || journal_.recording();
  saved_slots_.clear();
  panels_before_.clear();
  tidied_panels_.clear();
  guard_.forget();
  texts_to_free_.clear();  // the undone records name them again
  if (undo_pending_) undo_after_error();
}

void RecordChanges::undo_after_error() {
  // The user sees the records as they were before the operation, and the
  // disk holds them so, unless the files refuse the writes as well.
  try {
    // What the operation saved and the disk does not hold yet: the undo
    // reads the entries from the file.
    journal_.write_pending();
    finish_interrupted_change();
  } catch (...) {
    forget_unflushed();
    undo_pending_ = true;
  }
}

void RecordChanges::commit_operation() {
  saved_slots_.clear();
  panels_before_.clear();
  tidied_panels_.clear();
  if (journal_.recording()) {
    // Everything the operation wrote is on disk before the journal goes.
    flush_database();
    journal_.commit();
  }
  guard_.forget();
  free_released_texts();
}

void RecordChanges::journal_slot(OpenPanel& p, uint32_t n) {
  const std::pair<int, uint32_t> slot_id{p.state.panel, n};
  if (saved_slots_.count(slot_id)) return;
  const uint32_t count = p.file->count();
  const FileControlBlock& data = p.file->control();
  // Taken when the operation first saves a slot of the panel, before it
  // changed the file: its flushes since raise the counter, and may not
  // have reached the disk when a stop comes.
  const PanelBefore before =
      panels_before_.try_emplace(p.state.panel, PanelBefore{count, data.change_counter}).first->second;
  SlotImage slot{p.state.panel, n, before.count, std::nullopt, data.record_length, before.change_counter};
  if (n >= 1 && n <= count) slot.bytes = p.file->read(n);
  journal_.record(structure_path(), slot);
  saved_slots_.insert(slot_id);
}

void RecordChanges::post(OpenPanel& p, int sign, int update_marker) {
  // Posting reads p's definition again once it has stored linked records
  // (index roots of any panel may have moved).
  if (posting_ != nullptr) posting_->post_record(p, sign, update_marker);
}

// ---- Index entries ------------------------------------------------------------

bool RecordChanges::delete_entry(OpenPanel& p, int index, const KeyBuffer& key,
                                 uint32_t number) {
  PanelIndexes& indexes = *p.indexes;
  if (!indexes.select(index) || indexes.engine().root() == 0) return false;
  IndexEngine& engine = indexes.engine();
  engine.set_show_stale(true);
  bool found = false;
  IndexResult r = engine.index_search(key, IndexEngine::kContinueIntoNextLeaf);
  for (int step = 0; r.found && step < kEntryWalkLimit; ++step) {
    if (r.record == number) {
      engine.index_delete();
      found = true;
      break;
    }
    // Entries of other records with this key or before it may come first;
    // a live record with a greater key ends the search.
    KeyBuffer there;
    if (r.record >= 1 && r.record <= p.file->count() &&
        indexes.key_of(index, p.file->read(r.record), there) &&
        key_after(there.view(), key.view())) {
      break;
    }
    r = engine.index_next();
  }
  engine.set_show_stale(false);
  indexes.select(p.state.current_index);
  return found;
}

void RecordChanges::remove_index_entry(OpenPanel& p, int index, const KeyBuffer& key,
                                       uint32_t number) {
  if (delete_entry(p, index, key, number)) return;
  const auto repair = [&] { purge_entries(p, index, number); };
  if (p_.index_repair) {
    p_.index_repair(repair);
  } else {
    repair();
  }
}

void RecordChanges::purge_entries(OpenPanel& p, int index, uint32_t number) {
  PanelIndexes& indexes = *p.indexes;
  if (!indexes.select(index) || indexes.engine().root() == 0) return;
  IndexEngine& engine = indexes.engine();
  engine.set_show_stale(true);
  const uint32_t count = p.file->count();
  for (IndexResult r = engine.index_first(); r.found;) {
    if (r.record == number || r.record == 0 || r.record > count) {
      r = engine.index_delete();
    } else {
      r = engine.index_next();
    }
  }
  engine.set_show_stale(false);
  indexes.select(p.state.current_index);
}

void RecordChanges::clear_slot_entries(OpenPanel& p, uint32_t n) {
  // The disk was asked when the operation first looked at the panel.
  const auto tidied = tidied_panels_.find(p.state.panel);
  const bool on_disk =
      tidied != tidied_panels_.end() ? n >= 1 && n <= tidied->second : p.file->slot_on_disk(n);
  if (!on_disk) return;
  journal_slot(p, n);
  const std::vector<uint8_t> left = p.file->read(n);
  for (const PanelIndex& index : p.definition.indexes()) {
    KeyBuffer key;
    if (index.root != 0 && key_of(p, index.number, left, key)) {
      (void)delete_entry(p, index.number, key, n);
    }
  }
}

uint32_t RecordChanges::locate(OpenPanel& p, uint32_t number, std::span<const uint8_t> image) {
  const uint32_t count = p.file->count();
  bool indexed = false;
  for (const PanelIndex& index : p.definition.indexes()) {
    KeyBuffer key;
    if (index.root == 0 || !(index.flags & PanelIndex::kMaintained) ||
        !key_of(p, index.number, image, key)) {
      continue;
    }
    indexed = true;
    const IndexResult r = find_in(p, index.number, key);
    if (r.found && r.record >= 1 && r.record <= count) return r.record;
  }
  if (indexed) return 0;
  return number >= 1 && number <= count ? number : 0;
}

bool RecordChanges::entry_names(OpenPanel& p, uint32_t number) {
  bool named = false;
  for (const PanelIndex& index : p.definition.indexes()) {
    if (index.root == 0 || !p.indexes->select(index.number)) continue;
    IndexEngine& engine = p.indexes->engine();
    engine.set_show_stale(true);
    for (IndexResult r = engine.index_first(); r.found && !named; r = engine.index_next()) {
      named = r.record == number;
    }
    engine.set_show_stale(false);
    if (named) break;
  }
  p.indexes->select(p.state.current_index);
  return named;
}

void RecordChanges::finish_interrupted_delete(OpenPanel& p) {
  const uint32_t last = p.file->count();
  if (last == 0) return;
  const std::vector<uint8_t> record = p.file->read(last);
  for (const PanelIndex& index : p.definition.indexes()) {
    KeyBuffer key;
    if (index.root == 0 || !(index.flags & PanelIndex::kMaintained) ||
        (index.flags & PanelIndex::kToBuild) || !key_of(p, index.number, record, key)) {
      continue;
    }
    const IndexResult r = find_in(p, index.number, key);
    if (r.found && r.record == last) return;  // a record like any other
    // Another record holds its key (the indexes are unique): it is the
    // copy a move left. Else it is left over when no entry names it.
    if (!r.found && entry_names(p, last)) return;
    journal_slot(p, last);
    p.file->truncate_last();
    return;
  }
}

void RecordChanges::tidy_left_behind(OpenPanel& p) {
  if (operation_depth_ > 0 && tidied_panels_.count(p.state.panel)) return;
  finish_interrupted_delete(p);
  if (operation_depth_ > 0) tidied_panels_[p.state.panel] = p.file->slots_on_disk();
}

// ---- Appending ------------------------------------------------------------------

int RecordChanges::append_record(OpenPanel& p) {
  return in_operation([&] { return append_in_operation(p); });
}

int RecordChanges::append_in_operation(OpenPanel& p) {
  p_.open.refresh(p);
  tidy_left_behind(p);
  PanelState& st = p.state;
  // The duplicate test and the insertions share their descents; what
  // changes an index meanwhile (clear_slot_entries) has them made anew.
  if (const int duplicate = p.indexes->prepare_record(st.working); duplicate != 0) {
    return duplicate;
  }
  const uint32_t number = p.file->count() + 1;
  journal_slot(p, number);
  clear_slot_entries(p, number);
  p.file->write(number, st.working);
  if (!p.indexes->insert_prepared(number)) error_abort(kIndexInsertError);
  // Written with the rest of the operation when it is committed.
  p.file->set_count(number);
  st.record = number;
  st.has_record = true;
  return 0;
}

// ---- Updating -------------------------------------------------------------------

void RecordChanges::apply_timing_three(OpenPanel& p) {
  PanelState& st = p.state;
  p_.calculations.forget_panel(st.panel);
  p.definition.for_each_field([&](const FieldEntry& f) {
    if (f.is_stored() && !f.is_auto_numbered() && f.timing() == 3) {
      p_.calculations.apply_initial_value(p.definition, f, st.working);
    }
  });
}

void RecordChanges::release_long_texts(const PanelDefinition& d,
                                       std::span<const uint8_t> old_record,
                                       std::span<const uint8_t> new_record) {
  d.for_each_field([&](const FieldEntry& f) {
    if (!f.is_long_text()) return;
    const uint32_t old_text = static_cast<uint32_t>(field_integer(f, old_record));
    const uint32_t new_text =
        new_record.empty() ? 0 : static_cast<uint32_t>(field_integer(f, new_record));
    if (old_text == new_text || !is_text_file_pointer(old_text)) return;
    texts_to_free_.push_back(old_text);
  });
}

void RecordChanges::free_released_texts() {
  // Written with the other files when the lock is released; a stop
  // before that leaves the texts unreleased, named by no record.
  for (const uint32_t text : texts_to_free_) p_.storage.text_store().free(text);
  texts_to_free_.clear();
}

int RecordChanges::update_record(OpenPanel& p, bool refuse_conflicts) {
  // The lock outlives the operation: it is committed before another
  // station may take the lock and look at the journal.
  LockHold lock(*this);
  if (!lock.held()) return kLockRefused;
  return in_operation([&] { return update_in_operation(p, refuse_conflicts); });
}

int RecordChanges::update_in_operation(OpenPanel& p, bool refuse_conflicts) {
  p_.open.refresh(p);
  PanelState& st = p.state;
  const PanelDefinition& d = p.definition;
  st.record = locate(p, st.record, st.unedited.empty() ? st.working : st.unedited);
  if (st.record == 0) return kRecordGone;

  // 1. Fields other stations stored meanwhile are kept.
  const std::vector<uint8_t> stored = p.file->read(st.record);
  if (st.unedited.size() != stored.size()) st.unedited = stored;
  if (!merge_stored_record(d, stored, st.unedited, st.working, refuse_conflicts)) {
    return kChangedMeanwhile;
  }
  // 2, 3. The calculations of timing 3, then exactly what changed.
  apply_timing_three(p);
  const FieldSet changed = changed_fields(d, st.unedited, st.working);

  // 4. The indexes whose keys change, and no duplicate among them.
  std::vector<PanelIndex> update;
  for (const PanelIndex& index : d.indexes()) {
    if (!(index.flags & PanelIndex::kMaintained)) continue;
    bool touched = false;
    for (uint8_t f : index.key_fields) touched = touched || changed.test(f);
    if (index.flags & PanelIndex::kConditional) {
      for (uint8_t f : index.condition_fields) touched = touched || changed.test(f);
    }
    if (!touched) continue;
    KeyBuffer before, after;
    const bool was = key_of(p, index.number, st.unedited, before);
    const bool is = key_of(p, index.number, st.working, after);
    if (was == is && before == after) continue;
    if (is && index.root != 0) {
      const IndexResult r = find_in(p, index.number, after);
      if (r.found && r.record != st.record) return index.number;
    }
    update.push_back(index);
  }

  // 5. The journal's type E transaction belongs here once journals exist.
  // 6. The values as they were are taken back from the linked records.
  post(p, -1, -1);
  journal_slot(p, st.record);
  // 7. The old entries go.
  for (const PanelIndex& index : update) {
    KeyBuffer before;
    if (key_of(p, index.number, st.unedited, before)) {
      remove_index_entry(p, index.number, before, st.record);
    }
  }
  // 9, 10. The record, then its new entries (written to disk in that
  // order, one right after the other).
  p.file->write(st.record, st.working);
  for (const PanelIndex& index : update) {
    KeyBuffer after;
    if (!key_of(p, index.number, st.working, after)) continue;
    p_.open.refresh(p);
    p.indexes->select(index.number);
    const InsertOutcome outcome = p.indexes->engine().index_insert(after, st.record);
    p.indexes->select(st.current_index);
    if (outcome != InsertOutcome::kInserted) error_abort(kIndexInsertError);
  }
  // 8. Long texts no longer referred to, once the operation is committed.
  release_long_texts(d, st.unedited, st.working);
  // 11. The new values go into the linked records.
  post(p, +1, -1);
  p_.calculations.forget_panel(st.panel);
  st.unedited.clear();
  st.mode = RecordMode::kViewing;
  st.modified.reset();
  return 0;
}

// ---- Deleting -------------------------------------------------------------------

RecordChanges::Deleted RecordChanges::delete_record(OpenPanel& p, bool unpost) {
  LockHold lock(*this);
  if (!lock.held()) return Deleted{.lock_refused = true};
  return in_operation([&] { return delete_in_operation(p, unpost); });
}

RecordChanges::Deleted RecordChanges::delete_in_operation(OpenPanel& p, bool unpost) {
  Deleted out;
  p_.open.refresh(p);
  tidy_left_behind(p);
  clear_slot_entries(p, p.file->count() + 1);
  PanelState& st = p.state;
  const uint32_t n = locate(p, st.record, st.working);
  const uint32_t last = p.file->count();
  if (n == 0 || n > last) return out;
  st.record = n;
  const std::vector<uint8_t> record = p.file->read(n);

  // The record shown afterwards, found again by its key after the move.
  KeyBuffer next_key;
  bool has_next = false;
  {
    KeyBuffer key;
    if (key_of(p, st.current_index, record, key)) {
      const IndexResult r = p.indexes->after(key);
      if (r.found && r.record >= 1 && r.record <= last && r.record != n) {
        has_next = key_of(p, st.current_index, p.file->read(r.record), next_key);
      }
    }
  }
  // The journal's type D transaction belongs here once journals exist.
  if (unpost) {
    st.working = record;
    post(p, -1, 0);
  }
  journal_slot(p, n);
  journal_slot(p, last);
  auto remove_entries = [&](std::span<const uint8_t> image, uint32_t number) {
    for (const PanelIndex& index : p.definition.indexes()) {
      KeyBuffer key;
      if (index.root != 0 && key_of(p, index.number, image, key)) {
        remove_index_entry(p, index.number, key, number);
      }
    }
  };
  if (n == last) {
    remove_entries(record, n);
    p.file->truncate_last();
  } else {
    // The last record into the freed slot; then in the index the deleted
    // record's entries go and the moved record's take the new number;
    // then the count.
    const std::vector<uint8_t> moved = p.file->read(last);
    p.file->write(n, moved);
    remove_entries(record, n);
    remove_entries(moved, last);
    p_.open.refresh(p);
    if (!p.indexes->insert_record(moved, n)) error_abort(kIndexInsertError);
    p.file->truncate_last();
  }
  // Texts go once the operation is committed.
  release_long_texts(p.definition, record, {});
  p_.open.renumber_after_delete(st.panel, n, n < last ? last : 0, &p);
  p_.calculations.forget_panel(st.panel);
  out.done = true;
  if (has_next) {
    p_.open.refresh(p);
    const IndexResult r = p.indexes->engine().root() ? p.indexes->engine().index_find(next_key)
                                                     : IndexResult{};
    if (r.found) out.next = r.record;
  }
  return out;
}

}  // namespace zq
