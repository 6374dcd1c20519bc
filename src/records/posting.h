// Posting: a field's numeric value carried into fields of linked records
// (an order line's amount added to its order's total, a payment taken off
// an invoice), kept right whenever the posting record is stored, changed
// or deleted.
//
// A posting field (field byte 1 bit 0x20) has a posting list (property
// 1): entries of 3 bytes, each naming a mode (0 add, 1 subtract), a link
// field of this panel and the target field in the panel that link leads
// to. A pass runs with a sign: +1 for the working copy of a stored new or
// changed record, -1 for the values taken back (the unedited copy of a
// changed record, or a deleted record). While a change is stored (update
// marker -1) an entry whose link still reaches the same record posts only
// the difference, once.
//
// The work list collects, per link field, the amounts for the target
// fields, so that each linked record is stored once for all of them. It
// holds at most 512 bytes as it always did: groups of a length byte, the
// link field and items of 9 bytes (target field, PackedDecimal amount), a
// group at most 255 bytes. When an item does not fit, the items collected
// so far are posted first and the list starts again, so that every amount
// is posted exactly once however long the posting lists are.
//
// The record a link reaches is the stored record the link key finds in
// the linked panel's index; when none is stored, the new record that an
// open panel of that panel is entering, when its key there begins with
// the link key (the record that key will find once it is stored). When a
// panel of record work holds that record, the amounts go into its
// working copy, so that neither they nor what the user typed there is
// lost:
//   editing it   the edit is stored (update_record) and the panel shows
//                the stored record. When the update is refused (the user
//                typed a key another record has), the amounts go into the
//                stored record and into both copies of the edit instead,
//                so that storing the edit later neither takes them back
//                nor adds them twice.
//   entering it  the new record is stored as record entry stores it; when
//                that is refused (a required field still empty), the
//                amounts stay in its working copy and are stored with it.
// A panel editing another record of the linked panel is left alone.

#ifndef ZQ_RECORDS_POSTING_H_
#define ZQ_RECORDS_POSTING_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "records/field_calculations.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "values/packed_decimal.h"

namespace zq {

class RecordChanges;

class PostingWorkList {
 public:
  static constexpr size_t kBytes = 512;
  static constexpr size_t kGroupHeaderBytes = 2;
  static constexpr size_t kItemBytes = 9;
  static constexpr size_t kMaxGroupBytes = 255;

  struct Item {
    uint8_t target_field = 0;
    PackedDecimal amount;
  };
  struct Group {
    uint8_t link_field = 0;
    std::vector<Item> items;
  };

  // Adds the amount for `target_field` through `link_field`; false when
  // it does not fit (nothing is added then).
  bool add(uint8_t link_field, uint8_t target_field, const PackedDecimal& amount);
  const std::vector<Group>& groups() const { return groups_; }
  bool empty() const { return groups_.empty(); }
  void clear();

 private:
  std::vector<Group> groups_;
  size_t used_ = 0;
};

class Posting {
 public:
  // Postings stop when this many panels are open, which bounds the chain
  // that storing a linked record can set off in its turn.
  static constexpr int kMaxOpenPanels = 12;
  // Attempts at a linked record that changed while it was being posted.
  static constexpr int kChangedRetries = 8;

  struct Parts {
    Storage& storage;
    PanelStore& panels;
    OpenPanels& open;
    RecordChanges& changes;
    FieldCalculations& calculations;
    const Collation& collation;
    // The database is locked by another station (message 98): true to try
    // again, false when the user gives up (Esc). May be empty: give up.
    std::function<bool()> lock_wait;
    // Stores the new record open panel `p` of record work is entering,
    // with the checks of record entry; false when it is not stored (p
    // stays in entry and shows why). May be empty: nothing is stored.
    std::function<bool(OpenPanel& p)> store_new;
  };

  explicit Posting(const Parts& parts) : p_(parts) {}

  // post_record: one posting pass for p's record with `sign` (+1, -1)
  // and the update marker (-1 while a change is stored, else 0). Does
  // nothing unless the panel has posting fields (panel flag 0x20).
  void post_record(OpenPanel& p, int sign, int update_marker);

  // The field's value in `record` as a decimal (derived fields computed).
  PackedDecimal value_of(const PanelDefinition& panel, const FieldEntry& field,
                         std::span<const uint8_t> record);

 private:
  void work_off(OpenPanel& p, const PostingWorkList& list, std::span<const uint8_t> source);
  // Adds the group's amounts to the linked record and stores it: 0 when
  // done, kChangedMeanwhile or kLockRefused of RecordChanges to try again,
  // anything else when the work on the group ends.
  int post_group(const PostingWorkList::Group& group, const LinkDefinition& link,
                 const KeyBuffer& key);
  // Stored record `number` of the linked panel, opened as `t`.
  int post_stored(const PostingWorkList::Group& group, OpenPanel& t, uint32_t number);
  // Record `number` of `t`'s panel, which open panel `holder` is editing.
  int post_edited(const PostingWorkList::Group& group, OpenPanel& holder, OpenPanel& t,
                  uint32_t number);
  // The open panel of record work, other than `t`, that holds record
  // `number` of t's panel in mode 1, or (number 0) the new record whose
  // key in t's current index begins with `key` in mode 2; the newest.
  OpenPanel* holder_of(const OpenPanel& t, uint32_t number, const KeyBuffer& key);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_RECORDS_POSTING_H_
