#include "tools/database_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "calc/keyword_list.h"
#include "records/field_value.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "records/undo_journal.h"
#include "reports/report_store.h"
#include "platform/memory_env.h"
#include "storage/storage.h"
#include "tools/database_builder.h"
#include "console/system_file_source.h"
#include "tools/tool_commands.h"
#include "tools/tools_test_util.h"

namespace zq {
namespace {

class CheckTest : public ::testing::Test {
 protected:
  static constexpr size_t kCustomerRecordBytes = 143;  // the demo's panel 1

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

  // Rewrites panel n's definition after `damage`.
  void damage_definition(int n, const std::function<void(PanelDefinition&)>& damage) {
    QuietNotices notices(env_);
    Storage storage(env_, notices);
    ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32,
                                             kModeSharedReadWrite,
                                             FileTable::Fallback::kNone));
    PanelStore panels(storage);
    PanelDefinition d = panels.existing(n);
    damage(d);
    ObjectStore& store = storage.structure_store();
    const ObjectStore::Replaced r = store.replace_definition(d.bytes(), store.array_get(n, 4));
    store.array_set(r.pointer, n, 4);
    storage.files().flush_all();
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
  journal.write_pending();
  EXPECT_EQ(check(), (std::vector<std::string>{
                         "panel 1: the change of record 1, record 3 was interrupted; the next store "
                         "puts back what it changed",
                         "panel 2: the change of record " + std::to_string(orders + 1) +
                             " was interrupted; the next store puts back what it changed"}));
  journal.clear();
  EXPECT_EQ(check(), std::vector<std::string>{}) << "a journal cut to nothing";
  // One that does not fit the files: the open will not undo it.
  journal.record("/db/SHOP.STR", {1, 2, 0, saved, customer, 0});
  journal.write_pending();
  EXPECT_EQ(check(), (std::vector<std::string>{
                         "undo journal: it does not fit the database (panel 1: record 2 was saved "
                         "with a count before of 0); the next open sets it aside and undoes nothing"}));
}

// A journal that cannot belong to the files beside it (a stale one, or one
// kept beside data files restored from a backup) is named with what does
// not fit; the open will undo nothing of it.
TEST_F(CheckTest, AJournalThatDoesNotFitTheFilesIsReported) {
  const uint16_t length = kCustomerRecordBytes;
  const std::vector<uint8_t> customer(length, ' ');
  struct Case {
    SlotImage slot;
    const char* misfit;  // nothing when the journal fits
  };
  const Case cases[] = {
      {{9, 1, 1, std::nullopt, length, 0}, "panel 9: the database has no such panel"},
      {{1, 2, 6, std::vector<uint8_t>(4, 0), 4, 0},
       "panel 1: the journal's records are 4 bytes long, the data file's 143"},
      {{1, 0, 6, customer, length, 0}, "panel 1: record 0 was saved with a count before of 6"},
      {{1, 900, 6, customer, length, 0},
       "panel 1: record 900 was saved with a count before of 6"},
      {{1, 7, 0xFFFFFFFF, std::nullopt, length, 0},
       "panel 1: record 7 was appended with a count before of 4294967295"},
      {{1, 2, 0, customer, length, 0}, "panel 1: record 2 was saved with a count before of 0"},
      {{1, 6, 5, customer, length, 0}, "panel 1: record 6 was saved with a count before of 5"},
      {{1, 2, 6, customer, length, 0xFFFFFF},  // the data file restored from a backup
       "panel 1: the data file is older than the journal (change counter 5, the journal's "
       "16777215)"},
      {{1, 7, 6, std::nullopt, length, 0}, nullptr},  // an append stopped before the count
      {{1, 2, 6, customer, length, 0}, nullptr},      // a change stopped midway
  };
  for (const Case& c : cases) {
    UndoJournal journal(env_);
    journal.record("/db/SHOP.STR", c.slot);
    journal.write_pending();
    const std::string expected =
        c.misfit ? std::string("undo journal: it does not fit the database (") + c.misfit +
                       "); the next open sets it aside and undoes nothing"
                 : "panel 1: the change of record " + std::to_string(c.slot.record) +
                       " was interrupted; the next store puts back what it changed";
    EXPECT_EQ(check(), std::vector<std::string>{expected}) << (c.misfit ? c.misfit : "fits");
    journal.clear();
  }
}

// The demo's order totals are the sums of their lines' derived amounts
// (quantity times price); a total or a line changed behind the posting
// step's back shows.
TEST_F(CheckTest, APostedTotalThatIsNotTheSumOfItsLinesIsReported) {
  EXPECT_EQ(check(), std::vector<std::string>{}) << "the demo's totals agree";
  {
    QuietNotices notices(env_);
    Storage storage(env_, notices);
    ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32,
                                             kModeSharedReadWrite, FileTable::Fallback::kNone));
    PanelStore panels(storage);
    auto change = [&](int panel, uint32_t n, int field, int64_t value) {
      const PanelDefinition d = panels.existing(panel);
      RecordFile file(storage, d, panels.data_file_path(d));
      std::vector<uint8_t> record = file.read(n);
      set_field_integer(*d.field(field), record, value);
      file.write(n, record);
      file.flush();
    };
    change(3, 1, 4, 10000);  // order 5001's total: 100.00
    change(4, 3, 4, 4);      // order 5002's line: 4 spades instead of 3
  }
  EXPECT_EQ(check(), (std::vector<std::string>{
                         "panel 3 record 1 field 4: holds 100.00, what posts into it sums to 99.50",
                         "panel 3 record 2 field 4: holds 93.00, what posts into it sums to 124.00",
                     }));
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
  (void)storage.structure_store().replace_definition(
      bytes, storage.structure_store().array_get(1, 4));
  storage.files().flush_all();
  const std::vector<std::string> problems = check();
  ASSERT_EQ(problems.size(), 1u) << problems.front();
  EXPECT_EQ(problems[0].rfind("panel 1: field 3: descriptor length", 0), 0u) << problems[0];
}

// What releasing the wrong text leaves behind. Carol's notes are freed as
// if Bob's date (a day number equal to their subblock) had been taken for
// a text pointer; Alice's notes were stored twice over; a text no record
// names stays in the file.
TEST_F(CheckTest, LongTextsNamingNoObjectOrOneTwiceAndTextsNoRecordNamesAreReported) {
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32,
                                           kModeSharedReadWrite,
                                           FileTable::Fallback::kNone));
  ASSERT_TRUE(storage.files().open_by_name(kTextFileNumber, "/db/SHOP.TXX", 32,
                                           kModeSharedReadWrite,
                                           FileTable::Fallback::kNone));
  PanelStore panels(storage);
  const PanelDefinition customers = *panels.definition(1);
  RecordFile file(storage, customers, panels.data_file_path(customers));
  ObjectStore& texts = storage.text_store();
  auto text = [&](const std::string& s) {
    return texts.store(std::vector<uint8_t>(s.begin(), s.end()));
  };
  const uint32_t carols = text("Carol's notes"), alices = text("Alice's notes");
  const uint32_t orphan = text("nobody's notes");
  const FieldEntry notes = *customers.field(8), since = *customers.field(6);
  for (const auto& [n, pointer] : {std::pair{1u, carols}, {2u, alices}, {3u, alices}}) {
    std::vector<uint8_t> record = file.read(n);
    // The demo's own notes go with the pointers they are replaced by.
    if (const int64_t old = field_integer(notes, record); old != 0) {
      texts.free(static_cast<uint32_t>(old));
    }
    set_field_integer(notes, record, pointer);
    if (n == 3) set_field_integer(since, record, carols);
    file.write(n, record);
  }
  storage.files().flush_all();
  const std::string twice =
      "text file: the long text at subblock " + std::to_string(alices) +
      " is named by panel 1 record 2 field 8 and panel 1 record 3 field 8";
  const std::string unnamed = "text file: the object at subblock " +
                              std::to_string(orphan) +
                              " (14 bytes) is named by no record";
  EXPECT_EQ(check(), (std::vector<std::string>{twice, unnamed}))
      << "a date equal to a text's subblock names no text";
  texts.free(carols);
  storage.files().flush_all();
  EXPECT_EQ(check(), (std::vector<std::string>{
                         "panel 1 record 1 field 8: the long text at subblock " +
                             std::to_string(carols) + " is no object of the text file",
                         twice, unnamed}));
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

// A report's saved selection item that cannot be read, or that names a
// field the panel no longer has.
TEST_F(CheckTest, ReportSelectionsAreReadAndFitTheirPanel) {
  const auto with_selection = [&](std::vector<uint8_t> item) {
    QuietNotices notices(env_);
    Storage storage(env_, notices);
    ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32,
                                             kModeSharedReadWrite, FileTable::Fallback::kNone));
    ReportStore reports(storage.structure_store());
    LoadedReport r = reports.load(1);
    r.selection = std::move(item);
    reports.save(1, r);
    storage.files().flush_all();
  };
  // Panel 1, one condition: field 2 equal to "Bob".
  with_selection({0x01, 0x01, 0x00, 0x01, 0x02, 0x01, 0x00, 0x03, 'B', 'o', 'b'});
  EXPECT_EQ(check(), std::vector<std::string>{});
  with_selection({0x01, 0x01, 0x00, 0x01, 0x63, 0x01, 0x00, 0x03, 'B', 'o', 'b'});
  EXPECT_EQ(check(), std::vector<std::string>{
                         "report 1: its record selection no longer fits: field 99 is gone"});
  with_selection({0x01, 0x01, 0x00, 0x01, 0x02, 0x07, 0x00, 0x03, 'B', 'o', 'b'});
  EXPECT_EQ(check(), std::vector<std::string>{"report 1: its record selection cannot be read "
                                              "(byte 6: the selection has test 7, not 1 to 3)"});
}

// What the designers never write: a picture that cannot be used or does not
// suit the field's storage, a field outside its window; and a definition
// that cannot be read at all is reported without stopping the check of the
// other panels.
TEST_F(CheckTest, DamagedDefinitionsAreReportedAndTheOtherPanelsStillChecked) {
  auto set_picture = [](PanelDefinition& d, int field, const std::string& picture) {
    std::vector<uint8_t> data = {static_cast<uint8_t>(picture.size())};
    data.insert(data.end(), picture.begin(), picture.end());
    ASSERT_TRUE(d.set_property(field, kPictureProperty, data));
  };
  damage_definition(1, [](PanelDefinition& d) {
    FieldEntry e = *d.field(3);
    e.length = 0;
    d.put_field(e);
  });
  damage_definition(2, [&](PanelDefinition& d) {
    set_picture(d, 1, "Q8");  // no such picture letter
    set_picture(d, 4, "A7");  // a text on a number
    FieldDescriptor x = *d.descriptor(*d.field(2));
    x.col = 70;  // 40 wide in a window of 77
    d.put_descriptor(*d.field(2), x);
  });
  EXPECT_EQ(
      check(),
      (std::vector<std::string>{
          "panel 1: reading stopped at error 187 (a panel that does not exist or "
          "cannot be used): SHOP.STR panel 1: field 3 is a text of width 0",
          "panel 2: field 1: the picture \"Q8\" cannot be used",
          "panel 2: field 2 at column 70, row 3 (40 by 1) does not fit in the panel "
          "window of 77 by 12",
          "panel 2: field 4: the picture \"A7\" does not suit storage class 12",
          // No readable definition names panel 1's trees.
          "index file: blocks 1..3: neither a tree node nor free",
      }));
}

// A numbered error ends a tool with its number and meaning in words, the
// file and the place, and a failing status, never an abort.
TEST_F(CheckTest, ToolsReportANumberedErrorInWords) {
  damage_definition(
      1, [](PanelDefinition& d) { d.set_u16(PanelDefinition::kRecordLengthAt, 0); });
  for (const char* command : {"dump", "describe"}) {
    std::ostringstream out, err;
    ToolContext context{env_, out, err};
    std::vector<std::string> args = {command, "/db/SHOP.STR"};
    if (args[0] == "dump") args.push_back("1");
    EXPECT_EQ(run_zqtool(context, args), 1) << command;
    EXPECT_EQ(err.str(),
              std::string("zqtool ") + command +
                  ": error 187 (a panel that does not exist or cannot be used): "
                  "SHOP.STR panel 1: record length 0 is below 10\n");
  }
}

}  // namespace
}  // namespace zq
