// zqtool calc against the built system file.

#include <gtest/gtest.h>

#include <sstream>

#include "calc/compile_errors.h"
#include "platform/posix_env.h"
#include "storage/storage.h"
#include "testing/temp_dir.h"
#include "tools/database_builder.h"
#include "tools/schema.h"
#include "console/system_file_writer.h"
#include "tools/tool_commands.h"

namespace zq {
namespace {

// Runs the calc command inside the test process and compares its exit status, standard output and
// error stream with the expected ones. Each run gets its own environment and string streams, so
// two runs share nothing but files on disk. Tests that need stored records first build a database
// in a temporary directory, then hand its path to the command with --record. The last test reads
// the system file directly instead.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// The arguments come by value so that the command name can be put in front; an empty list still
// reaches run_zqtool as "calc" alone.
ToolRun zqtool(std::vector<std::string> args) {
  PosixEnv env;
  std::ostringstream out, err;
  ToolContext context{env, out, err};
  args.insert(args.begin(), "calc");
  const int status = run_zqtool(context, args);
  return {status, out.str(), err.str()};
}

TEST(ZqtoolCalc, PrintsValuesOnOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
  };
  // Results carry 14 significant digits: the exact product 121932631112635269 is printed as
  // 121932631112640000. The first field case is 2.5 * 2 + 7 = 12, the text 007 counting as 7;
  // field 9, given no value, adds nothing to its line.
  const Case cases[] = {
      {{"-2/3"}, "-0.66666666666667\n"},
      {{"123456789 * 987654321"}, "121932631112640000\n"},
      {{"1/4"}, "0.25\n"},
      {{"'ab' 'cd'"}, "abcd\n"},
      {{"'a' 1 'b'"}, "a\nb\n"},
      {{"lower['ÉCOLE Ä']"}, "école ä\n"},
      {{"--field", "1=2.5", "--text", "2=007", "{1} * 2 + {2}"}, "12\n"},
      {{"--field", "3=Smith", "'Mr ' {3}"}, "Mr Smith\n"},
      {{"--rv", "12=40", "rv12 + 2"}, "42\n"},
      {{"{9} 'x'"}, "x\n"},
      {{"--system", ZQ_BUILT_SYSTEM_FILE, "if 1 then 'yes' endif"}, "yes\n"},
      {{"--system", ZQ_SOURCE_DIR "/sysfile", "IF 0 THEN 'yes' ELSE 'no' ENDIF"}, "no\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = zqtool(c.args);
    EXPECT_EQ(r.status, 0) << c.args.back() << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST(ZqtoolCalc, FieldsFromAStoredRecordWithItsLinksAndDerivedFields) {
  testing::TempDir dir;
  PosixEnv env;
  const std::string db = dir.file("SHOP.STR");
  // The one LINES.DAT record is linked to customer 7. Its field 4 derives 3 * 2.50 = 7.50 and the
  // customer's field 3 derives 7 * 10 = 70, which with 1 added give the 8.5 and 71 below.
  create_database(env, parse_schema(R"(panel 1 CUST.DAT
field 1 G999 at 0 0
field 2 A20 at 0 1
field 3 G9999 derived calc "{1} * 10" at 0 2
index 1 keys 1
record 1 "7" 2 "Acme"
panel 2 LINES.DAT
field 1 G999 at 0 0
field 2 G99 at 0 1
field 3 G-ZZ9.99 at 0 2
field 4 G-ZZZ9.99 derived calc "{2} * {3}" at 0 3
link 1 panel 1 keys 1
record 1 "7" 2 "3" 3 "2.50"
)"),
                  db, database_defaults(env, ZQ_BUILT_SYSTEM_FILE));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
  };
  // Status 1 means something isn't there (record 2, panel 5, the file NONE.STR); status 2 means a
  // panel argument that is no number.
  const Case cases[] = {
      {{"--record", db, "2", "1", "{4} + 1"}, 0, "8.5\n"},
      {{"--record", db, "2", "1", "trim[{1.1.2}] '!'"}, 0, "Acme!\n"},
      {{"--record", db, "2", "1", "{1.1.3} + 1"}, 0, "71\n"},  // derived on the linked record
      {{"--record", db, "2", "2", "{1}"}, 1, ""},
      {{"--record", db, "5", "1", "{1}"}, 1, ""},
      {{"--record", dir.file("NONE.STR"), "1", "1", "{1}"}, 1, ""},
      {{"--record", db, "x", "1", "{1}"}, 2, ""},
  };
  for (const Case& c : cases) {
    const ToolRun r = zqtool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[2] << " " << c.args[3] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST(ZqtoolCalc, AStoredRecordIsReadWithItsDatabasesDecimalPoint) {
  testing::TempDir dir;
  PosixEnv env;
  const std::string db = dir.file("SHOP.STR");
  create_database(env, parse_schema("panel 1 A.DAT\nfield 1 G-ZZ9.99 at 0 0\nrecord 1 \"2.50\"\n"),
                  db, database_defaults(env, ZQ_BUILT_SYSTEM_FILE));
  {
    // The database's settings: a comma as the decimal point.
    QuietNotices notices(env);
    Storage storage(env, notices);
    ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, db, 32, kModeSharedReadWrite,
                                             FileTable::Fallback::kNone));
    ObjectStore& store = storage.structure_store();
    const uint32_t pointer = store.array_get(6, 3);
    ASSERT_NE(pointer, 0u);
    std::vector<uint8_t> object(store.read(pointer).data().begin(), store.read(pointer).data().end());
    NationalSettings comma;
    comma.decimal_point_char = ',';
    comma.thousands_separator_char = '.';
    comma.write_settings_object(object);
    // The slot is set to the pointer that replace returns, so it stays right if the object has
    // moved.
    store.array_set(store.replace(object, pointer).pointer, 6, 3);
    // The run below opens the database through its own environment, so the change must be written
    // out first.
    storage.files().flush_all();
  }
  const ToolRun r = zqtool({"--record", db, "1", "1", "{1} + 0,25"});
  EXPECT_EQ(r.status, 0) << r.err;
  // "0,25" is a quarter there (with the default settings it would read as
  // 25); the tool prints plain notation with ".".
  EXPECT_EQ(r.out, "2.75\n");
}

TEST(ZqtoolCalc, CompileErrorsGiveNumberTextAndPosition) {
  // Two blanks precede the word on the second line, so it starts at column 3; lines and columns
  // count from 1.
  const ToolRun r = zqtool({"1 +\n  price"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "error 10: Unknown word. Press any key. (line 2, column 3)\n");
  EXPECT_EQ(zqtool({"1 # 2"}).out.substr(0, 9), "error 11:");
}

TEST(ZqtoolCalc, NoticesGoToTheErrorStream) {
  const ToolRun r = zqtool({"format['Q'; 1] 'x'"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x\n");
  EXPECT_NE(r.err.find("(text 266)"), std::string::npos) << r.err;
}

// Malformed arguments give 2, a system file that cannot be read gives 1, and asking for help
// counts as success.
TEST(ZqtoolCalc, BadUsage) {
  EXPECT_EQ(zqtool({}).status, 2);
  EXPECT_EQ(zqtool({"--field", "x=1", "1"}).status, 2);
  EXPECT_EQ(zqtool({"--system", "/nonexistent/ZQ.SYS", "1"}).status, 1);
  EXPECT_EQ(zqtool({"--help"}).status, 0);
}

// Every compile error has its text in the built system file.
TEST(ZqtoolCalc, TheSystemFileHoldsEveryCompileErrorText) {
  PosixEnv env;
  auto contents = read_system_file(env, ZQ_BUILT_SYSTEM_FILE);
  ASSERT_TRUE(contents);
  // The loop ends at kErrorLeftOpen, so an error numbered above it would go unchecked.
  for (int n = 1; n <= kErrorLeftOpen; ++n) {
    if (n == 9) continue;  // no situation gives error 9
    EXPECT_EQ(contents.value().short_texts.count(compile_error_text(n)), 1u) << "error " << n;
  }
}

}  // namespace
}  // namespace zq
