// The fixtures of the record-change tests: a database in memory, its
// panels changed through RecordChanges, and what the files hold checked
// against a plain list of the records.

#ifndef ZQ_RECORDS_RECORD_CHANGES_TEST_FIXTURE_H_
#define ZQ_RECORDS_RECORD_CHANGES_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "calc/calc_test_util.h"
#include "records/definition_editor.h"
#include "records/field_value.h"
#include "records/posting.h"
#include "records/record_entry.h"
#include "records/record_changes.h"
#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "platform/recording_env.h"
#include "storage/structure_file.h"
#include "testing/counting_env.h"

namespace zq::testing {

// The storage and the record work of one station, over the files of
// `files` (time and variables from `env`), syncing at `level`.
struct RecordWork {
  RecordWork(Env& files, Env& env,
             std::function<void(const std::function<void()>&)> repair = {},
             SyncLevel level = SyncLevel::kStrict)
      : notices(env),
        storage(files, notices, options_at(level)),
        evaluator(conventions, calc_messages, env),
        changes({storage, panels, open, calculations, std::move(repair)}) {}

  static StorageOptions options_at(SyncLevel level) {
    StorageOptions options;
    options.sync = level;
    return options;
  }

  QuietNotices notices;
  Storage storage;
  PanelStore panels{storage};
  NationalSettings national;
  CalcConventions conventions;
  RecordingCalcMessages calc_messages;
  CalcEvaluator evaluator;
  Collation collation{conventions.collating, national.upper_case_table};
  FieldCalculations calculations{storage, panels, evaluator, collation, national};
  bool read_only = false;
  OpenPanels open{storage, panels, collation, read_only};
  RecordChanges changes;
};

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
  explicit RecordChangesTest(SyncLevel level = SyncLevel::kStrict)
      : sync_level_(level) {}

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
    p_->state.mode = RecordMode::kEntering;
    RecordChanges::LockHold lock(changes_);
    return changes_.append_record(*p_);
  }
  // Takes record n into editing as the record screen does.
  void edit(uint32_t n) {
    p_->state.record = n;
    p_->state.working = p_->file->read(n);
    p_->state.unedited = p_->state.working;
    p_->state.mode = RecordMode::kEditing;
  }
  void write_file(const std::string& path, std::span<const uint8_t> bytes) {
    OpenOptions options;
    options.access = Access::kReadWrite;
    options.disposition = Disposition::kCreateAlways;
    auto file = env_.open_file(path, options);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file.value()->write(bytes));
  }
  // What the journal saves of slot n of p before an operation that began
  // with `count_before` records.
  SlotImage saved_slot(uint32_t n, uint32_t count_before) {
    const FileControlBlock& f = storage_.files().at(p_->file->file_number());
    return {p_->state.panel,
            n,
            count_before,
            n <= p_->file->count() ? std::optional(p_->file->read(n)) : std::nullopt,
            f.record_length,
            f.change_counter};
  }
  RecordChanges::Deleted remove(uint32_t n) {
    p_->state.record = n;
    p_->state.working = p_->file->read(n);
    p_->state.mode = RecordMode::kViewing;
    return changes_.delete_record(*p_);
  }

  // The data file holds the model's records in its order, and each index
  // reaches every record once, in the order of its keys, with no entry
  // past the last record.
  void expect_matches(const std::vector<Item>& model, const std::string& when) {
    ASSERT_EQ(p_->file->count(), model.size()) << when;
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(p_->file->read(static_cast<uint32_t>(i + 1)), bytes_of(model[i]))
          << when << ", record " << i + 1;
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
        ASSERT_LE(r.record, model.size())
            << when << ": index " << int{index.number} << " has a stale entry";
        ASSERT_FALSE(seen[r.record]) << when << ": record " << r.record << " twice";
        seen[r.record] = true;
        KeyBuffer key;
        ASSERT_TRUE(indexes.key_of(index.number, p_->file->read(r.record), key));
        if (entries++ > 0) {
          ASSERT_TRUE(std::ranges::lexicographical_compare(previous.view(), key.view()))
              << when;
        }
        previous = key;
      }
      indexes.engine().set_show_stale(false);
      ASSERT_EQ(entries, model.size()) << when << ": index " << int{index.number};
    }
  }

  const SyncLevel sync_level_;
  MemoryEnv env_;
  // The files of the database go through all three: the counter counts
  // the calls the POSIX env would make of the system, the recorder notes
  // what they write and sync, and writes fail where a test plans it.
  CountingEnv counted_{env_};
  RecordingEnv recorder_{counted_};
  FaultEnv faults_{recorder_};
  int repairs_ = 0;
  RecordWork work_{faults_, env_,
                   [this](const std::function<void()>& repair) {
                     ++repairs_;
                     repair();
                   },
                   sync_level_};
  Storage& storage_ = work_.storage;
  PanelStore& panels_ = work_.panels;
  NationalSettings& national_ = work_.national;
  CalcConventions& conventions_ = work_.conventions;
  Collation& collation_ = work_.collation;
  FieldCalculations& calculations_ = work_.calculations;
  OpenPanels& open_ = work_.open;
  RecordChanges& changes_ = work_.changes;
  OpenPanel* p_ = nullptr;
};

// Entries (tag, account, amount) post their amounts into the balances of
// their accounts (account, balance).
class PostingChangesTest : public RecordChangesTest {
 protected:
  explicit PostingChangesTest(SyncLevel level = SyncLevel::kStrict)
      : RecordChangesTest(level) {}

  void SetUp() override {
    open_database();
    accounts_ = create_panel("ACCOUNTS.DAT", {"G9", "G-ZZZZZZ9"}, {{1}});
    entries_ = create_panel("ENTRIES.DAT", {"U6", "G9", "G-ZZZZ9"}, {{1}},
                            [&](PanelDefinition& d) {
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
    a_->state.mode = RecordMode::kViewing;
    panels_.select(entries_);
    p_ = &open_.push(*panels_.definition(entries_), 1);
  }

  // Accounts of these numbers, of balance 0, beside account 1.
  void add_accounts(std::initializer_list<int> numbers) {
    for (const int number : numbers) {
      a_->state.working = account(number, 0);
      a_->state.mode = RecordMode::kEntering;
      RecordChanges::LockHold lock(changes_);
      ASSERT_EQ(changes_.append_record(*a_), 0);
    }
    a_->state.mode = RecordMode::kViewing;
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
  int64_t balance(uint32_t n) {
    return field_integer(*a_->definition.field(2), a_->file->read(n));
  }
  bool journal_set() { return UndoJournal(env_).left_set("DB.STR"); }

  std::function<bool(OpenPanel&)> on_store_new = [](OpenPanel&) { return false; };
  Posting posting_{{storage_,
                    panels_,
                    open_,
                    changes_,
                    calculations_,
                    collation_,
                    {},
                    [this](OpenPanel& p) { return on_store_new(p); }}};
  int accounts_ = 0, entries_ = 0;
  OpenPanel* a_ = nullptr;
};

// Another station on the database RecordChangesTest made: its own storage
// and record work over the same files, with a record entry of its own.
struct OtherStation {
  explicit OtherStation(Env& env) : work(env, env) {
    FileTable& files = work.storage.files();
    files.register_file(kStructureFileNumber, "DB.STR", 32);
    files.register_file(kTextFileNumber, "DB.TXX", 32);
    files.register_file(kIndexFileNumber, "DB.IND", 0);
    opened = files.open(kStructureFileNumber).is_ok() && files.open(kTextFileNumber).is_ok() &&
             files.open(kIndexFileNumber).is_ok();
  }
  RecordWork work;
  bool opened = false;
  Posting posting{{work.storage, work.panels, work.open, work.changes, work.calculations,
                   work.collation, {}, {}}};
  RecordEntry entry{{work.storage.files().env(), work.storage, work.panels, work.open,
                     work.collation, work.calculations, work.changes, posting, {}, {}}};
};

// Names the tests run at each sync level after the level.
inline std::string sync_level_test_name(
    const ::testing::TestParamInfo<SyncLevel>& info) {
  return sync_level_name(info.param);
}

}  // namespace zq::testing

#endif  // ZQ_RECORDS_RECORD_CHANGES_TEST_FIXTURE_H_
