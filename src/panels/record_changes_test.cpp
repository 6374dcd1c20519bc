#include "panels/record_changes.h"

#include <gtest/gtest.h>

#include <random>

#include "calc/calc_test_util.h"
#include "records/definition_editor.h"
#include "records/field_value.h"
#include "panels/posting.h"
#include "platform/control.h"
#include "platform/memory_env.h"
#include "storage/object_store_check.h"
#include "storage/storage_errors.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

struct Item {
  std::string code;
  std::string name;
  int qty = 0;
  bool operator==(const Item&) const = default;
};

// A panel of items (code, name, quantity) with the indexes (code) and
// (name, code), changed through RecordChanges and checked against a plain
// list of the records.
class RecordChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    open_database();
    open_panel({"U6", "A12", "G9999"}, {{1}, {2, 1}});
  }

  // The structure, text and index files of a new database.
  void open_database() {
    FileTable& files = storage_.files();
    files.register_file(kStructureFileNumber, "DB.STR", 32);
    ASSERT_TRUE(files.open(kStructureFileNumber));
    write_new_structure(storage_.structure_store(), NewDatabaseTables{});
    files.register_file(kTextFileNumber, "DB.TXX", 32);
    ASSERT_TRUE(files.open(kTextFileNumber));
    storage_.text_store().initialize();
    ASSERT_TRUE(files.open_by_name(kIndexFileNumber, "DB.IND", 0, kModeSharedReadWrite,
                                   FileTable::Fallback::kNone));
  }

  // A panel of fields with these pictures, one a row, and these indexes.
  void open_panel(const std::vector<std::string>& pictures,
                  const std::vector<std::vector<uint8_t>>& indexes) {
    const int n = create_panel("ITEMS.DAT", pictures, indexes);
    panels_.select(n);
    p_ = &open_.push(*panels_.definition(n), 1);
  }
  // A new panel of these fields and indexes; `more` adds to it.
  int create_panel(const std::string& file, const std::vector<std::string>& pictures,
                   const std::vector<std::vector<uint8_t>>& indexes,
                   const std::function<void(PanelDefinition&)>& more = {}) {
    const int n = panels_.create(file);
    PanelDefinition d = *panels_.definition(n);
    for (size_t i = 0; i < pictures.size(); ++i) {
      add_field_from_picture(d, pictures[i], 0, static_cast<int>(i), false, national_);
    }
    for (const std::vector<uint8_t>& keys : indexes) add_index(d, keys);
    IndexEngine engine(storage_.cache(), storage_.files());
    for (PanelIndex index : d.indexes()) {
      index.root = engine.create_tree();
      index.flags |= PanelIndex::kMaintained;
      d.put_index(index);
    }
    if (more) more(d);
    d.set_flags(d.flags() | PanelDefinition::kLaidOut);
    panels_.save(d);
    return n;
  }

  std::vector<uint8_t> bytes_of(const Item& item) {
    std::vector<uint8_t> r = empty_record(p_->definition);
    set_field_text(*p_->definition.field(1), r, item.code);
    set_field_text(*p_->definition.field(2), r, item.name);
    set_field_integer(*p_->definition.field(3), r, item.qty);
    return r;
  }

  int append(const Item& item) {
    p_->state.working = bytes_of(item);
    p_->state.mode = 2;
    RecordChanges::LockHold lock(changes_);
    return changes_.append_record(*p_);
  }
  // Takes record n into editing as the record screen does.
  void edit(uint32_t n) {
    p_->state.record = n;
    p_->state.working = p_->file->read(n);
    p_->state.unedited = p_->state.working;
    p_->state.mode = 1;
  }
  RecordChanges::Deleted remove(uint32_t n) {
    p_->state.record = n;
    p_->state.working = p_->file->read(n);
    p_->state.mode = 0;
    return changes_.delete_record(*p_);
  }

  // The data file holds the model's records in its order, and each index
  // reaches every record once, in the order of its keys, with no entry
  // past the last record.
  void expect_matches(const std::vector<Item>& model, const std::string& when) {
    ASSERT_EQ(p_->file->count(), model.size()) << when;
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(p_->file->read(static_cast<uint32_t>(i + 1)), bytes_of(model[i])) << when << ", record " << i + 1;
    }
    open_.refresh(*p_);
    for (const PanelIndex& index : p_->definition.indexes()) {
      PanelIndexes& indexes = *p_->indexes;
      ASSERT_TRUE(indexes.select(index.number));
      indexes.engine().set_show_stale(true);
      std::vector<bool> seen(model.size() + 1, false);
      KeyBuffer previous;
      size_t entries = 0;
      for (IndexResult r = indexes.first(); r.found; r = indexes.next()) {
        ASSERT_GE(r.record, 1u) << when;
        ASSERT_LE(r.record, model.size()) << when << ": index " << int{index.number} << " has a stale entry";
        ASSERT_FALSE(seen[r.record]) << when << ": record " << r.record << " twice";
        seen[r.record] = true;
        KeyBuffer key;
        ASSERT_TRUE(indexes.key_of(index.number, p_->file->read(r.record), key));
        if (entries++ > 0) {
          ASSERT_TRUE(std::ranges::lexicographical_compare(previous.view(), key.view())) << when;
        }
        previous = key;
      }
      indexes.engine().set_show_stale(false);
      ASSERT_EQ(entries, model.size()) << when << ": index " << int{index.number};
    }
  }

  MemoryEnv env_;
  QuietNotices notices_{env_};
  Storage storage_{env_, notices_};
  PanelStore panels_{storage_};
  NationalSettings national_;
  CalcConventions conventions_;
  testing::RecordingCalcMessages calc_messages_;
  CalcEvaluator evaluator_{conventions_, calc_messages_, env_};
  Collation collation_{conventions_.collating, national_.upper_case_table};
  FieldCalculations calculations_{storage_, panels_, evaluator_, collation_, national_};
  bool read_only_ = false;
  OpenPanels open_{storage_, panels_, collation_, read_only_};
  int repairs_ = 0;
  RecordChanges changes_{{storage_, panels_, open_, calculations_,
                          [this](const std::function<void()>& repair) {
                            ++repairs_;
                            repair();
                          }}};
  OpenPanel* p_ = nullptr;
};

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
      EXPECT_EQ(p_->state.mode, 0);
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
  for (uint32_t n : k.saved) {
    journal.record("DB.STR", {p_->state.panel, n, 3,
                              n <= 3 ? std::optional(p_->file->read(n)) : std::nullopt});
  }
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
    p_->state.mode = 2;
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
    p_->state.mode = 2;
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

// Entries (tag, account, amount) post their amounts into the balances of
// their accounts (account, balance).
class PostingChangesTest : public RecordChangesTest {
 protected:
  void SetUp() override {
    open_database();
    accounts_ = create_panel("ACCOUNTS.DAT", {"G9", "G-ZZZZZZ9"}, {{1}});
    entries_ = create_panel("ENTRIES.DAT", {"U6", "G9", "G-ZZZZ9"}, {{1}}, [&](PanelDefinition& d) {
      LinkDefinition link;
      link.target_panel = static_cast<uint8_t>(accounts_);
      link.index = 1;
      link.key_fields = {2};
      set_link(d, 2, link);
      add_posting_target(d, 3, 0, 2, 2);
    });
    changes_.set_posting(&posting_);
    panels_.select(accounts_);
    a_ = &open_.push(*panels_.definition(accounts_), 1);
    a_->state.working = account(1, 0);
    {
      RecordChanges::LockHold lock(changes_);
      ASSERT_EQ(changes_.append_record(*a_), 0);
    }
    a_->state.mode = 0;
    panels_.select(entries_);
    p_ = &open_.push(*panels_.definition(entries_), 1);
  }

  std::vector<uint8_t> account(int number, int balance) {
    std::vector<uint8_t> r = empty_record(a_->definition);
    set_field_integer(*a_->definition.field(1), r, number);
    set_field_integer(*a_->definition.field(2), r, balance);
    return r;
  }
  std::vector<uint8_t> entry(const std::string& tag, int account, int amount) {
    std::vector<uint8_t> r = empty_record(p_->definition);
    set_field_text(*p_->definition.field(1), r, tag);
    set_field_integer(*p_->definition.field(2), r, account);
    set_field_integer(*p_->definition.field(3), r, amount);
    return r;
  }
  int64_t balance(uint32_t n) { return field_integer(*a_->definition.field(2), a_->file->read(n)); }
  bool journal_set() { return UndoJournal(env_).left_set("DB.STR"); }

  std::function<bool(OpenPanel&)> on_store_new = [](OpenPanel&) { return false; };
  Posting posting_{{storage_, panels_, open_, changes_, calculations_, collation_, {},
                    [this](OpenPanel& p) { return on_store_new(p); }}};
  int accounts_ = 0, entries_ = 0;
  OpenPanel* a_ = nullptr;
};

TEST_F(PostingChangesTest, AStopAmidThePostingsIsUndoneWhole) {
  // A new entry and its posting, as record entry stores them: one
  // operation.
  {
    RecordChanges::LockHold lock(changes_);
    RecordChanges::Operation operation(changes_);
    p_->state.working = entry("E1", 1, 50);
    p_->state.mode = 2;
    ASSERT_EQ(changes_.append_record(*p_), 0);
    EXPECT_TRUE(journal_set()) << "open for the postings";
    posting_.post_record(*p_, +1, 0);
    operation.commit();
    EXPECT_FALSE(journal_set());
  }
  EXPECT_FALSE(journal_set());
  ASSERT_EQ(balance(1), 50);
  const std::vector<uint8_t> e1 = p_->file->read(1);

  // The entry moves to account 2, which a panel is entering; storing it
  // stops after the account's bytes are written, once the amount was
  // taken off account 1.
  a_->state.working = account(2, 0);
  a_->state.mode = 2;
  on_store_new = [&](OpenPanel& holder) -> bool {
    EXPECT_EQ(changes_.append_record(holder), 0);
    error_abort(kErrorWriteFailed);
  };
  p_->state.record = 1;
  p_->state.unedited = e1;
  p_->state.working = entry("E1", 2, 50);
  p_->state.mode = 1;
  EXPECT_THROW(changes_.update_record(*p_), ErrorAbort);
  EXPECT_FALSE(changes_.holds_write_lock());
  ASSERT_EQ(a_->file->count(), 2u);
  EXPECT_EQ(balance(1), 0) << "the first linked record was posted";
  EXPECT_EQ(balance(2), 50);
  EXPECT_EQ(p_->file->read(1), entry("E1", 2, 50));
  EXPECT_TRUE(journal_set());

  // The next lock puts the entry and both accounts back as they were.
  {
    RecordChanges::LockHold lock(changes_);
    ASSERT_TRUE(lock.held());
  }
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

TEST_F(PostingChangesTest, ANewEntryWhosePostingStopsGoesWithIt) {
  // The entry's account is being entered; storing it stops once its
  // bytes are written.
  a_->state.working = account(2, 0);
  a_->state.mode = 2;
  on_store_new = [&](OpenPanel& holder) -> bool {
    EXPECT_EQ(changes_.append_record(holder), 0);
    error_abort(kErrorWriteFailed);
  };
  EXPECT_THROW(
      {
        RecordChanges::LockHold lock(changes_);
        RecordChanges::Operation operation(changes_);
        p_->state.working = entry("E1", 2, 50);
        p_->state.mode = 2;
        EXPECT_EQ(changes_.append_record(*p_), 0);
        posting_.post_record(*p_, +1, 0);
        operation.commit();
      },
      ErrorAbort);
  EXPECT_EQ(p_->file->count(), 1u);
  EXPECT_EQ(a_->file->count(), 2u);
  EXPECT_TRUE(journal_set()) << "an error on its way out commits nothing";
  {
    RecordChanges::LockHold lock(changes_);
    ASSERT_TRUE(lock.held());
  }
  EXPECT_FALSE(journal_set());
  EXPECT_EQ(p_->file->count(), 0u);
  EXPECT_EQ(a_->file->count(), 1u);
  EXPECT_EQ(balance(1), 0);
}

}  // namespace
}  // namespace zq
