// Record entry over the in-memory file system and its clock: an order
// panel (automatic number, a required link to an account, an amount with a
// validation, a value calculated at store time, the amount posted into the
// account's total) stored new and edited, with what each refusal leaves.

#include "records/record_entry.h"

#include <gtest/gtest.h>

#include "platform/coding.h"
#include "records/auto_number.h"
#include "records/record_changes_test_fixture.h"

namespace zq {
namespace {

// Order fields.
constexpr int kNumber = 1, kAccount = 2, kAmount = 3, kDoubled = 4;
constexpr int kFirstNumber = 5001;

class RecordEntryTest : public testing::RecordChangesTest {
 protected:
  void SetUp() override {
    open_database();
    accounts_ = create_panel("ACCOUNTS.DAT", {"G9", "G-ZZZZZZ9"}, {{1}}, {});
    orders_ =
        create_panel("ORDERS.DAT", {"G999999", "G9", "G-ZZZZ9", "G-ZZZZZ9"},
                     {{1}, {3, 2}}, [&](PanelDefinition& d) {
                       set_field_options(d, kNumber, FieldEntry::kRequired, 0,
                                         FieldEntry::kAutoNumbered, 0);
                       set_auto_number_counter(d, *d.field(kNumber),
                                               decimal_from_int32(kFirstNumber, 0));
                       set_field_options(d, kAccount, FieldEntry::kRequired, 0, 0, 0);
                       LinkDefinition link;
                       link.target_panel = static_cast<uint8_t>(accounts_);
                       link.index = 1;
                       link.key_fields = {kAccount};
                       set_link(d, kAccount, link);
                       // Checked at the store: below 1000.
                       set_field_options(d, kAmount, FieldEntry::kRequired, 0, 8, 0);
                       put_calculation(d, kAmount, kValidationProperty, "{3} < 1000");
                       add_posting_target(d, kAmount, 0, kAccount, 2);
                       // Calculated when stored (timing 2).
                       set_field_options(d, kDoubled, 0, 0, 2, 0);
                       put_calculation(d, kDoubled, kCalculationProperty, "{3} * 2");
                     });
    for (int account : {1, 2}) {
      OpenPanels::Pushed a(open_, *panels_.definition(accounts_), 1);
      a.panel().state.working = empty_record(a.panel().definition);
      set_field_integer(*a.panel().definition.field(1), a.panel().state.working,
                        account);
      RecordChanges::LockHold lock(changes_);
      ASSERT_EQ(changes_.append_record(a.panel()), 0);
    }
    p_ = &open_.push(*panels_.definition(orders_), 1);
  }

  // A compiled calculation as property `tag` of the field.
  void put_calculation(PanelDefinition& d, int field, uint8_t tag,
                       std::string_view text) {
    const CompileResult c = calc_.compile(text);
    ASSERT_TRUE(c.ok()) << text;
    std::vector<uint8_t> data(7);
    data[0] = FieldCalculations::kCalculationSource;
    put_u24(&data[1], storage_.structure_store().store(c.code));
    put_u24(&data[4],
            storage_.structure_store().store(calculation_source_from_text(text)));
    d.set_property(field, tag, data);
  }

  // A new order as typed: account and amount (0: left empty).
  void type_order(int account, int amount) {
    entry_.start_new(*p_, false);
    if (account != 0) set_field_integer(field(kAccount), p_->state.working, account);
    if (amount != 0) set_field_integer(field(kAmount), p_->state.working, amount);
  }
  FieldEntry field(int n) { return *p_->definition.field(n); }
  int64_t order_value(uint32_t record, int n) {
    return field_integer(field(n), p_->file->read(record));
  }
  int64_t total(uint32_t account) {
    const PanelDefinition d = *panels_.definition(accounts_);
    RecordFile file(storage_, d, "ACCOUNTS.DAT", kModeSharedReadWrite);
    return field_integer(*d.field(2), file.read(account));
  }
  int64_t counter() {
    const PanelDefinition d = panels_.existing(orders_);
    return decimal_to_int32(*auto_number_counter(d, *d.field(kNumber)));
  }

  // Another station on the same files, to hold the locks.
  struct Station {
    explicit Station(Env& env) : notices(env), storage(env, notices) {
      storage.files().register_file(kTextFileNumber, "DB.TXX", 32);
      storage.files().register_file(kIndexFileNumber, "DB.IND", 0);
      EXPECT_TRUE(storage.files().open(kTextFileNumber).is_ok());
      EXPECT_TRUE(storage.files().open(kIndexFileNumber).is_ok());
    }
    QuietNotices notices;
    Storage storage;
  };

  // Compiles the calculations.
  testing::CalcFixture calc_;
  Posting posting_{
      {storage_, panels_, open_, changes_, calculations_, collation_, {}, {}}};
  int retries_ = 0;
  std::function<bool()> retry_ = [] { return false; };
  RecordEntry entry_{{env_,
                      storage_,
                      panels_,
                      open_,
                      collation_,
                      calculations_,
                      changes_,
                      posting_,
                      [this] {
                        ++retries_;
                        return retry_();
                      },
                      {}}};
  int accounts_ = 0, orders_ = 0;
};

TEST_F(RecordEntryTest, ANewRecordIsNumberedCalculatedPostedOrRefusedWhole) {
  struct Case {
    const char* what;
    int account, amount;
    EntryResult expected;
  } cases[] = {
      {"stored", 1, 40, {}},
      {"amount empty", 1, 0, {EntryOutcome::kRequiredFieldEmpty, kAmount}},
      {"account empty", 0, 40, {EntryOutcome::kRequiredFieldEmpty, kAccount}},
      {"amount fails its check", 1, 1000, {EntryOutcome::kFieldInvalid, kAmount}},
      {"no such account", 7, 40, {EntryOutcome::kNoLinkedRecord, kAccount}},
      {"same amount for the account again", 1, 40, {EntryOutcome::kDuplicateKey, 0, 2}},
      {"same amount, other account", 2, 40, {}},
  };
  uint32_t stored = 0;
  int64_t totals[3] = {};
  for (const Case& c : cases) {
    type_order(c.account, c.amount);
    const EntryResult result = entry_.store(*p_);
    ASSERT_EQ(result, c.expected) << c.what;
    if (result.stored()) {
      ++stored;
      totals[c.account] += c.amount;
      EXPECT_EQ(p_->state.mode, RecordMode::kViewing) << c.what;
      EXPECT_EQ(order_value(stored, kNumber), kFirstNumber + stored - 1) << c.what;
      EXPECT_EQ(order_value(stored, kDoubled), 2 * c.amount) << c.what;
    } else {
      EXPECT_EQ(p_->state.mode, RecordMode::kEntering) << c.what << ": still entering";
    }
    EXPECT_EQ(p_->file->count(), stored) << c.what;
    EXPECT_EQ(counter(), kFirstNumber + stored)
        << c.what << ": only a stored record draws";
    EXPECT_EQ(total(1), totals[1]) << c.what;
    EXPECT_EQ(total(2), totals[2]) << c.what;
  }
}

TEST_F(RecordEntryTest, AnEditIsCalculatedAndPostsTheDifference) {
  type_order(1, 40);
  ASSERT_TRUE(entry_.store(*p_).stored());
  p_->state.unedited = p_->state.working;
  p_->state.mode = RecordMode::kEditing;
  entry_.calculate(*p_, 3);
  set_field_integer(field(kAmount), p_->state.working, 55);
  set_field_integer(field(kAccount), p_->state.working, 2);
  ASSERT_EQ(entry_.store(*p_), EntryResult{});
  EXPECT_EQ(total(1), 0) << "taken back from the old account";
  EXPECT_EQ(total(2), 55);
  EXPECT_EQ(order_value(1, kNumber), kFirstNumber) << "an edit draws no number";

  // Deleted meanwhile, as by another station (whose deletion this one's
  // open panels are not told of): the edit has nothing to change.
  p_->state.unedited = p_->state.working;
  p_->state.mode = RecordMode::kEditing;
  const PanelState editing = p_->state;
  {
    OpenPanels::Pushed other(open_, *panels_.definition(orders_), 1);
    other.panel().state.record = 1;
    other.panel().state.working = other.panel().file->read(1);
    RecordChanges::LockHold lock(changes_);
    ASSERT_TRUE(changes_.delete_record(other.panel()).done);
  }
  p_->state = editing;
  open_.refresh(*p_);
  set_field_integer(field(kAmount), p_->state.working, 60);
  EXPECT_EQ(entry_.store(*p_).outcome, EntryOutcome::kRecordGone);
  EXPECT_EQ(p_->file->count(), 0u);
}

TEST_F(RecordEntryTest, ALockHeldElsewhereIsWaitedForOrRefused) {
  Station other(env_);
  ASSERT_EQ(other.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  type_order(1, 40);
  EXPECT_EQ(entry_.store(*p_), EntryResult{EntryOutcome::kLockRefused});
  EXPECT_EQ(retries_, 1) << "asked once, and given up";
  EXPECT_EQ(p_->file->count(), 0u);
  EXPECT_EQ(counter(), kFirstNumber);

  // Asked again after the other station let go: stored.
  retry_ = [&] {
    other.storage.locks().unlock_write();
    return true;
  };
  EXPECT_EQ(entry_.store(*p_), EntryResult{});
  EXPECT_EQ(retries_, 2);
  EXPECT_EQ(p_->file->count(), 1u);
  EXPECT_EQ(total(1), 40);
}

TEST_F(RecordEntryTest, AReservedNumberWaitsForTheStructureLock) {
  PanelDefinition d = panels_.existing(orders_);
  set_field_options(d, kNumber, 0, 0, RecordEntry::kReservedNumbering, 0);
  panels_.save(d);
  open_.refresh(*p_);
  Station other(env_);
  ASSERT_TRUE(other.storage.locks().lock_structure());
  // Taken when the record starts: drawn at the store instead, and the
  // store gives up once the lock stays taken.
  type_order(1, 40);
  EXPECT_TRUE(p_->state.numbers_at_store.test(kNumber));
  const uint64_t before = env_.slept_ms();
  EXPECT_EQ(entry_.store(*p_), (EntryResult{EntryOutcome::kLockRefused, kNumber}));
  EXPECT_GT(env_.slept_ms(), before) << "it waited for the lock";
  EXPECT_EQ(p_->file->count(), 0u);
  EXPECT_EQ(counter(), kFirstNumber);

  other.storage.locks().unlock_structure();
  ASSERT_EQ(entry_.store(*p_), EntryResult{});
  EXPECT_EQ(order_value(1, kNumber), kFirstNumber);
  EXPECT_EQ(counter(), kFirstNumber + 1);

  // Free when the record starts: the number is drawn and reserved then.
  type_order(2, 40);
  EXPECT_FALSE(p_->state.numbers_at_store.test(kNumber));
  EXPECT_EQ(counter(), kFirstNumber + 2) << "reserved at the start";
  ASSERT_EQ(entry_.store(*p_), EntryResult{});
  EXPECT_EQ(order_value(2, kNumber), kFirstNumber + 1);
  EXPECT_EQ(counter(), kFirstNumber + 2);
}

// An apply run keeps the write lock over many stores, while another
// station starts records and reserves their numbers under the structure
// lock alone. The counter a store of the run moves on (drawn at the
// store) must go into the definition as it is stored now, not over the
// number of the other field that was reserved meanwhile.
TEST_F(RecordEntryTest, ACounterMovedOnWithinAHeldWriteLockKeepsAReservationMadeMeanwhile) {
  constexpr int kAtStore = 1, kAtStart = 2;
  const int tickets = create_panel("TICKETS.DAT", {"G9999", "G9999"}, {{kAtStore}},
                                   [](PanelDefinition& d) {
                                     set_field_options(d, kAtStore, 0, 0,
                                                       FieldEntry::kAutoNumbered, 0);
                                     set_auto_number_counter(d, *d.field(kAtStore),
                                                             decimal_from_int32(100, 0));
                                     set_field_options(d, kAtStart, 0, 0,
                                                       FieldEntry::kAutoNumbered |
                                                           RecordEntry::kReservedNumbering,
                                                       0);
                                     set_auto_number_counter(d, *d.field(kAtStart),
                                                             decimal_from_int32(1, 0));
                                   });
  storage_.files().flush_all();
  OpenPanel& mine = open_.push(*panels_.definition(tickets), 1);
  testing::OtherStation other(env_);
  ASSERT_TRUE(other.opened);
  OpenPanel& theirs = other.work.open.push(*other.work.panels.definition(tickets), 1);
  const FieldEntry reserved = *theirs.definition.field(kAtStart);
  {
    const RecordChanges::LockHold run(changes_);
    entry_.start_new(mine, /*read_only=*/false);
    other.entry.start_new(theirs, /*read_only=*/false);
    ASSERT_FALSE(theirs.state.numbers_at_store.test(kAtStart)) << "reserved at the start";
    EXPECT_EQ(field_integer(reserved, mine.state.working), 1);
    EXPECT_EQ(field_integer(reserved, theirs.state.working), 2);
    ASSERT_TRUE(entry_.store(mine).stored());
    EXPECT_EQ(field_integer(*mine.definition.field(kAtStore), mine.file->read(1)), 100);
  }
  other.entry.start_new(theirs, /*read_only=*/false);
  EXPECT_EQ(field_integer(reserved, theirs.state.working), 3) << "2 is taken";
  const PanelDefinition d = other.work.panels.existing(tickets);
  EXPECT_EQ(decimal_to_int32(*auto_number_counter(d, *d.field(kAtStore))), 101);
}

TEST_F(RecordEntryTest, ANewRecordNeedsRoomOnTheDisk) {
  env_.set_free_disk_space(RecordEntry::kDiskReserve);
  type_order(1, 40);
  EXPECT_EQ(entry_.store(*p_), EntryResult{EntryOutcome::kDiskFull});
  EXPECT_EQ(p_->file->count(), 0u);
  EXPECT_EQ(total(1), 0);
  env_.set_free_disk_space(uint64_t{1} << 30);
  EXPECT_TRUE(entry_.store(*p_).stored());
}

// Drawing an automatic number saves the order panel's definition, which
// lets go of the data files the loaded definitions had described; a panel
// opened earlier, which the order does not post into, must still store
// through its own file.
TEST_F(RecordEntryTest, APanelOpenBeforeANumberIsDrawnStillStores) {
  const int notes = create_panel("NOTES.DAT", {"G9"}, {{1}}, {});
  OpenPanel& note = open_.push(*panels_.definition(notes), 1);
  open_.push(*panels_.definition(orders_), 1);
  p_ = &open_.top();
  type_order(1, 40);
  ASSERT_TRUE(entry_.store(*p_).stored());
  ASSERT_EQ(counter(), kFirstNumber + 1);

  entry_.start_new(note, false);
  set_field_integer(*note.definition.field(1), note.state.working, 3);
  EXPECT_TRUE(entry_.store(note).stored());
  EXPECT_EQ(note.file->count(), 1u);
}

TEST_F(RecordEntryTest, ADeletionTakesItsPostingBackOrIsRefusedWhole) {
  type_order(1, 40);
  ASSERT_TRUE(entry_.store(*p_).stored());
  type_order(1, 30);
  ASSERT_TRUE(entry_.store(*p_).stored());
  ASSERT_EQ(total(1), 70);

  Station other(env_);
  ASSERT_EQ(other.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  p_->state.record = 1;
  p_->state.working = p_->file->read(1);
  EXPECT_EQ(entry_.remove(*p_).outcome, EntryOutcome::kLockRefused);
  EXPECT_EQ(p_->file->count(), 2u);
  EXPECT_EQ(total(1), 70);
  other.storage.locks().unlock_write();

  const EntryResult deleted = entry_.remove(*p_);
  ASSERT_TRUE(deleted.stored());
  EXPECT_EQ(p_->file->count(), 1u);
  EXPECT_EQ(total(1), 30) << "the deleted order's amount taken back";
  EXPECT_EQ(order_value(1, kNumber), kFirstNumber + 1)
      << "the last order moved into the slot";

  // The image of an order no longer stored: nothing to delete.
  p_->state.record = 1;
  set_field_integer(field(kNumber), p_->state.working, kFirstNumber);
  EXPECT_EQ(entry_.remove(*p_).outcome, EntryOutcome::kRecordGone);
  EXPECT_EQ(p_->file->count(), 1u);
  EXPECT_EQ(total(1), 30);
}

}  // namespace
}  // namespace zq
