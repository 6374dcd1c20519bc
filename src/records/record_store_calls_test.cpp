// The calls of the file system one store, one change and one deletion
// make, counted as the POSIX env would make them of the system, at the
// strict and the normal sync level: an entry posting its amount into its account's
// balance (two data files, their indexes, the undo journal). Each count is one the
// format and the guarantees of a commit need; a call more is a regression of every
// station's speed, a call less (a sync) a lost guarantee, so both fail here.
//
// Operations are counted two at a time: the journal alternates between
// two places (undo_journal.h), and a pair is the same at every step.

#include <gtest/gtest.h>

#include "records/record_changes_test_fixture.h"
#include "records/record_entry.h"

namespace zq {
namespace {

using testing::CountingEnv;

class RecordStoreCallsTest : public testing::PostingChangesTest,
                             public ::testing::WithParamInterface<SyncLevel> {
 protected:
  RecordStoreCallsTest() : PostingChangesTest(GetParam()) {}

  void SetUp() override {
    PostingChangesTest::SetUp();
    add_accounts({2, 3});
  }

  void store(int n) {
    entry_.start_new(*p_, false);
    p_->state.working = entry("E" + std::to_string(n), 1 + n % 3, n);
    ASSERT_TRUE(entry_.store(*p_).stored()) << n;
  }
  void change(uint32_t record, int amount) {
    p_->state.record = record;
    p_->state.working = p_->file->read(record);
    p_->state.unedited = p_->state.working;
    p_->state.mode = RecordMode::kEditing;
    set_field_integer(*p_->definition.field(3), p_->state.working, amount);
    set_field_integer(*p_->definition.field(2), p_->state.working, 1 + amount % 3);
    ASSERT_TRUE(entry_.store(*p_).stored()) << record;
  }
  void remove_first() {
    p_->state.record = 1;
    p_->state.working = p_->file->read(1);
    p_->state.mode = RecordMode::kViewing;
    ASSERT_TRUE(entry_.remove(*p_).stored());
  }

  // The calls `operation` makes, run twice.
  std::string calls_of_two(const std::function<void()>& operation) {
    const CountingEnv::Counts before = counted_.counts();
    operation();
    operation();
    return CountingEnv::describe(counted_.counts() - before);
  }

  RecordEntry entry_{{counted_,
                      storage_,
                      panels_,
                      open_,
                      collation_,
                      calculations_,
                      changes_,
                      posting_,
                      {},
                      {}}};
};

TEST_P(RecordStoreCallsTest, AStoreAChangeAndADeletionMakeOnlyTheCallsTheyNeed) {
  int n = 0;
  for (; n < 6; ++n) store(n);
  // Per operation: the write lock and its release; the control records of
  // the five open files read once, when the lock is taken (the change
  // counters are this station's then: no flush reads them again); the
  // journal's header and first entry read in one read (a low operation)
  // or two (a high one), the file kept open; the journal's entries written
  // in one write and synced; the images of the index blocks the operation
  // writes over read from the disk, with the index file's size; the dirty
  // blocks written, in runs; the files synced as one group (the index file
  // not synced ahead of the structure file: the journal puts both back);
  // the commit marker written, and at the strict level synced (at the
  // normal level the next operation's first sync takes it along). A new record
  // looks at the data file's size (for what a stop left past the last
  // record); its free space was asked when the first was stored and
  // holds for a second. A deletion cuts the data file to its count.
  const bool strict = GetParam() == SyncLevel::kStrict;
  EXPECT_EQ(calls_of_two([&] { store(n++); }),
            strict ? "read 17, write 12, fstat 4, lock 2, unlock 2, sync 10"
                   : "read 17, write 12, fstat 4, lock 2, unlock 2, sync 8")
      << "two stores";
  uint32_t record = 1;
  EXPECT_EQ(calls_of_two([&] { change(record++, 400 + n++); }),
            strict ? "read 13, write 8, lock 2, unlock 2, sync 8"
                   : "read 13, write 8, lock 2, unlock 2, sync 6")
      << "two changes of amount and account (no key changes)";
  EXPECT_EQ(calls_of_two([&] { remove_first(); }),
            strict ? "read 17, write 12, truncate 2, fstat 4, lock 2, unlock 2, sync 10"
                   : "read 17, write 12, truncate 2, fstat 4, lock 2, unlock 2, sync 8")
      << "two deletions";
}

INSTANTIATE_TEST_SUITE_P(, RecordStoreCallsTest,
                         ::testing::Values(SyncLevel::kStrict, SyncLevel::kNormal),
                         testing::sync_level_test_name);

}  // namespace
}  // namespace zq
