// Record entry: storing a new or edited record as one all-or-nothing step,
// whoever asks for it (the record screen, a posting that reaches the new
// record a panel is entering, zqtool create's record lines). The steps, in
// order:
//
//   check      required fields filled, validations passed, required
//              links reaching a record (check)
//   space      room on the data file's disk for a new record
//   lock       the write lock, asked again while `lock_retry` says so
//   numbers    the automatic numbers not drawn when the record was
//              started; reserved ones under the structure lock
//   calculate  the calculated values of timing 2 and 3
//   store      append (a new record) or update (an edited one, merged
//              with what other stations stored meanwhile); the counters
//              move on; the postings go into the linked records; the
//              operation is committed (the undo journal cleared)
//
// The answer is an EntryResult; nothing is stored unless it says kStored.
// What a refusal looks like to the user is the caller's business.

#ifndef ZQ_RECORDS_RECORD_ENTRY_H_
#define ZQ_RECORDS_RECORD_ENTRY_H_

#include <cstdint>
#include <functional>

#include "platform/env.h"
#include "records/field_calculations.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "records/posting.h"
#include "records/record_changes.h"
#include "records/record_journal.h"
#include "storage/collation.h"
#include "storage/storage.h"

namespace zq {

enum class EntryOutcome {
  kStored,
  kDuplicateKey,        // `index` holds the record's key already
  kRequiredFieldEmpty,  // `field`
  kFieldInvalid,        // `field` fails its validation
  kNoLinkedRecord,      // required link `field` reaches no record
  kLockRefused,         // the write lock; with `field`, the structure lock
                        // that field's reserved number needed
  kChangedMeanwhile,    // another station changed a field the edit changes
  kRecordGone,          // the edited record was deleted meanwhile
  kDiskFull,
};
// A deletion answers kStored (deleted), kLockRefused or kRecordGone.

struct EntryResult {
  EntryOutcome outcome = EntryOutcome::kStored;
  int field = 0;
  int index = 0;
  // After a deletion: the record that followed the deleted one in the
  // panel's current index, as it is numbered now (0: none).
  uint32_t next = 0;
  bool stored() const { return outcome == EntryOutcome::kStored; }
  bool operator==(const EntryResult&) const = default;
};

class RecordEntry {
 public:
  // Free space a new record leaves at least on the disk.
  static constexpr uint64_t kDiskReserve = 4096;
  // The free space is asked of the disk again after this many ticks (about
  // a second), or once less than kRoomMargin beyond a record's need is
  // left of the last answer (the records stored since taken off it).
  static constexpr uint32_t kRoomTicks = 18;
  static constexpr uint64_t kRoomMargin = uint64_t{1} << 20;
  // Field flag: the automatic number is reserved when the record starts.
  static constexpr uint8_t kReservedNumbering = 0x01;

  struct Parts {
    Env& env;
    Storage& storage;
    PanelStore& panels;
    OpenPanels& open;
    const Collation& collation;
    FieldCalculations& calculations;
    RecordChanges& changes;
    Posting& posting;
    // The write lock is refused: true to ask again. May be empty: give up.
    std::function<bool()> lock_retry;
    // A new record reached by a posting was refused (store_reached): the
    // panel's state may keep what to tell. May be empty.
    std::function<void(OpenPanel& p, const EntryResult& refusal)> reached_refused;
  };

  // Wires the postings into the record changes, so that updates and
  // deletions post as appends do.
  explicit RecordEntry(const Parts& parts) : p_(parts) {
    p_.changes.set_posting(&p_.posting);
  }

  // Stores, changes and deletions are told to `journal` from now on (null:
  // to none).
  void set_journal(RecordJournal* journal) { journal_ = journal; }

  // Makes p's working copy a new record: empty but for `fill` (the link
  // key a panel entered through a link gives), the calculated values of
  // every timing, and the automatic numbers as they stand. A reserved
  // number is drawn now when the structure lock is free (never while
  // `read_only`), else when the record is stored.
  void start_new(OpenPanel& p, bool read_only,
                 const std::function<void(std::vector<uint8_t>& record)>& fill = {});

  // The calculated values of stored fields with a timing of at least
  // `timing_from` go into p's working copy.
  void calculate(OpenPanel& p, int timing_from);

  // The checks before a store; kStored when the record passes them.
  EntryResult check(OpenPanel& p);

  // Checks, then stores p's working copy: appended when p is entering a
  // new record, stored over its record when p is editing one. Once stored
  // p shows the stored record (viewing). REQUIRES: p is entering or
  // editing.
  EntryResult store(OpenPanel& p);

  // The stores without the checks (the caller made them).
  EntryResult store_new(OpenPanel& p);
  EntryResult store_edit(OpenPanel& p);

  // Deletes p's current record (the user was asked), its postings taken
  // back when `unpost`; a record another station deleted meanwhile is
  // kRecordGone. A caller may hold the write lock across several (the
  // batch deletion): each deletion is still committed on its own.
  EntryResult remove(OpenPanel& p, bool unpost = true);

  // The new record open panel `p` is entering, reached by a posting, is
  // stored with every check while p is made the current open panel; a
  // refusal goes to `reached_refused`.
  bool store_reached(OpenPanel& p);

 private:
  // Draws field's number under the structure lock, asked up to `attempts`
  // times, and moves its counter on; false when the lock stays refused.
  bool reserve_number(OpenPanel& p, const FieldEntry& field, int attempts);
  // Whether the disk of p's data file has room for a new record: asked of
  // the disk (statfs) at most once a tick span while there is plenty.
  bool room_for(OpenPanel& p);

  Parts p_;
  RecordJournal* journal_ = nullptr;
  struct Room {
    std::string directory;
    uint32_t asked_at = 0;
    uint64_t free = 0;
  };
  Room room_;
};

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_ENTRY_H_
