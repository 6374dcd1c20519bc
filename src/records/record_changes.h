// Changing a panel's data file: appending a new record, replacing a stored
// record by its edited working copy, and deleting records. Each keeps the
// panel's indexes and the postings into linked records right.
//
// Record numbers are positions: deleting a record moves the last record
// into its slot and renumbers its index entries.
//
// A station may stop at any moment (a killed process, a power cut), and
// an operation touches the data file, the index, the linked records it
// posts into, the definitions (index roots) and the texts. So every
// record operation (the outermost append_record, update_record or
// delete_record with every store nested in it) is all-or-nothing through
// the undo journal (records/undo_journal.h): before it first changes a
// slot of a data file (or the index entries of the record there), it
// saves what the slot held; before a block of the structure, text or
// index file is written over on the disk, the block guard saves what the
// disk held there. Everything is written at the commit: the journal
// synced, the files written and synced, then the journal's commit marker
// written, and at the strict sync level synced (undo_journal.h). The next
// station to take the write lock (one opening the database for writing
// takes it at once) and find the journal set checks that it fits the
// files, puts every saved block, slot and count back and gives those
// records exactly their entries again; one that does not fit is moved
// aside and nothing is undone. An error during an operation undoes it at
// once (undo_after_error).
//
// Without a journal (it cannot be created: the user was told at the
// opening) stores run unguarded, the files written at the commit in the
// order of flush_database.
//
// An append's postings are made by its caller after append_record
// returns: the caller holds an Operation around both, so that they are
// one. Long texts the changed or deleted records no longer name are
// released once the operation is committed.

#ifndef ZQ_RECORDS_RECORD_CHANGES_H_
#define ZQ_RECORDS_RECORD_CHANGES_H_

#include <cstdint>
#include <functional>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/undo_journal.h"
#include "records/field_calculations.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "records/record_merge.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "storage/write_guard.h"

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

  // Guards the block cache of `parts.storage` while it lives.
  explicit RecordChanges(const Parts& parts);
  ~RecordChanges();
  RecordChanges(const RecordChanges&) = delete;
  RecordChanges& operator=(const RecordChanges&) = delete;

  void set_posting(Posting* posting) { posting_ = posting; }

  // The database write lock, held across nested stores (a store posts
  // into linked records, which are stored in their turn): only the
  // outermost take_write_lock locks, only the outermost release unlocks.
  // False when the lock is refused.
  bool take_write_lock();
  // Releasing flushes every database file first. What cannot be written
  // is forgotten (the disk and the journal are what the next lock undoes)
  // and, with `may_throw`, the disk error raised; without it (an error is
  // on its way to the main loop, or a destructor releases) nothing here
  // throws: a second error would end the program.
  void release_write_lock(bool may_throw = true);
  bool holds_write_lock() const { return lock_depth_ > 0; }

  // Whether a station stopped during a record operation on the open
  // database and left the undo journal set (the next take_write_lock
  // undoes the operation).
  bool change_left_behind();

  // A journal the last lock found that did not fit the database's files:
  // nothing was undone and it was moved aside (journal_fit.h).
  struct JournalRefusal {
    std::string reason;
    std::string kept_as;
  };
  // The refusal since the last call, once.
  std::optional<JournalRefusal> take_journal_refusal() { return std::exchange(refusal_, std::nullopt); }
  // Whether the journal of the open database can be created; the DOS
  // error when not (stores then run unguarded).
  Status journal_status();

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
    // A commit that fails leaves the operation to be undone.
    void commit() {
      changes_.end_operation();
      committed_ = true;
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
        : changes_(changes), errors_at_start_(std::uncaught_exceptions()) {
      for (;;) {
        held_ = changes.take_write_lock();
        if (held_ || !retry || !retry()) break;
      }
    }
    // Never throws: the operations within commit (and report) their own
    // writes, and what a failed flush here leaves is undone as a stop.
    ~LockHold() {
      if (!held_) return;
      held_ = false;
      changes_.release_write_lock(/*may_throw=*/false);
    }
    // Lets go before the end of the scope (before a message that waits
    // for the user: the other stations must not wait on the user). A
    // flush that fails raises its error unless one is unwinding already.
    void release() {
      if (!held_) return;
      held_ = false;
      changes_.release_write_lock(std::uncaught_exceptions() == errors_at_start_);
    }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
    bool held() const { return held_; }

   private:
    RecordChanges& changes_;
    const int errors_at_start_;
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
  // What a stopped station may have left in p's data file (the above, and
  // slots past the count), looked at once per operation: within one, only
  // the operation's own complete changes touch the file, so every later
  // append or deletion of the panel would find the same.
  void tidy_left_behind(OpenPanel& p);
  // Undoes the operation a stopped station (or one abandoned by an error)
  // left in the undo journal. REQUIRES: the write lock.
  void finish_interrupted_change();
  // Why the journal's entries do not fit the files (empty: they fit).
  std::string journal_misfit(const std::vector<SlotImage>& slots);
  // The journal does not fit: nothing is undone, it goes aside, and the
  // refusal waits for take_journal_refusal.
  void refuse_journal(const std::string& reason);
  // After an error in an operation: undoes it at once when the files let
  // it, else forgets what the cache holds unwritten (forget_unflushed).
  // Never throws.
  void undo_after_error();
  // Drops every cached block of the database files, written or not, and
  // has definitions read again: the disk is what counts.
  void forget_unflushed();
  // Flushes the database files (the data files, the text file, the index
  // file, the structure file last, which names the index roots) and syncs
  // each to the disk.
  void flush_database();

  // During an operation, saves in the journal what the disk holds where
  // the structure, text and index files are about to be written over or
  // cut off, and has the journal on the disk before any database block
  // is written (undo_journal.h).
  class BlockGuard final : public WriteGuard {
   public:
    explicit BlockGuard(RecordChanges& changes) : changes_(changes) {}
    void before_write(FileControlBlock& file, uint64_t offset, uint64_t length) override;
    void before_truncate(FileControlBlock& file, uint64_t length) override;
    // Saves every block of the three files that the cache holds changed.
    void image_dirty_blocks();
    // A new operation saves every block again.
    void forget() {
      before_.clear();
      imaged_.clear();
    }
    // The operation begins with every file flushed: the change counters
    // the file table holds are the disk's.
    void start(FileTable& files);

   private:
    struct FileBefore {
      uint64_t size = 0;
      uint32_t change_counter = 0;
    };
    // Saves the blocks of [offset, end) that the file held before the
    // operation and were not saved yet.
    void image(FileControlBlock& file, uint64_t offset, uint64_t end);

    RecordChanges& changes_;
    std::map<int, FileBefore> before_;
    std::map<int, uint32_t> counters_;
    std::set<std::pair<int, uint32_t>> imaged_;
  };
  // Puts the saved blocks back and cuts each file to its size before.
  void undo_blocks(const std::vector<BlockImage>& blocks);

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
  // Flushes and syncs every database file, clears the journal, then
  // releases the texts the operation left unnamed.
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
  // Flushes the index file, then the structure file; with `ordered` the
  // index nodes are synced before a structure file that names new roots
  // is written (no journal puts either back).
  void flush_indexes(bool ordered = true);

  Parts p_;
  Posting* posting_ = nullptr;
  int lock_depth_ = 0;
  UndoJournal journal_;
  // The operation in flight: how deep its calls are nested, the slots it
  // saved (panel, record) and each panel's data file before it, the
  // texts to release.
  struct PanelBefore {
    uint32_t count = 0;
    uint32_t change_counter = 0;
  };
  int operation_depth_ = 0;
  std::set<std::pair<int, uint32_t>> saved_slots_;
  std::map<int, PanelBefore> panels_before_;
  // The panels tidy_left_behind looked at in this operation, each with
  // the slots its data file then held on the disk: a slot beyond them has
  // held only what the operation wrote.
  std::map<int, uint32_t> tidied_panels_;
  std::vector<uint32_t> texts_to_free_;
  // An operation ended by an error left the journal set while the lock
  // may still be held: the next operation undoes it first.
  bool undo_pending_ = false;
  std::optional<JournalRefusal> refusal_;
  BlockGuard guard_{*this};
};

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_CHANGES_H_
