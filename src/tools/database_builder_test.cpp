/*
 * Builds databases from schema text inside an in-memory environment and checks what was written:
 * files, definitions, records, keys, counters and error messages. The tests go through the
 * fixture, where create parses the text and writes the database, and reason_of does the same but
 * turns a schema error into one comparable string. Results are read back in three ways:
 * describe_database gives the definitions as a schema again, check_database lists problems, and a
 * Storage opened on the written files gives panels and records directly. A direct read opens the
 * structure file under its file number before it asks a PanelStore for a panel, and the index file
 * as well before it walks an index.
 */
#include "tools/database_builder.h"
#include "calc/keyword_list.h"
#include "console/system_file_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "records/field_value.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "tools/database_check.h"
#include "tools/tools_test_util.h"
#include "platform/memory_env.h"
#include "storage/storage.h"
#include "values/calendar.h"

namespace zq {
namespace {

using testing::demo_schema_source;
using testing::test_defaults;


// The fixture gives each test its own environment, since GoogleTest constructs a new object per
// test. Within one test the environment is shared by all calls, so files left by one create are
// seen by the next.
class BuilderTest : public ::testing::Test {
 protected:
  // Lets a SchemaError pass through to the caller. The path is fixed, so a test that needs a
  // second database calls create_database itself with another directory.
  void create(const std::string& schema) {
    create_database(env_, parse_schema(schema), "/db/SHOP.STR", test_defaults(env_));
  }
  // Gives "LINE: REASON" when the schema is refused and "accepted" when it is not, so an expected
  // refusal that does not happen shows up as a readable mismatch. Only SchemaError is caught; an
  // exception of another type fails the test.
  std::string reason_of(const std::string& schema) {
    try {
      create(schema);
    } catch (const SchemaError& e) {
      return std::to_string(e.line()) + ": " + e.reason();
    }
    return "accepted";
  }
  MemoryEnv env_;
  // The directory is made before each test body, and the ASSERT stops a test whose directory could
  // not be made.
  void SetUp() override { ASSERT_TRUE(env_.create_directory("/db")); }
};

TEST_F(BuilderTest, DemoRoundTrip) {
  // The definitions make the round trip, the demo's menus with them; the
  // records do not (describe writes no records), nor do the counters they
  // move.
  Schema without_records =
      parse_schema(demo_schema_source() + "\n" + testing::source_file("demo/menus.schema"));
  for (SchemaPanel& p : without_records.panels) p.records.clear();
  const std::string schema = print_schema(without_records);
  // Guards the comparison below: if the menus had been lost in parsing, both sides would lack them
  // and the round trip would still agree.
  ASSERT_EQ(without_records.menus.size(), 2u);
  create(schema);
  const std::string described = print_schema(describe_database(env_, "/db/SHOP.STR"));
  // The expected side is parsed and printed as well, so both sides have the printer's spelling and
  // only differences in content can fail.
  EXPECT_EQ(described, print_schema(parse_schema(schema)));
  // Described again from a database made from the description: the same.
  ASSERT_TRUE(env_.create_directory("/db2"));
  create_database(env_, parse_schema(described), "/db2/SHOP.STR", test_defaults(env_));
  EXPECT_EQ(print_schema(describe_database(env_, "/db2/SHOP.STR")), described);
  for (const char* f : {"/db/SHOP.TXX", "/db/SHOP.IND", "/db/CUSTOMER.DAT", "/db/LINES.DAT"}) {
    EXPECT_TRUE(env_.file_exists(f)) << f;
  }
}

TEST_F(BuilderTest, AReportsSelectionIsStoredAndDescribed) {
  const std::string schema =
      "panel 1 A.DAT\n"
      "field 1 A10 at 0 0\n"
      "field 2 G-ZZ9.99 at 0 1\n"
      "report 1 \"R\" selection outside\n"
      "where 1 \"*mi\"\n"
      "where 2 \"1.5..20\"\n";
  create(schema);
  const std::string described = print_schema(describe_database(env_, "/db/SHOP.STR"));
  // The condition comes back in the form of the field's picture, not as it was typed: with two
  // decimals in ZZ9.99, "1.5..20" is described as "1.50..20.00". The text condition "*mi" comes
  // back unchanged.
  EXPECT_NE(described.find("report 1 \"R\" selection outside\nwhere 1 \"*mi\"\n"
                           "where 2 \"1.50..20.00\"\n"),
            std::string::npos)
      << described;
  ASSERT_TRUE(env_.create_directory("/db2"));
  create_database(env_, parse_schema(described), "/db2/SHOP.STR", test_defaults(env_));
  // The first description may differ in spelling from the source, but describing a database made
  // from it must change nothing more.
  EXPECT_EQ(print_schema(describe_database(env_, "/db2/SHOP.STR")), described);
}

TEST_F(BuilderTest, AReportBodysAttributesAndSystemValuesAreDescribed) {
  // Stored in the editor's form and described as written.
  const std::string body =
      "{report-header}{b}B{/b}{u}U{/u} {date D99/99/9999} {time TZ9:99} {page GZZZZZ9}\n"
      "{record}{count G9} {1 A10}";
  create("panel 1 A.DAT\nfield 1 A10 at 0 0\nreport 1 \"R\"\nbody\n" + body + "\nend\n");
  const std::string described = print_schema(describe_database(env_, "/db/SHOP.STR"));
  // The search takes in the "body" and "end" lines, so text added before or after the body would
  // fail it too.
  EXPECT_NE(described.find("body\n" + body + "\nend\n"), std::string::npos) << described;
}

TEST_F(BuilderTest, DefinitionsHoldWhatTheSchemaSays) {
  create(demo_schema_source());
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32, kModeSharedRead,
                                           FileTable::Fallback::kNone));
  PanelStore panels(storage);
  EXPECT_EQ(panels.numbers(), (std::vector<int>{1, 2, 3, 4}));
  PanelDefinition customers = *panels.definition(1);
  EXPECT_TRUE(customers.problems().empty());
  const FieldEntry name = *customers.field(2);
  // The descriptor is looked up through the field entry: the entry tells what the field is, the
  // descriptor where it stands in the window.
  EXPECT_EQ(customers.descriptor(name)->col, 11);
  EXPECT_EQ(customers.descriptor(name)->row, 3);
  EXPECT_TRUE(name.is_required());
  EXPECT_EQ(customers.field(9)->kind(), kLinkMarker);
  EXPECT_EQ(customers.link(*customers.field(9))->target_panel, 3);
  PanelDefinition orders = *panels.definition(3);
  EXPECT_EQ(orders.field(2)->kind(), kLinkedField) << "a plain field with a link is linked";
  EXPECT_TRUE(customers.field(1)->is_auto_numbered());
  // The condition of index 3 is held as a list of field numbers, here the single field 4.
  EXPECT_EQ(customers.index(3)->condition_fields, std::vector<uint8_t>{4});
  // Data files carry their record length.
  ASSERT_TRUE(storage.files().open_by_name(data_file_number(1), "/db/CUSTOMER.DAT", 0,
                                           kModeSharedRead, FileTable::Fallback::kNone));
  std::vector<uint8_t> head = env_.contents("/db/CUSTOMER.DAT");
  // The record length is a 16-bit value at byte 26 of the data file's header. It must equal the
  // definition's own length.
  EXPECT_EQ(get_u16(&head[26]), customers.record_length());
}

// The years of the dates stored in the database /db/SHOP.STR.
struct StoredYears {
  // Only stores the references and sets up the storage; nothing is opened until open() is called.
  explicit StoredYears(Env& env) : notices(env), storage(env, notices) {}
  bool open() {
    return static_cast<bool>(storage.files().open_by_name(
        kStructureFileNumber, "/db/SHOP.STR", 32, kModeSharedRead, FileTable::Fallback::kNone));
  }
  // The year of date field `field` of record `record` of panel `panel`.
  int of(int panel, uint32_t record, int field) {
    // Needs a successful open() first, and a panel and field that exist, because both lookups are
    // dereferenced unchecked. The data file is opened anew for each call.
    const PanelDefinition d = *panels.definition(panel);
    RecordFile file(storage, d, panels.data_file_path(d));
    // A date field holds a day number. It is read as a wide integer and narrowed to 16 bits for
    // the conversion, which gives back the full year whatever the picture shows.
    const int64_t day = field_integer(*d.field(field), file.read(record));
    return day_number_to_date(static_cast<uint16_t>(day)).year;
  }
  // The declaration order matters: members are constructed in this order, storage takes a
  // reference to notices, and panels takes one to storage.
  QuietNotices notices;
  Storage storage;
  PanelStore panels{storage};
};

TEST_F(BuilderTest, TwoDigitYearsFollowTheFieldsYearWindow) {
  // Field 1 names its window; field 2 takes the default, which in 2026
  // puts two-digit years within fifty years of today (window 76).
  env_.set_local_time({2026, 12, 25});
  // A two-digit year below the window falls in 20yy, one equal to it or above in 19yy. With window
  // 30, 29 gives 2029 and 30 gives 1930; with window 76, 25 gives 2025 and 76 gives 1976. The two
  // records put field 1 on either side of its limit.
  create("panel 1 A.DAT\nfield 1 DMDYZ9/99/99 at 0 0 year-window 30\n"
         "field 2 DMDYZ9/99/99 at 0 1\nfield 3 DMDYZ9/99/99 at 0 2 year-window 0\n"
         "record 1 \"7/4/29\" 2 \"7/4/25\" 3 \"7/4/25\"\n"
         "record 1 \"7/4/30\" 2 \"7/4/76\" 3 \"7/4/2025\"\n");
  {
    // The inner scope destroys this reader's storage before describe_database opens the same
    // database.
    StoredYears years(env_);
    ASSERT_TRUE(years.open());
    const PanelDefinition d = *years.panels.definition(1);
    // The windows are read from the stored definition, so the default of field 2 is seen to be
    // written out as a number.
    EXPECT_EQ(field_year_window(d, *d.field(1)), 30);
    EXPECT_EQ(field_year_window(d, *d.field(2)), 76);
    EXPECT_EQ(years.of(1, 1, 1), 2029);
    EXPECT_EQ(years.of(1, 2, 1), 1930);
    EXPECT_EQ(years.of(1, 1, 2), 2025);
    EXPECT_EQ(years.of(1, 2, 2), 1976);
    EXPECT_EQ(years.of(1, 1, 3), 1925) << "window 0: every two-digit year is 19yy";
    EXPECT_EQ(years.of(1, 2, 3), 2025) << "a full year is taken as it is";
  }
  // describe names every field's window, so that the round trip keeps it.
  const std::string described = print_schema(describe_database(env_, "/db/SHOP.STR"));
  // The option is printed between the picture and the place, although the schema above gives it
  // after the place; the parser takes either order.
  EXPECT_NE(described.find("DMDYZ9/99/99 year-window 30 at 0 0"), std::string::npos) << described;
  EXPECT_NE(described.find("DMDYZ9/99/99 year-window 76 at 0 1"), std::string::npos) << described;
}

TEST_F(BuilderTest, TheDemosTwoDigitYearsAreInThisCentury) {
  create(demo_schema_source());
  StoredYears years(env_);
  ASSERT_TRUE(years.open());
  EXPECT_EQ(years.of(1, 1, 6), 2019) << "a customer since 03/14/19";
  EXPECT_EQ(years.of(3, 1, 3), 2026) << "the order of 11/02/26, in the year of a new order's TODAY";
}

TEST_F(BuilderTest, BadSchemasNameTheLineAndWriteNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"panel 1 A.DAT\nfield 1 X99 at 0 0\n", "2: \"X99\" is no usable picture"},
      {"panel 1 A.DAT\ntext\n{2}\nend\nfield 1 A5 at 0 0\n", "3: {2} names no field of the panel"},
      {"panel 1 A.DAT\nfield 1 A5\n", "2: field 1 has no place: put {1} in the text or give \"at COLUMN ROW\""},
      {"panel 1 A.DAT\nwindow 0 0 10 3\nfield 1 A20 at 0 0\n", "3: the picture does not fit in the window there"},
      {"panel 1 A.DAT\nwindow 0 0 10 3\ntext\nabcdefghijk\nend\n", "4: the line is 11 columns wide, the window 10"},
      {"panel 1 A.DAT\nfield 1 A5 at 0 0\nindex 1 keys 2\n", "3: key field 2 does not exist"},
      {"panel 1 A.DAT\nfield 1 A5 at 0 0\nlink 1 panel 7\n", "3: panel 7 does not exist"},
      {"panel 1 A.DAT\nfield 1 A5 at 0 0\nfield 1 A5 at 0 1\n", "3: field 1 is defined twice"},
      {"field 1 A5\n", "1: \"field\" before the first panel"},
      {"panel 1 A.DAT\nfield 1 A5 at 0 0 bogus\n", "2: unknown field option \"bogus\""},
      {"panel 1 A.DAT\npanel 2 a.dat\n", "2: two panels use the data file a.dat"},
      {"panel 1 A.DAT\ntext\nno end\n", "2: the text has no \"end\" line"},
      {"login 2\npanel 1 A.DAT\n", "1: the log-in panel 2 is not defined"},
      {"panel 1 A.DAT\nfield 1 A5 at 0 0\nrecord 2 \"x\"\n", "3: field 2 does not exist"},
      {"panel 1 A.DAT\nfield 1 A2 at 0 0\nrecord 1 \"abc\"\n", "3: \"abc\" is no value of field 1"},
      {"panel 1 A.DAT\nfield 1 G99 at 0 0\nfield 2 G99 derived at 0 1\nrecord 2 \"1\"\n",
       "4: field 2 is not stored"},
      {"panel 1 A.DAT\nfield 1 A5 at 0 0\nindex 1 keys 1\nrecord 1 \"a\"\nrecord 1 \"A\"\n",
       "5: another record has the same key in index 1"},
      {"panel 1 A.DAT\nfield 1 G99 at 0 0 year-window 30\n", "2: only date fields have a year window"},
      {"panel 1 A.DAT\nfield 1 DMDYZ9/99/99 at 0 0 year-window 100\n",
       "2: year window \"100\" is not a number from 0 to 99"},
      {"panel 1 A.DAT\nreport 2 \"R\"\n", "2: the report's panel 2 is not defined"},
      {"panel 1 A.DAT\nreport 1 \"R\" kind 3 printer 1\n",
       "2: an export (kind 3 and up) goes to a file only"},
      {"panel 1 A.DAT\nreport 1 \"R\" order 3\n", "2: the panel has no index 3"},
      {"panel 1 A.DAT\nreport 1 \"R\" colour 3\n", "2: unknown report option \"colour\""},
      {"panel 1 A.DAT\nreport 1 \"R\" fields list fields stored\n",
       "2: fields list or stored, not both"},
      {"panel 1 A.DAT\nreport 1 \"R\"\nbody\n{record}{1 X9}\nend\n",
       "4: the picture \"X9\" cannot be used"},
      {"panel 1 A.DAT\nreport 1 \"R\"\nbody\n{1 A5 total}\nend\n", "4: unknown total \"total\""},
      {"panel 1 A.DAT\nbody\nend\n", "2: \"body\" before the first report"},
      {"panel 1 A.DAT\nreport 1 \"R\"\nbody\nno end\n", "3: the body has no \"end\" line"},
      {"panel 1 A.DAT\nwhere 1 \"a\"\n", "2: \"where\" before the first report"},
      {"panel 1 A.DAT\nfield 1 G99 at 0 0\nreport 1 \"R\"\nwhere 2 \"1\"\n",
       "4: field 2 cannot take a condition"},
      {"panel 1 A.DAT\nfield 1 G99 at 0 0\nreport 1 \"R\"\nwhere 1 \"*1\"\n",
       "4: \"*1\" is no condition of the field"},
      {"panel 1 A.DAT\nfield 1 G99 at 0 0\nreport 1 \"R\"\nwhere 1\n",
       "4: where FIELD \"CONDITION\""},
  };
  // Kept out of the table because its schema is built at run time, while the table holds plain
  // character pointers. The description has 250 characters, which fit by themselves; the columns
  // stored with it push the total over 255 bytes.
  EXPECT_EQ(reason_of("panel 1 A.DAT\nfield 1 A5 at 0 0 description \"" + std::string(250, 'x') +
                      "\"\n"),
            "2: field 1: its description, columns and calculations take more than 255 bytes");
  EXPECT_FALSE(env_.file_exists("/db/SHOP.STR"));
  // All cases run in the same environment, so a file left by a refused schema would also be found
  // by the cases after it.
  for (const auto& [schema, reason] : cases) {
    EXPECT_EQ(reason_of(schema), reason) << schema;
    EXPECT_FALSE(env_.file_exists("/db/SHOP.STR")) << schema;
    EXPECT_FALSE(env_.file_exists("/db/A.DAT")) << schema;
  }
}

TEST_F(BuilderTest, DataFilesLieInsideTheDatabasesDirectory) {
  // One name for each way out of the directory: a parent step with either slash, an absolute path,
  // and a drive letter.
  for (const char* name :
       {"../OUT.DAT", "..\\OUT.DAT", "/tmp/OUT.DAT", "C:\\OUT.DAT"}) {
    // The message quotes the name as the schema spelled it, so backslashes are expected unchanged.
    EXPECT_EQ(reason_of(std::string("panel 1 ") + name + "\nfield 1 A5 at 0 0\n"),
              std::string("1: the data file ") + name +
                  " must lie inside the database's directory");
    EXPECT_FALSE(env_.file_exists("/OUT.DAT")) << name;
    EXPECT_FALSE(env_.file_exists("/db/SHOP.STR")) << name;
  }
  // A backslash is a directory step, as the program reads the name; two
  // spellings of one file are one file.
  EXPECT_EQ(reason_of("panel 1 DATA\\A.DAT\npanel 2 data/a.dat\n"),
            "2: two panels use the data file data/a.dat");
  // The subdirectory is made by hand, so the test does not depend on create making one.
  ASSERT_TRUE(env_.create_directory("/db/DATA"));
  create("panel 1 DATA\\A.DAT\nfield 1 A5 at 0 0\nrecord 1 \"abc\"\n");
  EXPECT_TRUE(env_.file_exists("/db/DATA/A.DAT"));
  EXPECT_EQ(check_database(env_, "/db/SHOP.STR"), std::vector<std::string>{})
      << "the program's reading finds the file zqtool wrote";
}

TEST_F(BuilderTest, AFailedCreateLeavesFilesThatWereThereAlone) {
  {
    // Made in an inner scope so that the handle is released before create runs into the file.
    auto f = env_.open_file("/db/A.DAT", {Access::kReadWrite, Sharing::kDenyNone,
                                          Disposition::kCreateAlways, false});
    ASSERT_TRUE(f);
    const uint8_t kept[] = {'k', 'e', 'p', 't'};
    ASSERT_TRUE(f.value()->write(kept));
  }
  EXPECT_EQ(reason_of("panel 1 A.DAT\nfield 1 A5 at 0 0\n"), "0: /db/A.DAT exists already");
  EXPECT_FALSE(env_.file_exists("/db/SHOP.STR")) << "what the run made is gone";
  EXPECT_FALSE(env_.file_exists("/db/SHOP.IND"));
  ASSERT_TRUE(env_.file_exists("/db/A.DAT")) << "the data file that was there stays";
  auto f = env_.open_file("/db/A.DAT", {});
  ASSERT_TRUE(f);
  // Still the four bytes written above, so the file was neither truncated nor given a header.
  EXPECT_EQ(f.value()->size().value(), 4u);
}

TEST_F(BuilderTest, RecordsAreStoredWithTheirKeysAndTheLogInPanelIsNamed) {
  // Field 4 numbers itself from 10. ZOE gives no value and draws 10, which leaves the counter at
  // 11; ADA's explicit 40 moves it to 41; BOB draws 41 and leaves 42. The names are deliberately
  // out of order, so that record order and index order differ.
  create(R"(login 1
panel 1 USERS.DAT
field 1 U8 at 0 0
field 2 A8 at 0 1
field 3 G999 at 0 2
field 4 G9999 autonumber 10 at 0 3
index 1 keys 1
index 2 keys 3 if 3
record 1 "ZOE" 2 "pw" 3 "7"
record 1 "ADA" 2 "secret" 4 "40"
record 1 "BOB"
)");
  EXPECT_EQ(check_database(env_, "/db/SHOP.STR"), std::vector<std::string>{});
  const Schema described = describe_database(env_, "/db/SHOP.STR");
  EXPECT_EQ(described.login_panel, 1);
  // The vector counts from 0, so fields[3] is field 4.
  EXPECT_EQ(described.panels[0].fields[3].auto_number, 42) << "drawn 10, given 40, drawn 41";
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32, kModeSharedRead,
                                           FileTable::Fallback::kNone));
  ASSERT_TRUE(storage.files().open_by_name(kIndexFileNumber, "/db/SHOP.IND", 0, kModeSharedRead,
                                           FileTable::Fallback::kNone));
  PanelStore panels(storage);
  const PanelDefinition users = *panels.definition(1);
  RecordFile file(storage, users, "/db/USERS.DAT", kModeSharedRead);
  ASSERT_EQ(file.count(), 3u);
  const std::vector<uint8_t> zoe = file.read(1);
  // The first two fields are 8 bytes each and lie side by side with no separator, both filled up
  // with spaces.
  EXPECT_EQ(std::string(zoe.begin(), zoe.begin() + 16), "ZOE     pw      ");
  EXPECT_EQ(field_integer(*users.field(3), zoe), 7);
  EXPECT_EQ(field_integer(*users.field(4), zoe), 10);
  EXPECT_EQ(field_integer(*users.field(4), file.read(3)), 41);
  // The counter of an integer field: its value in the field's width,
  // padded to 8 bytes.
  const auto counter = users.property(*users.field(4), kCounterProperty);
  ASSERT_TRUE(counter);
  std::vector<uint8_t> expected(8, 0);
  // The low byte comes first, so 42 fills byte 0 and the other seven stay zero.
  expected[0] = 42;
  EXPECT_EQ(std::vector<uint8_t>(counter->begin(), counter->end()), expected);
  // Index 1 is in name order: ADA (record 2) first.
  const CharacterTable& collating = test_defaults(env_).tables.collating;
  const CharacterTable upper = NationalSettings::default_upper_case_table();
  const Collation collation(collating, upper);
  PanelIndexes indexes(storage, panels, collation);
  // Ties the indexes to this panel and its open data file; select then picks the index that
  // first() starts from.
  indexes.use(users, file);
  ASSERT_TRUE(indexes.select(1));
  // Records are numbered from 1 in the order they were stored, so ADA is record 2 although she
  // comes first by name.
  EXPECT_EQ(indexes.first().record, 2u);
}

}  // namespace
}  // namespace zq
