#include "records/record_changes.h"

#include <gtest/gtest.h>

#include <random>

#include "records/record_changes_test_fixture.h"
#include "platform/control.h"
#include "storage/object_store_check.h"
#include "storage/storage_errors.h"

namespace zq {
namespace {

using testing::Item;
using testing::PostingChangesTest;
using testing::RecordChangesTest;

TEST_F(RecordChangesTest, StoresChangesAndDeletionsAgainstAModel) {
  std::mt19937 rng(77);
  std::vector<Item> model;
  int serial = 0;
  auto fresh_code = [&] { return "C" + std::to_string(10000 + ++serial).substr(1); };
  const char* names[] = {"apple", "pear", "plum", "fig", "lime"};
  for (int step = 0; step < 1000; ++step) {
    const int choice = static_cast<int>(rng() % 10);
    const std::string when = "step " + std::to_string(step);
    if (model.empty() || choice < 4) {
      const Item item{fresh_code(), names[rng() % 5], static_cast<int>(rng() % 100)};
      ASSERT_EQ(append(item), 0) << when;
      model.push_back(item);
    } else if (choice < 7) {
      const uint32_t n = 1 + static_cast<uint32_t>(rng() % model.size());
      edit(n);
      Item changed = model[n - 1];
      switch (rng() % 3) {
        case 0: changed.qty = static_cast<int>(rng() % 100); break;
        case 1: changed.name = names[rng() % 5]; break;
        default: changed.code = fresh_code(); break;
      }
      p_->state.working = bytes_of(changed);
      ASSERT_EQ(changes_.update_record(*p_), 0) << when;
      EXPECT_EQ(p_->state.mode, RecordMode::kViewing);
      model[n - 1] = changed;
    } else if (choice < 8 && model.size() > 1) {
      // A key another record has: refused, nothing changes.
      const uint32_t n = 1 + static_cast<uint32_t>(rng() % model.size());
      const uint32_t other = 1 + static_cast<uint32_t>((n + rng() % (model.size() - 1)) % model.size());
      edit(n);
      Item changed = model[n - 1];
      changed.code = model[other - 1].code;
      p_->state.working = bytes_of(changed);
      ASSERT_EQ(changes_.update_record(*p_), 1) << when << ": the code index";
    } else {
      const uint32_t n = 1 + static_cast<uint32_t>(rng() % model.size());
      const RecordChanges::Deleted d = remove(n);
      ASSERT_TRUE(d.done) << when;
      // The last record takes the freed slot.
      model[n - 1] = model.back();
      model.pop_back();
    }
    if (step % 20 == 0 || step > 980) expect_matches(model, when);
    if (::testing::Test::HasFatalFailure()) return;
  }
  expect_matches(model, "the end");
  EXPECT_EQ(repairs_, 0) << "every entry was where its key says";
  EXPECT_FALSE(changes_.holds_write_lock());
}

TEST_F(RecordChangesTest, TheRecordShownAfterADeletion) {
  ASSERT_EQ(append({"A", "x", 0}), 0);
  ASSERT_EQ(append({"B", "x", 0}), 0);
  ASSERT_EQ(append({"C", "x", 0}), 0);
  // B (record 2) goes; C moves into its slot and follows it.
  EXPECT_EQ(remove(2).next, 2u);
  // C (record 2 now) is the last in key order: nothing follows it.
  EXPECT_EQ(remove(2).next, 0u);
  const RecordChanges::Deleted last = remove(1);
  EXPECT_TRUE(last.done);
  EXPECT_EQ(p_->file->count(), 0u);
  expect_matches({}, "empty");
  EXPECT_FALSE(remove(1).done) << "no record left";
}

TEST_F(RecordChangesTest, AnEntryNotWhereItsKeySaysIsRepairedByAFullScan) {
  ASSERT_EQ(append({"A", "apple", 1}), 0);
  ASSERT_EQ(append({"B", "pear", 2}), 0);
  ASSERT_EQ(append({"C", "plum", 3}), 0);
  // Record 2's entry in the name index goes astray: it is filed under
  // another name.
  PanelIndexes& indexes = *p_->indexes;
  indexes.select(2);
  KeyBuffer key;
  indexes.key_of(2, p_->file->read(2), key);
  ASSERT_TRUE(indexes.engine().index_find(key).found);
  indexes.engine().index_delete();
  indexes.key_of(2, bytes_of({"B", "zebra", 2}), key);
  ASSERT_EQ(indexes.engine().index_insert(key, 2), InsertOutcome::kInserted);
  indexes.select(1);
  // Renaming it finds no entry under its name: the scan removes the stray.
  edit(2);
  p_->state.working = bytes_of({"B", "quince", 2});
  ASSERT_EQ(changes_.update_record(*p_), 0);
  EXPECT_EQ(repairs_, 1);
  expect_matches({{"A", "apple", 1}, {"B", "quince", 2}, {"C", "plum", 3}}, "repaired");
}

// A station stopped during an operation on records A, B, C, its journal
// holding what the `saved` slots held, after the entries of `dropped`
// left the index, the `written` slots got new bytes, the records of
// `entered` got their entries and the count became `count`. The next
// station to take the write lock puts everything back as it was.
struct StoppedChange {
  const char* what;
  std::vector<uint32_t> saved;
  std::vector<uint32_t> dropped;
  std::vector<std::pair<uint32_t, Item>> written;
  std::vector<uint32_t> entered;
  uint32_t count;
};

void PrintTo(const StoppedChange& change, std::ostream* os) { *os << change.what; }

class StoppedChangeTest : public RecordChangesTest,
                          public ::testing::WithParamInterface<StoppedChange> {};

const Item kA{"A", "apple", 1}, kB{"B", "pear", 2}, kC{"C", "plum", 3}, kD{"D", "fig", 4};

TEST_P(StoppedChangeTest, IsUndoneByTheNextLock) {
  const StoppedChange& k = GetParam();
  for (const Item& item : {kA, kB, kC}) ASSERT_EQ(append(item), 0);
  UndoJournal journal(env_);
  for (uint32_t n : k.saved) journal.record("DB.STR", saved_slot(n, 3));
  // As the write guard has it before the first block is written back.
  journal.write_pending();
  for (uint32_t n : k.dropped) p_->indexes->remove_record(p_->file->read(n), n);
  for (const auto& [n, item] : k.written) p_->file->write(n, bytes_of(item));
  for (uint32_t n : k.entered) ASSERT_TRUE(p_->indexes->insert_record(p_->file->read(n), n));
  p_->file->set_count(k.count);
  {
    RecordChanges::LockHold lock(changes_);
    ASSERT_TRUE(lock.held());
  }
  expect_matches({kA, kB, kC}, k.what);
  EXPECT_FALSE(UndoJournal(env_).left_set("DB.STR")) << "the journal stays set";
}

INSTANTIATE_TEST_SUITE_P(
    RecordChanges, StoppedChangeTest,
    ::testing::Values(
        StoppedChange{"an update whose record and entries reached the files",
                      {2}, {2}, {{2, {"Q", "quince", 2}}}, {2}, 3},
        StoppedChange{"an update that removed the old entries only", {2}, {2}, {}, {}, 3},
        StoppedChange{"a deletion whose move reached the data file", {1, 3}, {}, {{1, kC}}, {}, 3},
        StoppedChange{"a deletion stopped before its count", {1, 3}, {1, 3}, {{1, kC}}, {1}, 3},
        StoppedChange{"a deletion of the last record after its count", {3}, {3}, {}, {}, 2},
        StoppedChange{"an append after its entries", {4}, {}, {{4, kD}}, {4}, 3},
        StoppedChange{"an append after its count", {4}, {}, {{4, kD}}, {4}, 4}));

// A journal beside records A, B, C that a stop did not leave there: an
// update of B whose entry was then changed by `change` (its bytes or the
// data file). The next lock undoes nothing, moves the journal aside and
// says why; or, for a journal a stop can leave, undoes what it holds.
struct LeftJournal {
  const char* what;
  std::function<void(SlotImage&)> entry;
  std::function<void(std::vector<uint8_t>&)> bytes;
  // Empty: the journal fits and is undone.
  const char* refused_because;
};

void PrintTo(const LeftJournal& j, std::ostream* os) { *os << j.what; }

class LeftJournalTest : public RecordChangesTest, public ::testing::WithParamInterface<LeftJournal> {};

TEST_P(LeftJournalTest, IsUndoneOnlyWhenItFitsTheFiles) {
  const LeftJournal& j = GetParam();
  for (const Item& item : {kA, kB, kC}) ASSERT_EQ(append(item), 0);
  // The stopped update wrote Q over B, which the journal saved.
  SlotImage slot = saved_slot(2, 3);
  if (j.entry) j.entry(slot);
  std::vector<uint8_t> bytes = encode_undo_header();
  const std::vector<uint8_t> entry = encode_undo_entry(slot);
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  if (j.bytes) j.bytes(bytes);
  const Item kQ{"Q", "quince", 2};
  edit(2);
  p_->state.working = bytes_of(kQ);
  ASSERT_EQ(changes_.update_record(*p_), 0);
  write_file("DB.CHG", bytes);

  {
    RecordChanges::LockHold lock(changes_);
    ASSERT_TRUE(lock.held());
  }
  const std::optional<RecordChanges::JournalRefusal> refusal = changes_.take_journal_refusal();
  if (*j.refused_because == '\0') {
    EXPECT_FALSE(refusal) << refusal->reason;
    expect_matches({kA, kB, kC}, j.what);
    EXPECT_FALSE(env_.file_exists("DB.CHX"));
  } else {
    ASSERT_TRUE(refusal) << j.what;
    EXPECT_NE(refusal->reason.find(j.refused_because), std::string::npos) << refusal->reason;
    EXPECT_EQ(refusal->kept_as, "DB.CHX");
    EXPECT_EQ(env_.contents("DB.CHX"), bytes) << "kept as it was";
    expect_matches({kA, kQ, kC}, std::string(j.what) + ": nothing undone");
    EXPECT_FALSE(changes_.take_journal_refusal()) << "told once";
  }
  EXPECT_FALSE(UndoJournal(env_).left_set("DB.STR"));
  // The database works on.
  ASSERT_EQ(append(kD), 0);
  EXPECT_EQ(p_->file->count(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    RecordChanges, LeftJournalTest,
    ::testing::Values(
        LeftJournal{"as a stop leaves it", {}, {}, ""},
        LeftJournal{"its last entry cut short", {},
                    [](std::vector<uint8_t>& b) {
                      const std::vector<uint8_t> again(b.begin() + kUndoJournalV2HeaderBytes, b.end());
                      b.insert(b.end(), again.begin(), again.end() - 1);
                    },
                    ""},
        LeftJournal{"a count before of 0", [](SlotImage& s) { s.count_before = 0; }, {},
                    "record 2 was saved with a count before of 0"},
        LeftJournal{"a count before of 0xFFFFFFFF", [](SlotImage& s) { s.count_before = 0xFFFFFFFF; }, {},
                    "the data file holds 3 records"},
        LeftJournal{"record 0", [](SlotImage& s) { s.record = 0; }, {}, "record 0 was saved"},
        LeftJournal{"a data file restored from an older backup",
                    [](SlotImage& s) { s.change_counter += 100; }, {}, "older than the journal"},
        LeftJournal{"a data file restored with other records",
                    [](SlotImage& s) { s.count_before = 3000; }, {}, "holds 3 records, the journal expects 2999 to 3000"},
        LeftJournal{"a panel the database does not have", [](SlotImage& s) { s.panel = 77; }, {},
                    "panel 77: the database has no such panel"},
        LeftJournal{"records of another length",
                    [](SlotImage& s) {
                      s.bytes->push_back(0);
                      ++s.record_length;
                    },
                    {}, "the data file's"},
        LeftJournal{"an append past the slots it may add", [](SlotImage& s) {
                      s.bytes.reset();
                      s.record = 6;
                    },
                    {}, "record 6 was appended"},
        LeftJournal{"a slot saved twice", {},
                    [](std::vector<uint8_t>& b) {
                      const std::vector<uint8_t> again(b.begin() + kUndoJournalV2HeaderBytes, b.end());
                      b.insert(b.end(), again.begin(), again.end());
                    },
                    "record 2 is saved twice"},
        LeftJournal{"a torn tail", {}, [](std::vector<uint8_t>& b) { b.push_back(9); }, ""},
        LeftJournal{"a whole entry of unknown kind", {},
                    [](std::vector<uint8_t>& b) {
                      b[kUndoJournalV2HeaderBytes] = 9;
                      const std::span entry = std::span(b).subspan(kUndoJournalV2HeaderBytes);
                      const uint32_t sum = entry_checksum(entry);
                      for (int k = 0; k < 4; ++k) entry[20 + k] = static_cast<uint8_t>(sum >> (8 * k));
                    },
                    "unknown kind 9"},
        LeftJournal{"a journal of another version", {}, [](std::vector<uint8_t>& b) { b[4] = 1; },
                    "version 1"}));

// A write (or a sync) that fails at any point of a store, a change or a
// deletion:
// the error reaches the caller, the program goes on, and the disk holds
// the records as they were before the operation (or after it, once it
// was committed), with exactly their entries.
TEST_F(RecordChangesTest, AFailedWriteAnywhereLeavesTheDatabaseWhole) {
  std::vector<Item> model = {kA, kB, kC};
  for (const Item& item : model) ASSERT_EQ(append(item), 0);
  int serial = 0;
  // Each sets what the records are once it is done, then does it.
  const std::function<void(std::vector<Item>&)> operations[] = {
      [&](std::vector<Item>& after) {  // a store
        const Item item{"N" + std::to_string(++serial), "new", serial};
        after = model;
        after.push_back(item);
        EXPECT_EQ(append(item), 0);
      },
      [&](std::vector<Item>& after) {  // a change of a key
        after = model;
        after[0].code = "K" + std::to_string(++serial);
        edit(1);
        p_->state.working = bytes_of(after[0]);
        EXPECT_EQ(changes_.update_record(*p_), 0);
      },
      [&](std::vector<Item>& after) {  // a deletion that moves the last record
        after = model;
        after[0] = after.back();
        after.pop_back();
        EXPECT_TRUE(remove(1).done);
      },
  };
  // The disk as it is, read afresh.
  auto read_afresh = [&] {
    for (int n = kStructureFileNumber; n < kFileNumberSlots; ++n) storage_.files().reload(n);
    storage_.locks().note_changes();
    open_.refresh(*p_);
  };
  auto disk_holds = [&](const std::vector<Item>& records) {
    read_afresh();
    if (p_->file->count() != records.size()) return false;
    for (size_t i = 0; i < records.size(); ++i) {
      if (p_->file->read(static_cast<uint32_t>(i + 1)) != bytes_of(records[i])) return false;
    }
    return true;
  };
  auto expect_on_disk = [&](const std::vector<Item>& records, const std::string& when) {
    read_afresh();
    expect_matches(records, when);
    for (ObjectStore* store : {&storage_.structure_store(), &storage_.text_store()}) {
      const StoreCheck check = check_object_store(*store);
      EXPECT_TRUE(check.ok()) << when << ": " << check.problems[0];
    }
  };
  struct Failing {
    FaultEnv::Operation call;
    bool sticky;
    const char* what;
  };
  for (const Failing failing : {Failing{FaultEnv::Operation::kWrite, false, "write"},
                                Failing{FaultEnv::Operation::kWrite, true, "every write from"},
                                Failing{FaultEnv::Operation::kSync, false, "sync"}}) {
    for (size_t op = 0; op < std::size(operations); ++op) {
      for (int nth = 1;; ++nth) {
        const std::string when = std::string(failing.what) + " " + std::to_string(nth) +
                                 " of operation " + std::to_string(op);
        faults_.fail_nth(failing.call, nth, kDosDiskFull, failing.sticky);
        const int injected = faults_.faults_injected();
        std::vector<Item> after;
        bool failed = false;
        try {
          operations[op](after);
        } catch (const ErrorAbort& e) {
          EXPECT_EQ(e.number(), kErrorWriteFailed) << when;
          failed = true;
        }
        faults_.heal();
        EXPECT_FALSE(changes_.holds_write_lock()) << when;
        if (failed) {
          // What is left to undo goes with the next lock.
          RecordChanges::LockHold lock(changes_);
          ASSERT_TRUE(lock.held());
        }
        // A sync that fails once the journal is cut (its own) is told,
        // and the records stay stored: the operation was committed.
        if (!failed || (failing.call == FaultEnv::Operation::kSync && disk_holds(after))) {
          model = after;
        }
        EXPECT_FALSE(UndoJournal(env_).left_set("DB.STR")) << when;
        expect_on_disk(model, when);
        if (::testing::Test::HasFatalFailure()) return;
        if (faults_.faults_injected() == injected) break;  // past the last write
        ASSERT_TRUE(failed) << when << ": a write failed, and the operation said nothing";
        ASSERT_LT(nth, 400) << "an operation of this many writes";
      }
    }
  }
}

TEST_F(RecordChangesTest, ARecordMovedByAnotherStationIsFoundByItsKey) {
  ASSERT_EQ(append({"A", "apple", 1}), 0);
  ASSERT_EQ(append({"B", "pear", 2}), 0);
  ASSERT_EQ(append({"C", "plum", 3}), 0);
  // This station edits C (record 3) ...
  edit(3);
  std::vector<uint8_t> edited = bytes_of({"C", "plum", 30});
  // ... while A is deleted and C moves into slot 1.
  OpenPanel& other = open_.push(*panels_.definition(p_->state.panel), 1);
  other.state.record = 1;
  other.state.working = other.file->read(1);
  ASSERT_TRUE(changes_.delete_record(other).done);
  open_.pop();
  EXPECT_EQ(p_->state.record, 1u) << "the open state followed the move";
  // Even a number that names another record now does not mislead it.
  p_->state.record = 2;
  p_->state.working = edited;
  ASSERT_EQ(changes_.update_record(*p_), 0);
  EXPECT_EQ(p_->state.record, 1u);
  expect_matches({{"C", "plum", 30}, {"B", "pear", 2}}, "after");
}

// Notes: a code and a long text, whose text lives in the text file and
// which the record names by its object pointer.
class LongTextChangesTest : public RecordChangesTest {
 protected:
  void SetUp() override {
    open_database();
    open_panel({"U6", "A40A5"}, {{1}});
  }
  uint32_t text(const std::string& s) {
    return storage_.text_store().store(std::vector<uint8_t>(s.begin(), s.end()));
  }
  std::vector<uint8_t> note(const std::string& code, uint32_t text) {
    std::vector<uint8_t> r = empty_record(p_->definition);
    set_field_text(*p_->definition.field(1), r, code);
    set_field_integer(*p_->definition.field(2), r, text);
    return r;
  }
  int append_note(const std::string& code, uint32_t text) {
    p_->state.working = note(code, text);
    p_->state.mode = RecordMode::kEntering;
    RecordChanges::LockHold lock(changes_);
    return changes_.append_record(*p_);
  }
  int update_note(uint32_t n, const std::string& code, uint32_t text) {
    edit(n);
    p_->state.working = note(code, text);
    return changes_.update_record(*p_);
  }
  bool live(uint32_t text) { return storage_.text_store().object_size(text) != 0; }
};

TEST_F(LongTextChangesTest, ATextNoRecordNamesAnyMoreIsReleased) {
  const uint32_t first = text("first text of A"), other = text("the text of B");
  ASSERT_EQ(append_note("A", first), 0);
  ASSERT_EQ(append_note("B", other), 0);

  const uint32_t second = text("second text of A");
  ASSERT_EQ(update_note(1, "A", second), 0);
  EXPECT_FALSE(live(first)) << "the text the change replaced";
  EXPECT_TRUE(live(second));

  ASSERT_EQ(update_note(1, "A2", second), 0);
  EXPECT_TRUE(live(second)) << "a change of another field keeps the text";

  const uint32_t refused = text("never stored");
  ASSERT_EQ(update_note(1, "B", refused), 1) << "B's code: a duplicate";
  EXPECT_TRUE(live(second)) << "a refused change releases nothing";

  ASSERT_TRUE(remove(1).done);
  EXPECT_FALSE(live(second)) << "the deleted record's text";
  EXPECT_TRUE(live(other)) << "the text of the record that moved into the slot";
  EXPECT_EQ(field_integer(*p_->definition.field(2), p_->file->read(1)), other);
  ASSERT_TRUE(remove(1).done);
  EXPECT_FALSE(live(other));
  const StoreCheck check = check_object_store(storage_.text_store());
  EXPECT_TRUE(check.ok()) << check.problems[0];
  EXPECT_EQ(check.objects.size(), 1u) << "only the text of the refused change is left";
}

// Notes with a date: the date (a 2-byte day number with the type
// modifier) has the value type of a long-text pointer, and a record's day
// number may equal the object pointer of another record's text.
class DatedNotesTest : public LongTextChangesTest {
 protected:
  void SetUp() override {
    open_database();
    open_panel({"U6", "A40A5", "DMDYZ9/99/99"}, {{1}});
  }
  int store_dated(std::optional<uint32_t> record, const std::string& code,
                  uint32_t day) {
    if (record) edit(*record);
    p_->state.working = note(code, 0);
    set_field_integer(*p_->definition.field(3), p_->state.working, day);
    if (record) return changes_.update_record(*p_);
    p_->state.mode = RecordMode::kEntering;
    RecordChanges::LockHold lock(changes_);
    return changes_.append_record(*p_);
  }
};

TEST_F(DatedNotesTest, ADateEqualToATextPointerReleasesNoText) {
  const uint32_t notes = text("the notes of A");
  ASSERT_EQ(append_note("A", notes), 0);
  ASSERT_EQ(store_dated(std::nullopt, "B", notes), 0)
      << "B's day number names A's text";

  ASSERT_EQ(store_dated(2, "B", notes + 1), 0);
  EXPECT_TRUE(live(notes)) << "changing B's date";
  ASSERT_EQ(store_dated(2, "B", notes), 0);
  ASSERT_TRUE(remove(2).done);
  EXPECT_TRUE(live(notes)) << "deleting B";

  EXPECT_EQ(field_integer(*p_->definition.field(2), p_->file->read(1)), notes);
  const StoreCheck check = check_object_store(storage_.text_store());
  EXPECT_TRUE(check.ok()) << check.problems[0];
  EXPECT_EQ(check.objects.size(), 1u);
}

TEST_F(PostingChangesTest, AnErrorAmidThePostingsUndoesTheOperationWhole) {
  // A new entry and its posting, as record entry stores them: one
  // operation.
  {
    RecordChanges::LockHold lock(changes_);
    RecordChanges::Operation operation(changes_);
    p_->state.working = entry("E1", 1, 50);
    p_->state.mode = RecordMode::kEntering;
    ASSERT_EQ(changes_.append_record(*p_), 0);
    // Open for the postings: nothing of it is on the disk yet.
    const std::vector<uint8_t> on_disk = env_.contents("ENTRIES.DAT");
    EXPECT_TRUE(on_disk.size() <= kCountAt || on_disk[kCountAt] == 0)
        << "open for the postings";
    posting_.post_record(*p_, +1, 0);
    operation.commit();
    EXPECT_FALSE(journal_set());
  }
  EXPECT_FALSE(journal_set());
  ASSERT_EQ(balance(1), 50);
  const std::vector<uint8_t> e1 = p_->file->read(1);

  // The entry moves to account 2, which a panel is entering; storing it
  // fails after the account's bytes are written, once the amount was
  // taken off account 1.
  a_->state.working = account(2, 0);
  a_->state.mode = RecordMode::kEntering;
  on_store_new = [&](OpenPanel& holder) -> bool {
    EXPECT_EQ(changes_.append_record(holder), 0);
    error_abort(kErrorWriteFailed);
  };
  p_->state.record = 1;
  p_->state.unedited = e1;
  p_->state.working = entry("E1", 2, 50);
  p_->state.mode = RecordMode::kEditing;
  EXPECT_THROW(changes_.update_record(*p_), ErrorAbort);
  EXPECT_FALSE(changes_.holds_write_lock());
  // The entry and both accounts are back as they were, on the disk.
  EXPECT_FALSE(journal_set());
  EXPECT_EQ(p_->file->count(), 1u);
  EXPECT_EQ(p_->file->read(1), e1);
  ASSERT_EQ(a_->file->count(), 1u);
  EXPECT_EQ(balance(1), 50);
  open_.refresh(*a_);
  a_->indexes->select(1);
  a_->indexes->engine().set_show_stale(true);
  std::vector<uint32_t> entered;
  for (IndexResult r = a_->indexes->first(); r.found; r = a_->indexes->next()) entered.push_back(r.record);
  a_->indexes->engine().set_show_stale(false);
  EXPECT_EQ(entered, std::vector<uint32_t>{1}) << "account 2's entry goes with it";
}

TEST_F(PostingChangesTest, ANewEntryWhosePostingFailsGoesWithIt) {
  // The entry's account is being entered; storing it fails once its
  // bytes are written.
  a_->state.working = account(2, 0);
  a_->state.mode = RecordMode::kEntering;
  on_store_new = [&](OpenPanel& holder) -> bool {
    EXPECT_EQ(changes_.append_record(holder), 0);
    error_abort(kErrorWriteFailed);
  };
  EXPECT_THROW(
      {
        RecordChanges::LockHold lock(changes_);
        RecordChanges::Operation operation(changes_);
        p_->state.working = entry("E1", 2, 50);
        p_->state.mode = RecordMode::kEntering;
        EXPECT_EQ(changes_.append_record(*p_), 0);
        posting_.post_record(*p_, +1, 0);
        operation.commit();
      },
      ErrorAbort);
  EXPECT_FALSE(journal_set()) << "undone on the error's way out";
  EXPECT_EQ(p_->file->count(), 0u);
  EXPECT_EQ(a_->file->count(), 1u);
  EXPECT_EQ(balance(1), 0);
}

}  // namespace
}  // namespace zq
