// The report list and the report options through the real program: the
// record screen's report key, a new report's defaults, every key of the
// options editor, what is kept when the editor ends, and the list's own
// keys (new, delete, the first report kept).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

constexpr char kItems[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code  {1}
 Name  {2}
end
field 1 U6 required
field 2 A20
index 1 keys 1
index 2 keys 2 1
)";

// Screen rows of the options editor.
constexpr size_t kOrderRow = 5, kOptionFiveRow = 7, kRawFileRow = 8, kLayoutRow = 10,
                 kKindRow = 11, kListFieldsRow = 12, kAllFieldsRow = 13,
                 kStoredFieldsRow = 14, kDestinationRow = 16;
constexpr size_t kValueColumn = 52;

// `width` columns of a row from `col`, without the blanks around them.
std::string cells(const ProgramRun& r, size_t s, size_t row, size_t col, size_t width) {
  const std::string out = r.cells(s, row, col, width);
  return out.substr(std::min(out.size(), out.find_first_not_of(' ')));
}

std::string destination(const ProgramRun& r, size_t s) {
  return cells(r, s, kDestinationRow, 14, 66);
}

constexpr char kMark[] = "\xe2\x88\x9a";  // the check mark

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.created()) << db_.error(); }
  // Opens the first report's options from the record screen, types
  // `keys`, dumps the screen and ends the editor and the program.
  ProgramRun options(const std::string& keys) const {
    return db_.work("S-F7\nEnter\n" + keys + "<dump>\nEscape\nF7\n");
  }
  TestDatabase db_{kItems};
};

TEST_F(ReportsTest, TheReportKeyMakesTheFirstReportWithItsDefaults) {
  ProgramRun r = db_.work("S-F7\n<dump>\nEnter\n<dump>\nEscape\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_EQ(cells(r, 0, 8, 1, 20), "New Report")
      << "an empty list gets its first report";
  EXPECT_EQ(cells(r, 0, 8, 76, 4), "P1") << "of the panel worked in";
  EXPECT_EQ(cells(r, 1, 1, 10, 69), "New Report");
  EXPECT_EQ(destination(r, 1), "Output to the screen");
  EXPECT_EQ(cells(r, 1, kKindRow, kValueColumn, 6), "0");
  EXPECT_EQ(cells(r, 1, kLayoutRow, 30, 40), "0         0         0           0");
  EXPECT_TRUE(r.shows(2, "Code")) << "back on the record screen";
}

TEST_F(ReportsTest, EveryOptionKeyFromATable) {
  const struct {
    const char* keys;
    size_t row;
    size_t col;
    std::string shown;
  } cases[] = {
      // 1: a printer port 1..8; 5..8 are the third and fourth LPT and COM.
      {"1\n1\n", kDestinationRow, 14, "Printer LPT1"},
      {"1\n4\n", kDestinationRow, 14, "Printer COM2"},
      {"1\n5\n", kDestinationRow, 14, "Printer LPT3"},
      {"1\n6\n", kDestinationRow, 14, "Printer LPT4"},
      {"1\n7\n", kDestinationRow, 14, "Printer COM3"},
      {"1\n8\n", kDestinationRow, 14, "Printer COM4"},
      {"1\n9\n", kDestinationRow, 14, "Output to the screen"},     // not a port
      {"1\n2\n1\n", kDestinationRow, 14, "Output to the screen"},  // on and off again
      // 2: a disk file, overwritten or appended, and its name.
      {"2\n1\nOUT.TXT\nEnter\n", kDestinationRow, 14,
       "Disk file, overwritten  File:OUT.TXT"},
      {"2\n2\nOUT.TXT\nEnter\n", kDestinationRow, 14,
       "Disk file, appended  File:OUT.TXT"},
      {"2\n2\nA.TXT\nEnter\n2\n", kDestinationRow, 14, "Output to the screen"},
      {"1\n2\n2\n1\nP.TXT\nEnter\n", kDestinationRow, 14,
       "Printer LPT2  Disk file, overwritten  File:P.TXT"},
      // 3: an index of the panel; 7 is none.
      {"3\n2\n", kOrderRow, kValueColumn, "2"},
      {"3\n7\n", kOrderRow, kValueColumn, "0"},
      // 5 and 6 (kind 1 to a file only).
      {"5\n", kOptionFiveRow, kValueColumn, kMark},
      {"5\n5\n", kOptionFiveRow, kValueColumn, ""},
      {"6\n", kRawFileRow, kValueColumn, ""},
      {"8\n1\n2\n1\nF.TXT\nEnter\n6\n", kRawFileRow, kValueColumn, kMark},
      // 7: four numbers on one line; a byte-wide one above 255 is typed again.
      {"7\n2\nTab\n3\nTab\n4\nTab\n66\nEnter\n", kLayoutRow, 30,
       "2         3         4          66"},
      {"7\n300\nEnter\n12\nEnter\nEscape\n", kLayoutRow, 30,
       "12         0         0           0"},
      {"7\n0\nTab\n0\nTab\n0\nTab\n0\nEnter\n", kLayoutRow, 30,
       "0         0         0           0"},
      // 8: the kinds; 2 is kind 1 with a blank line after each record.
      {"8\n1\n", kKindRow, kValueColumn, "1"},
      {"8\n2\n", kKindRow, kValueColumn, "1+"},
      {"8\n3\n", kKindRow, kValueColumn, "2"},
      {"8\n6\n;\n,\n", kKindRow, kValueColumn, "5  ;,"},
      {"8\n6\n;\n,\n8\n6\nEnter\n|\n", kKindRow, kValueColumn, "5  ;|"},  // Enter keeps
      // Exports go to a disk file: kind 3 chosen while the printer is on.
      {"1\n1\n8\n4\n", kDestinationRow, 14, "Disk file, appended  File:"},
      {"8\n4\n", kRawFileRow, kValueColumn, kMark},
      {"8\n4\n1\n3\n", kDestinationRow, 14,
       "Disk file, appended  File:"},                                    // no printer
      {"8\n5\n2\n", kDestinationRow, 14, "Disk file, appended  File:"},  // stays on
      // 9, A, B for a report without a body: which fields it writes.
      {"9\n", kListFieldsRow, kValueColumn, kMark},
      {"9\nA\n", kAllFieldsRow, kValueColumn, kMark},
      {"9\nB\n", kStoredFieldsRow, kValueColumn, kMark},
      {"B\n9\n", kStoredFieldsRow, kValueColumn, ""},
  };
  for (const auto& c : cases) {
    // A fresh database each time: the editor keeps what it changed.
    TestDatabase db(kItems);
    ASSERT_TRUE(db.created());
    ProgramRun r =
        db.work(std::string("S-F7\nEnter\n") + c.keys + "<dump>\nEscape\nF7\n");
    ASSERT_GE(r.screens.size(), 1u) << c.keys;
    const size_t width = c.col == 14 ? 66 : 40;
    EXPECT_EQ(cells(r, 0, c.row, c.col, width), c.shown) << "keys " << c.keys;
  }
}

TEST_F(ReportsTest, ChangesAreKeptWhenTheEditorEnds) {
  options("1\n3\n7\n5\nEnter\nEscape\n8\n2\n5\n");
  ProgramRun r = options("");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_EQ(destination(r, 0), "Printer COM1");
  EXPECT_EQ(cells(r, 0, kLayoutRow, 30, 10), "5");
  EXPECT_EQ(cells(r, 0, kKindRow, kValueColumn, 6), "1+");
  EXPECT_EQ(cells(r, 0, kOptionFiveRow, kValueColumn, 2), kMark);
  EXPECT_TRUE(db_.problems().empty()) << db_.problems().front();
}

TEST_F(ReportsTest, TheListMakesAndDeletesReportsButNotTheFirst) {
  // A report opened and left first: the count of open reports is back to
  // 0, so deleting is allowed.
  options("");
  ProgramRun r =
      db_.work("S-F7\nIC\nIC\n<dump>\nDC\nY\n<dump>\nHome\nDC\n<dump>\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_EQ(cells(r, 0, 9, 1, 20), "New Report");
  EXPECT_EQ(cells(r, 0, 10, 1, 20), "New Report") << "two made with Ins";
  EXPECT_EQ(cells(r, 1, 10, 1, 20), "") << "the third deleted";
  EXPECT_EQ(cells(r, 1, 9, 1, 20), "New Report");
  EXPECT_EQ(cells(r, 2, 8, 1, 20), "New Report") << "Del on the first beeps";
  EXPECT_EQ(cells(r, 2, 9, 1, 20), "New Report");
  EXPECT_TRUE(db_.problems().empty()) << db_.problems().front();
}

// Two reports, so that there is one to delete.
std::string two_reports() {
  return std::string(kItems) + "report 1 \"First\"\nreport 1 \"Second\"\n";
}

TEST(ReportsOfStations, NoReportIsDeletedWhileAnotherStationHasOneOpen) {
  TestDatabase db(two_reports());
  ASSERT_TRUE(db.created()) << db.error();
  const std::string go = db.file("go");
  const std::string program = testing::built_program("zq26yu");
  const std::vector<std::string> args = {"/D=" + db.path()};
  // Station A opens the first report and stays in its options.
  testing::StartedProgram a =
      testing::start_program(program, args,
                             TestDatabase::opening() + "S-F7\nEnter\n<dump>\n<wait " +
                                 go + ">\nEscape\nF7\nF7\n",
                             db.path(), {}, "a");
  ASSERT_TRUE(testing::wait_for_snapshot(a, 1));
  const ProgramRun refused = db.work("S-F7\nDown\nDC\n<dump>\nEnter\nEscape\nF7\n");
  { std::ofstream(go.c_str()) << ""; }
  const ProgramRun ra = testing::finish_program(a, 120);
  ASSERT_EQ(ra.exit_code, 0) << ra.standard_error;
  ASSERT_GE(refused.screens.size(), 1u);
  EXPECT_TRUE(refused.shows(
      0, "A report is open at some station; no report can be deleted now."));
  // Once A has left the report, B deletes.
  const ProgramRun allowed = db.work("S-F7\nDown\nDC\nY\n<dump>\nEscape\nF7\n");
  ASSERT_GE(allowed.screens.size(), 1u);
  EXPECT_EQ(cells(allowed, 0, 9, 1, 20), "") << "the second report is gone";
  EXPECT_EQ(cells(allowed, 0, 8, 1, 20), "First");
}

TEST(ReportsWithBodies, KeyNineRenamesAReportWithABody) {
  const std::string schema =
      std::string(kItems) +
      "report 1 \"Item list\" kind 1 order 2\nbody\n{record}{1 U6} {2 A20}\nend\n"
      "report 1 \"Item export\" kind 5 file \"ITEMS.TXT\"\n";
  TestDatabase db(schema);
  ASSERT_TRUE(db.created()) << db.error();
  ProgramRun r =
      db.work("S-F7\n<dump>\nEnter\n9\nC-End\nPrices\nEnter\n<dump>\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_EQ(cells(r, 0, 8, 1, 20), "Item list");
  EXPECT_EQ(cells(r, 0, 9, 1, 20), "Item export");
  EXPECT_EQ(cells(r, 1, 1, 10, 69), "Prices");
  EXPECT_EQ(cells(r, 1, kListFieldsRow, kValueColumn, 2), "")
      << "9 changed no field choice";
  const std::string described = db.schema();
  EXPECT_NE(described.find("report 1 \"Prices\" kind 1 order 2"), std::string::npos)
      << described;
  EXPECT_NE(described.find("{record}{1 U6} {2 A20}"), std::string::npos)
      << "the body is kept";
  EXPECT_NE(described.find("report 1 \"Item export\" kind 5 file \"ITEMS.TXT\""),
            std::string::npos)
      << described;
  EXPECT_TRUE(db.problems().empty()) << db.problems().front();
}

// "B" in the report list opens the body of the report under the cursor in
// the long-text editor; a changed body is stored when the editor ends. The
// body begins with the page header's marker, which the cursor does not
// rest on: the text goes after it.
TEST(ReportBodies, ATypedBodyIsStoredAndComesBackWhenReopened) {
  TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun typed =
      db.work("S-F7\nb\nC-Home\n'Hello body \nEscape\n<dump>\nEscape\nF7\n");
  ASSERT_GE(typed.screens.size(), 1u);
  EXPECT_EQ(cells(typed, 0, 8, 1, 20), "Customer list") << "back in the list";
  const ProgramRun reopened = db.work("S-F7\nb\n<dump>\nEscape\nEscape\nF7\n");
  ASSERT_GE(reopened.screens.size(), 1u);
  EXPECT_EQ(reopened.cells(0, 2, 0, 10), "Hello body");
  const std::string described = db.schema();
  EXPECT_NE(described.find("body\n{page-header}Hello body {b}Customers{/b}\n"),
            std::string::npos)
      << described;
  const std::vector<std::string> problems = db.problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(ReportBodies, ABodyLeftWithoutAChangeStaysAsItWas) {
  TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const std::string before = db.schema();
  const ProgramRun r =
      db.work("S-F7\nDown\nb\nDown\nRight\nEnd\nPgDn\nEscape\n<dump>\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_EQ(cells(r, 0, 9, 1, 20), "Order list") << "the list, cursor kept";
  EXPECT_EQ(db.schema(), before);
  const std::vector<std::string> problems = db.problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// A body written in the program from an empty report, its codes taken
// from the menus (the date field, a page break, a tab, bold), is stored
// byte for byte as the same body declared in a schema.
TEST(ReportBodies, ABodyWrittenWithTheCodeMenusEqualsTheDeclaredOne) {
  TestDatabase written(std::string(kItems) + "report 1 \"Dated\"\n");
  ASSERT_TRUE(written.created()) << written.error();
  // Ctrl+F7 1 1: fields, the date field; Ctrl+F7 4: a page break; Tab 12:
  // a tab to column 12; F6 switches bold on and, after the word, off.
  const ProgramRun r = written.work(
      "S-F7\nb\n'Date: \nC-F7\n1\n1\nEnter\nC-F7\n4\nTab\n12\nEnter\nF6\n'Total\nF6\n"
      "'!\n<dump>\nEscape\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_EQ(r.cells(0, 1, 0, 14),
            "Date: \xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93"
            "\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93")
      << "the field shows as 8 columns of character 178";
  EXPECT_EQ(r.cells(0, 2, 0, 31), "-------------------- Page break")
      << "the page break's own line";
  EXPECT_EQ(r.cells(0, 3, 0, 17), "           Total!") << "after the tab to column 12";

  TestDatabase declared(std::string(kItems) +
                        "report 1 \"Dated\"\nbody\n"
                        "Date: {code 2 8 1 0 11 68 57 57 47 57 57 47 57 57 57 57}\n"
                        "{code 11}{code 64 11 0}{b}Total{/b}!\nend\n");
  ASSERT_TRUE(declared.created()) << declared.error();
  const std::string described = written.schema();
  EXPECT_EQ(described, declared.schema());
  EXPECT_NE(described.find("{b}Total{/b}!"), std::string::npos) << described;
  const std::vector<std::string> problems = written.problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// The report file of a run.
// A body written in the program (a heading, a page break and a tab from
// the menus, bold switched with F6) runs to the same report file as the
// body declared in a schema.
TEST(ReportBodies, ABodyWrittenInTheProgramRunsAsTheDeclaredOne) {
  const std::string items = std::string(kItems) + "record 1 \"7\" 2 \"Spade\"\n";
  TestDatabase written(items + "report 1 \"Listed\"\n");
  ASSERT_TRUE(written.created()) << written.error();
  written.work(
      "S-F7\nb\n'Items\nEnter\nC-F7\n4\nTab\n12\nEnter\nF6\n'Total\nF6\n'!\n"
      "Escape\nEscape\nF7\n");
  TestDatabase declared(items +
                        "report 1 \"Listed\"\nbody\nItems\n"
                        "{code 11}{code 64 11 0}{b}Total{/b}!\nend\n");
  ASSERT_TRUE(declared.created()) << declared.error();
  const std::string output = written.report_to_file("Listed");
  EXPECT_EQ(output, declared.report_to_file("Listed"));
  EXPECT_NE(output.find("Items"), std::string::npos) << output;
  EXPECT_NE(output.find("           Total!"), std::string::npos) << output;
  EXPECT_TRUE(written.problems().empty()) << written.problems().front();
}

// F4 in a body opened from the report list shows the report panel's
// fields; the one chosen is stored as a field code with its width, its
// path and its picture, as the same code declared in a schema.
TEST(ReportBodies, F4InsertsTheFieldChosenFromTheFieldList) {
  TestDatabase written(std::string(kItems) + "report 1 \"Named\"\n");
  ASSERT_TRUE(written.created()) << written.error();
  const ProgramRun r = written.work(
      "S-F7\nb\n'Name: \nF4\n<dump>\nDown\nEnter\n<dump>\nEscape\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_EQ(r.cells(0, 8, 0, 9), "    1  U6");
  EXPECT_EQ(r.cells(0, 9, 0, 10), "    2  A20");
  EXPECT_EQ(cells(r, 0, 24, 0, 20), "Items") << "the panel listed";
  EXPECT_EQ(r.cells(1, 1, 0, 8), "Name: \xe2\x96\x93\xe2\x96\x93")
      << "the field shows as its 20 columns of character 178";
  EXPECT_FALSE(r.shows(1, "A20")) << "the list is gone";
  EXPECT_EQ(r.cells(1, 0, 0, 28), " Report header            27")
      << "the status line: the section and the cursor's column";

  TestDatabase declared(std::string(kItems) +
                        "report 1 \"Named\"\nbody\n"
                        "Name: {code 2 20 0 2 1 2 3 65 50 48}\nend\n");
  ASSERT_TRUE(declared.created()) << declared.error();
  EXPECT_EQ(written.schema(), declared.schema());
  EXPECT_NE(written.schema().find("Name: {2 A20}"), std::string::npos) << written.schema();
}

// The fields menu's calculated value: the variable is asked, the
// calculation is written in its own editor above screen 54 (F4 puts a
// field into it, and screen 54 is shown again until a key), and the body
// comes back with the code in place; the run sets the variable from it.
TEST(ReportBodies, ACalculatedValueIsWrittenInItsOwnEditor) {
  const std::string items = std::string(kItems) + "record 1 \"7\" 2 \"Spade\"\n";
  TestDatabase db(items + "report 1 \"Counted\"\n");
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r = db.work(
      "S-F7\nb\nC-F7\n1\n4\n12\nEnter\n'\"Item \" \nF4\nDown\nEnter\n<dump>\nSpace\n"
      "<dump>\nF7\n<dump>\nRight\nC-F7\n1\n5\n12\nEnter\nA12\nEnter\nEscape\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_EQ(r.cells(0, 1, 0, 11), "\"Item \" A20") << "the field shows its picture";
  EXPECT_EQ(r.cells(1, 1, 0, 11), "\"Item \" A20");
  EXPECT_TRUE(r.shows(1, "Calculation")) << "screen 54 stays below the calculation";
  EXPECT_EQ(r.cells(0, 0, 0, 28), std::string(27, ' ') + "9")
      << "a calculation has no sections: only the column on the status line";
  EXPECT_TRUE(r.shows(2, "Calculated value, variable 12")) << "back in the body";
  // The code: variable 12, two bytes 0, the source with the field code
  // of field 2 (width 20, picture A20) as F4 put it there.
  EXPECT_NE(db.schema().find("{code 20 12 0 0 8 34 73 116 101 109 32 34 32 254 10 2 20 0 2 "
                             "1 2 3 65 50 48 0}{rv12 A12}"),
            std::string::npos)
      << db.schema();
  TestDatabase declared(items +
                        "report 1 \"Counted\"\nbody\n{calc 12 \"Item \" {2}}{rv12 A12}\nend\n");
  ASSERT_TRUE(declared.created()) << declared.error();
  const std::string output = db.report_to_file("Counted");
  EXPECT_NE(output.find("Item Spade"), std::string::npos) << output;
  EXPECT_EQ(output, declared.report_to_file("Counted"));
  EXPECT_TRUE(db.problems().empty()) << db.problems().front();
}

// A calculation the compiler refuses is not placed: the error is shown
// and the calculation comes back to be mended; left with Esc, the code
// goes again.
TEST(ReportBodies, ACalculationThatDoesNotCompileIsWrittenAgain) {
  TestDatabase db(std::string(kItems) + "report 1 \"Counted\"\n");
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r = db.work(
      "S-F7\nb\nC-F7\n1\n4\n12\nEnter\n'6 *\nF7\n<dump>\nSpace\n<dump>\n"
      "End\n' 7\nF7\nC-F7\n1\n4\n13\nEnter\n'(\nF7\nSpace\nEscape\nEscape\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_FALSE(r.shows(0, "Calculated value")) << "not placed: the error is shown";
  EXPECT_EQ(r.cells(1, 1, 0, 3), "6 *") << "the calculation again, to be mended";
  const std::string schema = db.schema();
  EXPECT_NE(schema.find("body\n{code 20 12 0 0 5 54 32 42 32 55 0}\nend"), std::string::npos)
      << schema;
}

// Right on a field without a link stays in the list; Esc chooses
// nothing, and the body is shown again as it was.
TEST(ReportBodies, TheFieldListLeftWithEscInsertsNothing) {
  TestDatabase db(std::string(kItems) + "report 1 \"Plain\"\n");
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r =
      db.work("S-F7\nb\n'ab\nF4\nRight\n<dump>\nEscape\n<dump>\nF7\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_EQ(cells(r, 0, 24, 0, 20), "Items") << "still the report panel's fields";
  EXPECT_EQ(r.cells(1, 1, 0, 2), "ab");
  EXPECT_FALSE(r.shows(1, "U6")) << "the list is gone";
  EXPECT_NE(db.schema().find("body\nab\nend"), std::string::npos) << db.schema();
}

constexpr char kLinkedItems[] = R"(panel 1 ITEMS.DAT "Items"
text
 Code  {1}
 Name  {2}
 Group {3}
end
field 1 U6 required
field 2 A20
field 3 G99
index 1 keys 1
link 3 panel 2 index 1 keys 3
record 1 "A1" 2 "Spade" 3 "7"

panel 2 GROUPS.DAT "Groups"
text
 Group {1}
 Title {2}
end
field 1 G99
field 2 A10
index 1 keys 1
record 1 "7" 2 "Tools"
)";

// The field list leads through a link to a field of the linked panel;
// the code's path names the link field and that field, and the run
// writes the linked record's value.
TEST(ReportBodies, AFieldReachedThroughALinkIsWrittenFromTheLinkedRecord) {
  TestDatabase db(std::string(kLinkedItems) + "report 1 \"Grouped\"\n");
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r = db.work(
      "S-F7\nb\nF4\nDown\nDown\nRight\n<dump>\nLeft\n<dump>\nRight\nDown\nEnter\n"
      "Escape\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_EQ(r.cells(0, 8, 0, 10), "    1  G99");
  EXPECT_EQ(r.cells(0, 9, 0, 10), "    2  A10");
  EXPECT_EQ(cells(r, 0, 24, 0, 20), "3 > Groups") << "the link field followed";
  EXPECT_EQ(cells(r, 1, 10, 70, 4), "\xe2\x86\x92 P2") << "Left: back to the items";
  EXPECT_EQ(cells(r, 1, 24, 0, 20), "Items");
  const std::string schema = db.schema();
  EXPECT_NE(schema.find("{1.3.2 A10}"), std::string::npos) << schema;
  EXPECT_NE(db.report_to_file("Grouped").find("Tools"), std::string::npos);
  EXPECT_TRUE(db.problems().empty()) << db.problems().front();
}

}  // namespace
}  // namespace zq
