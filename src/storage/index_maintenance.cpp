/*
 * Empties, creates and fills the index trees of panels, and drives the full pass over all of them.
 * Trees change through the engine, while flags and roots are changed both in the loaded definition
 * and in the structure file. Filling goes from build_indexes to fill, whose Filler hands the
 * engine full keys and writes back a new root. The write lock passes between helpers: read_flags
 * leaves it held on success, and write_flags releases it unless told otherwise. build_indexes sets
 * pass_state_ to ask rebuild_all_indexes for another sweep.
 */
#include "storage/index_maintenance.h"

#include "platform/coding.h"
#include "storage/sorted_key_batch.h"

namespace zq {

// The engine's host while a tree is filled: full keys come from the
// panel's records, and a new root goes straight into the structure file.
class IndexMaintenance::Filler : public IndexHost {
 public:
  Filler(IndexMaintenance& m, const Index& index) : m_(m), index_(index) {}

  // The field lists point into the vectors of index_, so the result is good only while that Index
  // lives.
  IndexDefinition definition() const {
    IndexDefinition d = index_.definition;
    d.key_fields = index_.key_fields;
    d.condition_fields = index_.condition_fields;
    return d;
  }
  // Reading a record here replaces the one read_record gave before; fill can bear that, since its
  // keys are already in the batch when the engine runs.
  bool rebuild_key(uint32_t record, KeyBuffer& key) override {
    return build_index_key(definition(), m_.panels_.read_record(record), m_.collation_, key);
  }
  void root_changed(uint32_t root) override { m_.write_root(index_, root); }

 private:
  IndexMaintenance& m_;
  const Index& index_;
};

IndexMaintenance::IndexMaintenance(Storage& storage, IndexEngine& engine,
                                   const Collation& collation, MaintenancePanels& panels,
                                   MaintenanceDisplay& display)
    : storage_(storage), engine_(engine), collation_(collation), panels_(panels),
      display_(display) {}

// Copies the list, because index_list() is valid only until the next call of the panels, and
// build_indexes makes many while it goes over the result. The definition's own field lists are
// cleared so that they do not point into the loaded bytes.
std::vector<IndexMaintenance::Index> IndexMaintenance::indexes() {
  std::vector<Index> out;
  for (const IndexDefinition& d : list().items()) {
    Index i;
    i.definition = d;
    i.key_fields.assign(d.key_fields.begin(), d.key_fields.end());
    i.condition_fields.assign(d.condition_fields.begin(), d.condition_fields.end());
    i.definition.key_fields = {};
    i.definition.condition_fields = {};
    out.push_back(std::move(i));
  }
  return out;
}

// The three bytes of the root follow the flags byte, hence the + 1 wherever a root is read or
// written.
uint64_t IndexMaintenance::flags_position(const Index& index) {
  return panels_.index_list_position() + index.definition.offset + IndexDefinition::kFlagsAt;
}

// On true the write lock is still held, and the caller must end with write_flags or unlock.
bool IndexMaintenance::read_flags(const Index& index, uint8_t& flags) {
  if (!lock()) return false;
  storage_.files().flush(kStructureFileNumber);
  flags = static_cast<uint8_t>(
      storage_.cache().read_u8(storage_.files().at(kStructureFileNumber), flags_position(index)));
  return true;
}

// The loaded definition is changed too, since a later write_definition stores it whole and would
// bring the old flags back. The entry is matched by its offset because index is a copy.
void IndexMaintenance::write_flags(const Index& index, uint8_t flags, bool keep_lock) {
  const uint8_t byte[1] = {flags};
  storage_.cache().write_bytes(storage_.files().at(kStructureFileNumber), flags_position(index),
                               byte);
  storage_.files().flush(kStructureFileNumber);
  for (const IndexDefinition& d : list().items()) {
    if (d.offset == index.definition.offset) list().set_flags(d, flags);
  }
  if (!keep_lock) unlock();
}

// Called by way of the engine while fill holds the lock, so it neither flushes nor unlocks; the
// next write_flags takes the bytes to disk.
void IndexMaintenance::write_root(const Index& index, uint32_t root) {
  uint8_t bytes[3];
  put_u24(bytes, root);
  storage_.cache().write_bytes(storage_.files().at(kStructureFileNumber),
                               flags_position(index) + 1, bytes);
  for (const IndexDefinition& d : list().items()) {
    if (d.offset == index.definition.offset) list().set_root(d, root);
  }
}

// With a count of 0, fill marks an index finished with nothing added, so the data file must be
// open before this is asked.
uint32_t IndexMaintenance::record_count() {
  const FileControlBlock* f = storage_.files().find(data_file());
  return f != nullptr && f->is_open() ? f->count : 0;
}

uint8_t IndexMaintenance::maintenance_marker() {
  FileControlBlock& f = storage_.files().at(kIndexFileNumber);
  if (f.count == 0) return 0;
  return static_cast<uint8_t>(storage_.cache().read_u8(f, kMaintenanceMarkerAt));
}

void IndexMaintenance::set_maintenance_marker(uint8_t value) {
  // Through the control record, and to disk at once: the marker must
  // outlive a crash.
  if (!lock()) return;
  FileControlBlock& f = storage_.files().at(kIndexFileNumber);
  engine_.blocks().initialize_if_empty();
  // The whole control record is read, changed in one byte and written back, which keeps its other
  // fields.
  uint8_t record[kControlRecordBytes];
  storage_.cache().read_bytes(f, kControlRecordAt, record);
  record[kMarkerInControlRecord] = value;
  storage_.cache().write_bytes(f, kControlRecordAt, record);
  storage_.files().flush(kIndexFileNumber);
  unlock();
}

// Takes two locks or none: if the second fails, the first is released, so false leaves nothing to
// unlock.
bool IndexMaintenance::lock() {
  DatabaseLocks& locks = storage_.locks();
  if (locks.lock_write() == DatabaseLocks::kNotLocked) return false;
  // Flags, roots and definitions are written into the structure file:
  // under the structure lock, so that they go over no number another
  // station reserved meanwhile (kept until unlock).
  if (locks.keep_structure_until_unlock_write()) return true;
  locks.unlock_write();
  return false;
}

void IndexMaintenance::unlock() {
  // What this station changed in the shared files goes to disk before the
  // lock is released, so that the next station to take it reads it.
  if (shared()) {
    storage_.files().flush(kIndexFileNumber);
    storage_.files().flush(kStructureFileNumber);
  }
  storage_.locks().unlock_write();
}

bool IndexMaintenance::reset_indexes() {
  if (!lock()) return false;
  for (const Index& index : indexes()) {
    const uint32_t root = index.definition.root;
    if (root != 0 && root < engine_.blocks().block_count()) engine_.free_tree(root);
    for (const IndexDefinition& d : list().items()) {
      if (d.offset != index.definition.offset) continue;
      list().set_root(d, 0);
      // For example, flags 0x37 become 0x04: bits outside the mask 0x3B survive.
      list().set_flags(d, static_cast<uint8_t>(d.flags & ~IndexDefinition::kResetMask));
    }
  }
  panels_.write_definition();
  unlock();
  return true;
}

// Root 0 means no tree, so an index that has one keeps its tree and flags, and a second call
// changes nothing.
bool IndexMaintenance::create_empty_trees(uint8_t bits) {
  if (!lock()) return false;
  engine_.blocks().initialize_if_empty();
  bool changed = false;
  for (const IndexDefinition& d : list().items()) {
    if (d.root != 0) continue;
    const uint32_t root = engine_.create_tree();
    list().set_root(d, root);
    list().set_flags(d, static_cast<uint8_t>(d.flags | bits));
    changed = true;
  }
  if (changed) panels_.write_definition();
  unlock();
  return true;
}

// Entered with the lock held. Each poll releases it, so that the other station can write its
// flags, and takes it again in read_flags. On false the lock of the last poll is still held, so no
// third station can claim the index before the caller marks it.
bool IndexMaintenance::other_station_alive(const Index& index, uint8_t flags) {
  display_.show_text(MaintenanceDisplay::kWatchingText);
  for (int poll = 0; poll < kWatchPolls; ++poll) {
    unlock();
    display_.pause(kWatchPauseUnits);
    uint8_t now = 0;
    if (display_.cancel_requested() || !read_flags(index, now)) return true;
    if (now != flags) return true;
  }
  return false;
}

bool IndexMaintenance::build_indexes(uint32_t count) {
  display_.begin_cancel_watch();
  bool panel_drawn = false;
  const std::vector<Index> all = indexes();
  for (const Index& index : all) {
    if (display_.cancel_requested()) return false;
    uint8_t flags = 0;
    if (!read_flags(index, flags)) return false;
    constexpr uint8_t kBuilt = IndexDefinition::kHasTree | IndexDefinition::kToFill;
    constexpr uint8_t kBeingFilled = kBuilt | IndexDefinition::kFilling;
    if ((flags & kBeingFilled) == kBeingFilled) {
      // Another station may be filling this tree.
      bool skip = true;
      // Outside a full pass the index is left alone. A first sweep also passes it by and asks for
      // another; only a further sweep watches the other station, and in an unshared database it
      // takes the index over without waiting.
      if (pass_state_ != kNoPass) {
        if (further_sweep_) skip = shared() && other_station_alive(index, flags);
        pass_state_ = kSweepAgain;
      }
      if (skip) {
        unlock();
        continue;
      }
    }
    // A finished index has 0x01 without 0x02 and is passed by here, which is how a resumed pass
    // keeps the work already done.
    if ((flags & kBuilt) != kBuilt) {
      unlock();
      continue;
    }
    // Flags 0x03 become 0x33 on disk before the first key goes in, so other stations see the index
    // as taken although write_flags releases the lock.
    flags |= IndexDefinition::kFilling | IndexDefinition::kProgress;
    write_flags(index, flags);
    if (!panel_drawn) {
      display_.draw_panel();
      panel_drawn = true;
    }
    if (!fill(index, flags, count)) return false;
  }
  return true;
}

// The root is read again under the lock, because a station that was filling this tree may have
// moved it since index was copied. The deselect object is declared after host and so runs first,
// while host still exists.
bool IndexMaintenance::fill(const Index& index, uint8_t flags, uint32_t count) {
  Filler host(*this, index);
  // The engine must not keep the host past this call, however it ends.
  struct Deselect {
    IndexEngine& engine;
    ~Deselect() { engine.select(0, nullptr, 0); }
  } deselect{engine_};
  const IndexDefinition definition = host.definition();
  if (count > 0) display_.show_progress(index.definition.number, count);
  if (!lock()) return false;
  // The root as the structure file has it now.
  const uint32_t root = storage_.cache().read_u24(storage_.files().at(kStructureFileNumber),
                                                  flags_position(index) + 1);
  engine_.select(root, &host, data_file());
  // Keys go into the tree a batch at a time in key order (equal keys in
  // record order, as reading the records one by one would insert them),
  // so that inserting walks the tree from left to right instead of all
  // over it.
  SortedBatch batch;
  auto insert_batch = [&] {
    for (const SortedBatch::Entry& e : batch.in_key_order()) {
      key_.assign(batch.key(e));
      const InsertOutcome out = engine_.index_insert(key_, e.record);
      // A record found under its own key was indexed by a station whose
      // filling this one took over: not a duplicate.
      const bool own_entry =
          out == InsertOutcome::kDuplicate && engine_.duplicate_record() == e.record;
      if ((out == InsertOutcome::kDuplicate && !own_entry) || out == InsertOutcome::kNoSeparator) {
        display_.report_duplicate();
      }
    }
    batch.clear();
  };
  for (uint32_t r = 1; r <= count; ++r) {
    if (build_index_key(definition, panels_.read_record(r), collation_, key_)) {
      batch.add(key_.view(), r);
    }
    // The last record empties the batch even when it is far from full.
    if (batch.size() >= kSortedBatchRecords || r == count) insert_batch();
    const uint32_t remaining = count - r;
    // Counted from the end: with 35 records this happens at r = 3 (32 to go) and r = 19 (16 to
    // go), and not at 0. write_flags releases the lock, so it is taken again before more keys go
    // in.
    if (remaining > 0 && remaining % kProgressEvery == 0) {
      display_.show_remaining(remaining);
      flags ^= IndexDefinition::kProgress;
      write_flags(index, flags);
      if (!lock()) return false;
    }
    if (!storage_.cache().has_free_buffers(kFewestFreeBuffers)) {
      storage_.files().flush(data_file());
      storage_.files().flush(kTextFileNumber);
    }
    if (display_.cancel_requested()) {
      // What was read goes in, as if each key had gone in at once.
      insert_batch();
      unlock();
      return false;
    }
  }
  // Flags 0x33 or 0x13 become 0x01, and write_flags releases the lock.
  flags &= static_cast<uint8_t>(
      ~(IndexDefinition::kToFill | IndexDefinition::kFilling | IndexDefinition::kProgress));
  write_flags(index, flags);
  return true;
}

// The order matters: create_empty_trees passes by an index whose root is not yet 0, and
// build_indexes fills only what it has marked.
bool IndexMaintenance::rebuild_panel_indexes() {
  return reset_indexes() &&
         create_empty_trees(IndexDefinition::kHasTree | IndexDefinition::kToFill) &&
         build_indexes(record_count());
}

// Filling reads other records through the panels, so the current one is read again even after a
// failure.
bool IndexMaintenance::build_new_indexes() {
  const bool done = create_empty_trees(IndexDefinition::kHasTree | IndexDefinition::kToFill) &&
                    build_indexes(record_count());
  panels_.reread_current_record();
  return done;
}

bool IndexMaintenance::prepare_indexes_empty_file() {
  if (!create_empty_trees(IndexDefinition::kHasTree)) return false;
  for (const IndexDefinition& d : list().items()) {
    // With no records an empty tree is already complete, so no index is left waiting to be filled.
    list().set_flags(d, static_cast<uint8_t>(d.flags & ~IndexDefinition::kToFill));
  }
  panels_.write_definition();
  return true;
}

bool IndexMaintenance::rebuild_all_indexes() {
  const int remembered = panels_.current_panel();
  const std::vector<int> panels = panels_.panel_numbers();
  if (pass_state_ == kNoPass) {
    display_.show_text(MaintenanceDisplay::kRebuildingText);
    if (!lock()) return false;
    storage_.files().make_empty(kIndexFileNumber);
    engine_.blocks().initialize_if_empty();
    unlock();
    // All panels are reset before the first tree is created. The emptied file holds so few blocks
    // that old roots lie past its end and are just forgotten; once new trees had made it grow, an
    // old root could name a block of one of them and free it.
    for (int panel : panels) {
      panels_.select_panel(panel);
      panels_.rebuild_cached_form();
      if (!reset_indexes()) return false;
    }
    for (int panel : panels) {
      panels_.select_panel(panel);
      if (!create_empty_trees(IndexDefinition::kHasTree | IndexDefinition::kToFill)) {
        return false;
      }
    }
    // Set only now, because a resumed pass skips the preparation above and relies on each panel
    // having its trees.
    pass_state_ = kFirstSweep;
    set_maintenance_marker(1);
  }
  further_sweep_ = pass_state_ == kFurtherSweep;
  for (;;) {
    for (int panel : panels) {
      panels_.select_panel(panel);
      if (!panels_.open_data_file()) continue;
      const bool done = build_indexes(record_count());
      panels_.close_data_file();
      // pass_state_ and the marker stay as they are, so the next call goes on with the sweeps.
      if (!done) {
        panels_.select_panel(remembered);
        return false;
      }
    }
    // Sweeps repeat until one finds no index being filled. Taking an index over also asks for
    // another sweep.
    if (pass_state_ != kSweepAgain) break;
    pass_state_ = kFurtherSweep;
    further_sweep_ = true;
  }
  set_maintenance_marker(0);
  pass_state_ = kNoPass;
  further_sweep_ = false;
  panels_.select_panel(remembered);
  return true;
}

}  // namespace zq
