/*
 * Builds the keys of a panel's records and keeps the panel's indexes in step with them through one
 * shared index engine. The engine works on one index at a time, so the methods that go over the
 * indexes select each in turn and select the caller's index again at the end. The engine calls
 * back into this class: rebuild_key gives it a record's full key, and root_changed saves a new
 * root. Both work on index_, which must therefore name the index the engine has selected. Call use
 * first, then select before moving through an index.
 */
#include "records/record_keys.h"

#include <algorithm>

#include "platform/control.h"
#include "records/field_value.h"

namespace zq {

// Only references and a view of the record are held, so panel, record and storage must outlive
// this object.
std::optional<FieldValue> RecordKeyFields::field_value(int number) {
  std::optional<FieldEntry> e = panel_.field(number);
  if (!e) return std::nullopt;
  FieldValue v;
  v.value_type = static_cast<uint8_t>(e->value_type());
  v.bytes = field_bytes(*e, record_);
  e->encode(v.entry);
  return v;
}

std::span<const uint8_t> RecordKeyFields::long_text(uint32_t pointer) {
  return stored_long_text(storage_, pointer);
}

PanelIndexes::PanelIndexes(Storage& storage, PanelStore& panels, const Collation& collation)
    : storage_(storage),
      panels_(panels),
      collation_(collation),
      engine_(storage.cache(), storage.files()) {}

// The panel is copied, the file only pointed to, so the file must outlive its use here. The engine
// keeps its former selection until select is called.
void PanelIndexes::use(const PanelDefinition& panel, RecordFile& file) {
  panel_ = panel;
  file_ = &file;
  index_ = 0;
}

std::optional<IndexDefinition> PanelIndexes::stored_index(int number) {
  if (!panel_) return std::nullopt;
  return IndexList(panel_->index_list_bytes()).find(number);
}

void PanelIndexes::select_definition(const IndexDefinition& index) {
  // The root is handed over as it stands in this definition, so a definition read before a root
  // change must not be used after it.
  engine_.select(index.root, this, file_ != nullptr ? file_->file_number() : 0);
  index_ = index.number;
}

bool PanelIndexes::select(int number) {
  std::optional<IndexDefinition> index = stored_index(number);
  if (!index) return false;
  select_definition(*index);
  return true;
}

bool PanelIndexes::key_of(int number, std::span<const uint8_t> record, KeyBuffer& key,
                          KeyForm form) {
  key.clear();
  std::optional<IndexDefinition> index = stored_index(number);
  if (!index) return false;
  RecordKeyFields fields(*panel_, record, storage_);
  // The typed form is built from the key fields alone and returns true without asking whether the
  // index takes the record; the sort form leaves that to build_index_key.
  if (form == KeyForm::kTyped) {
    build_key(index->key_fields, form, fields, collation_, key);
    return true;
  }
  return build_index_key(*index, fields, collation_, key);
}

void PanelIndexes::key_of_fields(std::span<const uint8_t> field_numbers,
                                 std::span<const uint8_t> record, KeyBuffer& key, KeyForm form) {
  RecordKeyFields fields(*panel_, record, storage_);
  build_key(field_numbers, form, fields, collation_, key);
}

IndexResult PanelIndexes::first() { return engine_.root() ? engine_.index_first() : IndexResult{}; }
IndexResult PanelIndexes::last() { return engine_.root() ? engine_.index_last() : IndexResult{}; }
IndexResult PanelIndexes::next() { return engine_.root() ? engine_.index_next() : IndexResult{}; }
IndexResult PanelIndexes::prev() { return engine_.root() ? engine_.index_prev() : IndexResult{}; }

IndexResult PanelIndexes::find_prefix(const KeyBuffer& key) {
  if (!engine_.root()) return {};
  IndexResult r = engine_.index_search(key, IndexEngine::kContinueIntoNextLeaf);
  // A record number outside 1 to count() cannot be read back for the comparison below, so it
  // counts as not found.
  if (!r.found || file_ == nullptr || r.record == 0 || r.record > file_->count()) return {};
  // The stored bytes are cut short; the record's full key decides.
  KeyBuffer full;
  if (!key_of(index_, file_->read(r.record), full)) return {};
  const auto k = key.view();
  const auto f = full.view();
  // The key must be the start of the record's full key: "AB" accepts "ABC" and "AB", but not "AC"
  // or "A".
  if (f.size() < k.size() || !std::equal(k.begin(), k.end(), f.begin())) return {};
  return r;
}

IndexResult PanelIndexes::after(const KeyBuffer& key) {
  return engine_.root() ? engine_.index_step_after(key) : IndexResult{};
}

IndexResult PanelIndexes::before(const KeyBuffer& key) {
  return engine_.root() ? engine_.index_step_before(key) : IndexResult{};
}

int PanelIndexes::duplicate_index(std::span<const uint8_t> record) {
  if (!panel_) return 0;
  const int current = index_;
  int duplicate = 0;
  for (const IndexDefinition& index : IndexList(panel_->index_list_bytes()).items()) {
    KeyBuffer key;
    // An index without a root has no entries to clash with, and one that does not take the record
    // cannot refuse it.
    if (index.root == 0 || !key_of(index.number, record, key)) continue;
    select_definition(index);
    if (engine_.index_find(key).found) {
      duplicate = index.number;
      break;
    }
  }
  // The loop left another index selected; the caller's becomes current again, also after a
  // duplicate.
  select(current);
  return duplicate;
}

bool PanelIndexes::insert_record(std::span<const uint8_t> record, uint32_t number) {
  if (!panel_) return true;
  const int current = index_;
  bool all = true;
  for (const IndexDefinition& index : IndexList(panel_->index_list_bytes()).items()) {
    KeyBuffer key;
    if (!key_of(index.number, record, key)) continue;
    // Looked up again because root_changed rewrites the root in panel_ during these insertions,
    // and the loop's copy may still have the former one.
    if (std::optional<IndexDefinition> now = stored_index(index.number)) select_definition(*now);
    // A refusal does not stop the loop, and keys already inserted stay in; undoing them is left to
    // the caller.
    if (engine_.index_insert(key, number) != InsertOutcome::kInserted) all = false;
  }
  select(current);
  return all;
}

int PanelIndexes::prepare_record(std::span<const uint8_t> record) {
  prepared_count_ = 0;
  if (!panel_) return 0;
  const int current = index_;
  int duplicate = 0;
  KeyBuffer key;
  for (const IndexDefinition& index : IndexList(panel_->index_list_bytes()).items()) {
    if (!key_of(index.number, record, key)) continue;
    // Entries of earlier calls are used again and the vector only grows; prepared_count_ says how
    // many are valid now. The reference below is taken after the growth, which could move the
    // entries.
    if (prepared_count_ == prepared_.size()) prepared_.emplace_back();
    PreparedKey& prepared = prepared_[prepared_count_++];
    prepared.index = index.number;
    select_definition(index);
    if (engine_.prepare_insert(key, prepared.insert) == InsertOutcome::kDuplicate) {
      duplicate = index.number;
      // With the count at zero, a later insert_prepared would insert nothing.
      prepared_count_ = 0;
      break;
    }
  }
  select(current);
  return duplicate;
}

bool PanelIndexes::insert_prepared(uint32_t number) {
  if (!panel_) return true;
  const int current = index_;
  bool all = true;
  for (size_t i = 0; i < prepared_count_; ++i) {
    const PreparedKey& prepared = prepared_[i];
    // An insertion before may have given this index its root.
    std::optional<IndexDefinition> now = stored_index(prepared.index);
    if (!now) continue;
    select_definition(*now);
    if (engine_.finish_insert(prepared.insert, number) != InsertOutcome::kInserted) all = false;
  }
  // Each preparation serves once, so a second call without a new prepare_record inserts nothing.
  prepared_count_ = 0;
  select(current);
  return all;
}

void PanelIndexes::remove_record(std::span<const uint8_t> record, uint32_t number) {
  if (!panel_) return;
  const int current = index_;
  for (const IndexDefinition& index : IndexList(panel_->index_list_bytes()).items()) {
    KeyBuffer key;
    // An index whose condition leaves this record out has no entry of it to remove.
    if (index.root == 0 || !key_of(index.number, record, key)) continue;
    select_definition(index);
    IndexResult r = engine_.index_find(key);
    // Entries with equal keys follow one another: find this record's.
    while (r.found && r.record != number) {
      // With equal keys for records 3 and 7, removing 7 finds 3 first and steps on to 7. The step
      // reads each record from the file to compare full keys, so keys must be removed while the
      // file still holds and counts those records.
      r = engine_.index_next();
      KeyBuffer there;
      if (!r.found || r.record == 0 || r.record > file_->count() ||
          !key_of(index.number, file_->read(r.record), there) || !(there == key)) {
        r.found = false;
      }
    }
    // The engine deletes the entry it stands on, which the search above has just brought to this
    // record.
    if (r.found) engine_.index_delete();
  }
  select(current);
}

bool PanelIndexes::rebuild_key(uint32_t record, KeyBuffer& key) {
  // False tells the engine there is no key: no file is in use, or the number is outside 1 to
  // count().
  if (file_ == nullptr || record == 0 || record > file_->count()) return false;
  return key_of(index_, file_->read(record), key);
}

void PanelIndexes::root_changed(uint32_t root) {
  std::optional<IndexDefinition> index = stored_index(index_);
  if (!index) return;
  // The copy in use gets the root first, so that the next stored_index here finds the new tree.
  IndexList(panel_->index_list_bytes()).set_root(*index, root);
  // Only the root changes in the stored definition, read again under the
  // structure lock: the rest of this copy may be older than what another
  // station stored since (a number it reserved).
  StructureChange change(storage_.locks());
  // Without the lock the root cannot be saved, and going on would leave the stored definition
  // naming the former root.
  if (!change.held()) error_abort(kRootNotSavedError, {}, kStructureLockedText);
  if (std::optional<PanelDefinition> stored = panels_.definition(panel_->number())) {
    IndexList list(stored->index_list_bytes());
    if (std::optional<IndexDefinition> there = list.find(index_)) {
      list.set_root(*there, root);
      panels_.save(*stored);
    }
  }
  // When the lock is kept beyond this call, the flushing is not done here.
  if (change.ends_here()) {
    // The nodes before the definition that names them.
    storage_.files().flush(kIndexFileNumber);
    storage_.files().flush(kStructureFileNumber);
  }
}

}  // namespace zq
