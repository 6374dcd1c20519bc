#include "tools/database_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "calc/keyword_list.h"
#include "panels/field_value.h"
#include "panels/panel_store.h"
#include "panels/record_file.h"
#include "panels/record_keys.h"
#include "panels/undo_journal.h"
#include "platform/memory_env.h"
#include "storage/storage.h"
#include "tools/database_builder.h"
#include "tools/system_file_source.h"
#include "tools/tools_test_util.h"

namespace zq {
namespace {

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string schema = testing::demo_schema_source();
    ASSERT_TRUE(env_.create_directory("/db"));
    const DatabaseDefaults d = testing::test_defaults(env_);
    collating_ = d.tables.collating;
    upper_ = d.tables.upper_case;
    create_database(env_, parse_schema(schema), "/db/SHOP.STR", d);
    // Three customers, stored with their keys.
    QuietNotices notices(env_);
    Storage storage(env_, notices);
    ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32,
                                             kModeSharedReadWrite, FileTable::Fallback::kNone));
    ASSERT_TRUE(storage.files().open_by_name(kIndexFileNumber, "/db/SHOP.IND", 0, kModeSharedReadWrite,
                                             FileTable::Fallback::kNone));
    PanelStore panels(storage);
    PanelDefinition customers = *panels.definition(1);
    RecordFile file(storage, customers, panels.data_file_path(customers));
    PanelIndexes indexes(storage, panels, collation_);
    indexes.use(customers, file);
    for (const char* name : {"Carol", "Alice", "Bob"}) {
      std::vector<uint8_t> record = empty_record(customers);
      set_field_integer(*customers.field(1), record, file.count() + 1001);
      set_field_text(*customers.field(2), record, name);
      set_field_text(*customers.field(4), record, "Town");
      const uint32_t n = file.append(record);
      ASSERT_TRUE(indexes.insert_record(record, n));
    }
    storage.files().flush_all();
  }

  std::vector<std::string> check() { return check_database(env_, "/db/SHOP.STR"); }

  void patch(const std::string& path, size_t at, std::span<const uint8_t> bytes) {
    auto f = env_.open_file(path, {Access::kReadWrite, Sharing::kDenyNone, Disposition::kOpenExisting, false});
    ASSERT_TRUE(f);
    ASSERT_TRUE((*f)->write_at(at, bytes));
  }

  MemoryEnv env_;
  CharacterTable collating_ = identity_table();
  CharacterTable upper_ = identity_table();
  Collation collation_{collating_, upper_};
};

TEST_F(CheckTest, ASoundDatabaseHasNoProblems) {
  EXPECT_EQ(check(), std::vector<std::string>{});
}

TEST_F(CheckTest, AJournalLeftSetIsReportedWithItsRecords) {
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32, kModeSharedRead,
                                           FileTable::Fallback::kNone));
  PanelStore panels(storage);
  const uint16_t customer = static_cast<uint16_t>(panels.definition(1)->record_length());
  const uint16_t order = static_cast<uint16_t>(panels.definition(2)->record_length());
  auto count_of = [&](int panel) {
    const PanelDefinition d = *panels.definition(panel);
    return RecordFile(storage, d, panels.data_file_path(d), kModeSharedRead).count();
  };
  const uint32_t customers = count_of(1), orders = count_of(2);
  const std::vector<uint8_t> saved(customer, 0);
  UndoJournal journal(env_);
  journal.record("/db/SHOP.STR", {1, 3, customers, saved, customer, 0});
  journal.record("/db/SHOP.STR", {1, 1, customers, saved, customer, 0});
  journal.record("/db/SHOP.STR", {2, orders + 1, orders, std::nullopt, order, 0});
  EXPECT_EQ(check(), (std::vector<std::string>{
                         "panel 1: the change of record 1, record 3 was interrupted; the next store "
                         "puts back what it changed",
                         "panel 2: the change of record " + std::to_string(orders + 1) +
                             " was interrupted; the next store puts back what it changed"}));
  journal.clear();
  EXPECT_EQ(check(), std::vector<std::string>{}) << "a journal cut to nothing";
  // One that does not fit the files: the open will not undo it.
  journal.record("/db/SHOP.STR", {1, 2, 0, saved, customer, 0});
  EXPECT_EQ(check(), (std::vector<std::string>{
                         "undo journal: it does not fit the database (panel 1: record 2 was saved "
                         "with a count before of 0); the next open sets it aside and undoes nothing"}));
}

TEST_F(CheckTest, AWrongDescriptorLengthIsReportedWithItsField) {
  // The definition of panel 1 lies in the structure file; find field 3's
  // descriptor length byte through a fresh read and change it.
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32,
                                           kModeSharedReadWrite, FileTable::Fallback::kNone));
  PanelStore panels(storage);
  PanelDefinition d = *panels.definition(1);
  std::vector<uint8_t> bytes(d.bytes().begin(), d.bytes().end());
  bytes[d.u16(PanelDefinition::kDescriptorAreaAt) + d.field(3)->descriptor_offset] += 2;
  storage.structure_store().write(bytes, storage.structure_store().array_get(1, 4));
  storage.files().flush_all();
  const std::vector<std::string> problems = check();
  ASSERT_EQ(problems.size(), 1u) << problems.front();
  EXPECT_EQ(problems[0].rfind("panel 1: field 3: descriptor length", 0), 0u) << problems[0];
}

TEST_F(CheckTest, AnEntryPointingToTheWrongRecordIsReported) {
  // Records 1 and 2 change places in the data file; the index entries stay.
  std::vector<uint8_t> data = env_.contents("/db/CUSTOMER.DAT");
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32, kModeSharedRead,
                                           FileTable::Fallback::kNone));
  PanelStore panels(storage);
  const size_t length = static_cast<size_t>(panels.definition(1)->record_length());
  std::vector<uint8_t> first(data.begin() + 32, data.begin() + 32 + static_cast<long>(length));
  std::vector<uint8_t> second(data.begin() + 32 + static_cast<long>(length),
                              data.begin() + 32 + 2 * static_cast<long>(length));
  patch("/db/CUSTOMER.DAT", 32, second);
  patch("/db/CUSTOMER.DAT", 32 + length, first);
  const std::vector<std::string> problems = check();
  ASSERT_FALSE(problems.empty());
  for (const std::string& p : problems) {
    EXPECT_TRUE(p.rfind("panel 1 index", 0) == 0) << p;
  }
  EXPECT_NE(std::find(problems.begin(), problems.end(),
                      "panel 1 index 1: record 1 is entered under another key"),
            problems.end());
}

TEST_F(CheckTest, ABrokenFreeChainIsReported) {
  // A free block, then a chain head that points into the root table.
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  ASSERT_TRUE(storage.files().open_by_name(kTextFileNumber, "/db/SHOP.TXX", 32, kModeSharedReadWrite,
                                           FileTable::Fallback::kNone));
  const std::vector<uint8_t> text(40, 'x');
  const uint32_t a = storage.text_store().store(text);
  storage.text_store().store(text);
  storage.text_store().free(a);
  storage.files().flush_all();
  const uint8_t bad_head[] = {1, 0, 0};  // chain 2's head: subblock 1
  patch("/db/SHOP.TXX", 32 + 3 * 1, bad_head);
  const std::vector<std::string> problems = check();
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].rfind("text file: ", 0), 0u) << problems[0];
}

}  // namespace
}  // namespace zq
