// Changing a panel's data file: appending a new record, replacing a stored
// record by its edited working copy, and deleting records. Each keeps the
// panel's indexes and the postings into linked records right.
//
// Record numbers are positions: deleting a record moves the last record
// into its slot and renumbers its index entries.
//
// Order of the writes. A station may stop at any moment (a crash, a
// killed process), so the files go to disk in an order that leaves them
// usable:
//
//   append   the record's bytes go into the slot after the last record,
//            then its index entries, then the record count. Stopped
//            before the count is written, the entries point past the
//            last record (stale entries, which the index engine passes
//            over) and the slot's bytes are what they were built from;
//            the next append into that slot, or the next delete (before
//            the count goes down and the file is cut), removes them.
//   update   the record, then its changed index entries.
//   delete   the last record: its entries, then the count. Any other:
//            the last record moved into the freed slot, then the deleted
//            record's entries removed and the moved record's renumbered,
//            then the count. Stopped before the count, the last record is
//            counted but no entry names it (or it is a copy of the moved
//            one); the next append or delete drops it.
//   texts    long texts a record no longer names are released last.
//
// A stop between the data file and the index, or between a record and
// the postings it sets off into linked records, would still leave the
// database half changed. So every record operation (the outermost
// append_record, update_record or delete_record with every store nested
// in it) is all-or-nothing: before it first changes a slot of a data file
// (or the index entries of the record there), it saves what the slot held
// in the undo journal (panels/undo_journal.h); once it is done it flushes
// every file and clears the journal. The next station to take the write
// lock (one opening the database for writing takes it at once) and find
// the journal set puts every saved slot and count back and gives those
// records exactly their entries again.
//
// An append's postings are made by its caller after append_record
// returns: the caller holds an Operation around both, so that they are
// one. Long texts the changed or deleted records no longer name are
// released once the operation is committed.

#ifndef ZQ_PANELS_RECORD_CHANGES_H_
#define ZQ_PANELS_RECORD_CHANGES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "panels/undo_journal.h"
#include "records/field_calculations.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "records/record_merge.h"
#include "storage/collation.h"
#include "storage/storage.h"

namespace zq {

class Posting;

class RecordChanges {
 public:
  // Results of update_record other than 0 (done) and an index number (the
  // update would duplicate that index's key).
  static constexpr int kChangedMeanwhile = -1;
  static constexpr int kLockRefused = -2;
  static constexpr int kRecordGone = -3;
  // A refused insertion of a key that was checked to be free.
  static constexpr int kIndexInsertError = 133;
  // Entries looked at beside the one a key reaches before an index counts
  // as not holding the entry where its key says.
  static constexpr int kEntryWalkLimit = 64;

  struct Parts {
    Storage& storage;
    PanelStore& panels;
    OpenPanels& open;
    FieldCalculations& calculations;
    // Runs the full-scan repair of an index while the user is told of it
    // (may be empty: the repair just runs). Nothing may wait for a key
    // there: the write lock is held.
    std::function<void(const std::function<void()>& repair)> index_repair;
  };

  explicit RecordChanges(const Parts& parts);

  void set_posting(Posting* posting) { posting_ = posting; }

  // The database write lock, held across nested stores (a store posts
  // into linked records, which are stored in their turn): only the
  // outermost take_write_lock locks, only the outermost release unlocks.
  // False when the lock is refused.
  bool take_write_lock();
  void release_write_lock();
  bool holds_write_lock() const { return lock_depth_ > 0; }

  // Whether a station stopped during a record operation on the open
  // database and left the undo journal set (the next take_write_lock
  // undoes the operation).
  bool change_left_behind();

  // A record operation for the life of the object: the appends, updates
  // and deletions made meanwhile (their postings and cascades included)
  // are one with it. commit() ends it (the outermost commits: every file
  // flushed, the journal cleared); left uncommitted (an error on its way
  // out), it is undone by the next operation or write lock.
  // append_record, update_record and delete_record hold one themselves.
  class Operation {
   public:
    // REQUIRES: the write lock is held, and outlives the operation.
    explicit Operation(RecordChanges& changes) : changes_(changes) { changes.begin_operation(); }
    ~Operation() {
      if (!committed_) changes_.abandon_operation();
    }
    // REQUIRES: not committed yet.
    void commit() {
      committed_ = true;
      changes_.end_operation();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    RecordChanges& changes_;
    bool committed_ = false;
  };

  // The write lock for the life of the object (when it was granted);
  // while it is refused, `retry` decides whether to ask again.
  class LockHold {
   public:
    explicit LockHold(RecordChanges& changes, const std::function<bool()>& retry = {})
        : changes_(changes) {
      for (;;) {
        held_ = changes.take_write_lock();
        if (held_ || !retry || !retry()) break;
      }
    }
    ~LockHold() { release(); }
    // Lets go before the end of the scope (before a message that waits
    // for the user: the other stations must not wait on the user).
    void release() {
      if (held_) changes_.release_write_lock();
      held_ = false;
    }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
    bool held() const { return held_; }

   private:
    RecordChanges& changes_;
    bool held_ = false;
  };

  // Appends p's working copy as a new record with its index entries and
  // makes it p's current record. Returns 0, or the number of an index
  // that holds the record's key already (nothing is stored then).
  // REQUIRES: the write lock is held.
  int append_record(OpenPanel& p);

  // update_record: stores p's working copy over its current record (mode
  // 1), merged with what other stations stored meanwhile. Returns 0, an
  // index number (duplicate key), or kChangedMeanwhile (only with
  // `refuse_conflicts`, when a field the update changes was changed
  // meanwhile), kLockRefused, kRecordGone. Nothing is stored unless the
  // result is 0; then p is in mode 0 with the stored record.
  int update_record(OpenPanel& p, bool refuse_conflicts = false);

  // delete_record: deletes p's current record (the user was asked).
  struct Deleted {
    bool done = false;
    bool lock_refused = false;
    // The record that followed the deleted one in p's current index, as
    // it is numbered now (0: none).
    uint32_t next = 0;
  };
  Deleted delete_record(OpenPanel& p, bool unpost = true);

  // remove_index_entry: removes record `number`'s entry, which `key`
  // reaches, from index `index` of p; when it is not there, tells the
  // user and removes every entry of the record and every stale entry in
  // a full scan of the index.
  void remove_index_entry(OpenPanel& p, int index, const KeyBuffer& key, uint32_t number);

  // The key of `record` for index `index` of p (false: not in it).
  // The exact key in index `index` of p; the current index stays.
  IndexResult find_in(OpenPanel& p, int index, const KeyBuffer& key);
  bool key_of(OpenPanel& p, int index, std::span<const uint8_t> record, KeyBuffer& key);

 private:
  // Where the record read as `image` (once record `number`) is now.
  // Another station may have deleted records meanwhile, moving the last
  // one into the freed slot, so the record is found again by its key, in
  // the first index that holds it; 0 when none does (it was deleted, or
  // all its keys changed). Without an index, `number` while it exists.
  uint32_t locate(OpenPanel& p, uint32_t number, std::span<const uint8_t> image);
  // Deletes record `number`'s entry under `key` (stale entries visible);
  // false when the entries that key reaches do not hold it.
  bool delete_entry(OpenPanel& p, int index, const KeyBuffer& key, uint32_t number);
  // Removes the entries built from the bytes left in slot n beyond the
  // last record (an append stopped before its count was written).
  void clear_slot_entries(OpenPanel& p, uint32_t n);
  // A delete stopped before it wrote the count leaves the last record
  // counted but named by no index entry (or, after a move, a copy of the
  // moved record): the count drops it.
  void finish_interrupted_delete(OpenPanel& p);
  // Undoes the operation a stopped station (or one abandoned by an error)
  // left in the undo journal. REQUIRES: the write lock.
  void finish_interrupted_change();

  // The bracket of a record operation (Operation). The outermost
  // begin_operation first undoes what an abandoned one left;
  // end_operation commits the outermost;
  // abandon_operation forgets it after an error, leaving the journal to
  // be undone.
  template <typename Body>
  auto in_operation(Body body);
  int append_in_operation(OpenPanel& p);
  int update_in_operation(OpenPanel& p, bool refuse_conflicts);
  Deleted delete_in_operation(OpenPanel& p, bool unpost);
  void begin_operation();
  void end_operation();
  void abandon_operation();
  // Flushes every database file, clears the journal, then releases the
  // texts the operation left unnamed.
  void commit_operation();
  // Saves slot n of p in the journal unless this operation saved it
  // already. REQUIRES: an operation is in progress, and this comes before
  // the first change of the slot or of its record's index entries.
  void journal_slot(OpenPanel& p, uint32_t n);
  // Each panel's slots saved by the operation, taken back; then their
  // records get exactly their entries.
  void undo(const std::vector<SlotImage>& slots);
  // Gives record `number` of p exactly its entries: every entry pointing
  // to it or past the last record goes (a walk over each index), then its
  // keys go in, unless another record holds one.
  void reindex_record(OpenPanel& p, uint32_t number);
  // Removes every entry of index `index` that points to record `number`
  // or past the last record.
  void purge_entries(OpenPanel& p, int index, uint32_t number);
  // The structure file's path, the journal's place.
  const std::string& structure_path();
  // Whether an entry of any of p's indexes points to record `number` (a
  // walk over every index; only for the rare cases that need it).
  bool entry_names(OpenPanel& p, uint32_t number);
  void apply_timing_three(OpenPanel& p);
  void post(OpenPanel& p, int sign, int update_marker);
  // Notes the texts `old_record` names and `new_record` (empty: none)
  // does not, to be released at the commit.
  void release_long_texts(const PanelDefinition& d, std::span<const uint8_t> old_record,
                          std::span<const uint8_t> new_record);
  void free_released_texts();
  void flush_indexes();

  Parts p_;
  Posting* posting_ = nullptr;
  int lock_depth_ = 0;
  UndoJournal journal_;
  // The operation in flight: how deep its calls are nested, the slots it
  // saved (panel, record) and each panel's count before it, the texts to
  // release.
  int operation_depth_ = 0;
  std::set<std::pair<int, uint32_t>> saved_slots_;
  std::map<int, uint32_t> counts_before_;
  std::vector<uint32_t> texts_to_free_;
  // An operation ended by an error left the journal set while the lock
  // may still be held: the next operation undoes it first.
  bool undo_pending_ = false;
};

}  // namespace zq

#endif  // ZQ_PANELS_RECORD_CHANGES_H_
