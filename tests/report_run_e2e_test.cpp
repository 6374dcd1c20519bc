// Reports run inside the real program: from the options editor (Enter)
// to the screen viewer and to a report file, a run stopped with Esc, a
// report whose body cannot run, the start option /XR, and a report
// transaction of a batch run.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// Items I01..I40 and six reports: all items to the screen, the items by
// name to OUT.TXT written anew, their codes appended to OUT.TXT, the codes
// of a saved selection to the screen, one that asks for a value ("Min?")
// and one whose body names a field the panel lacks.
std::string items_schema() {
  std::string s = R"(panel 1 ITEMS.DAT "Items"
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
  for (int i = 1; i <= 40; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    s += "record 1 \"I" + n + "\" 2 \"Item " + n + "\"\n";
  }
  s += R"(report 1 "All items" kind 1 order 1
body
{record}{1 U6} {2 A20}

end
report 1 "Item file" kind 1 order 2 file "OUT.TXT" overwrite
body
{record}{1 U6}|{2 A20}|

end
report 1 "Item log" kind 1 order 1 file "OUT.TXT"
body
{record}{1 U6}

end
report 1 "Some items" kind 1 selection
where 1 "I05..I07"
body
{record}{1 U6}

end
report 1 "Asked" kind 1
body
{report-header}{code 21 1 77 105 110 63}Limit {rv1 A5:T}

end
report 1 "Broken" kind 1
body
{record}{9 A6}

end
)";
  return s;
}

// The lines of report "Item file" over `items` (numbers), CR LF each.
std::string item_file_lines(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    out += "I" + n + "   |Item " + n + std::string(13, ' ') + "|\r\n";
  }
  return out;
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ReportRunE2E, TheDemosCustomerListRunsToTheViewerAndTheListComesBack) {
  TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r =
      db.work("S-F7\nEnter\nEnter\n<dump>\nEscape\n<dump>\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  const std::vector<std::string> page = {
      "Customers",
      " Number  Name                                      Town",
      " 001003  Baker & Sons                              Salisbury",
      " 001001  Harbour Tools Ltd                         Portsmouth",
      " 001002  Meadow Garden Centre                      Winchester",
      std::string(80, '-'),
      ""};
  for (size_t i = 0; i < page.size(); ++i) {
    EXPECT_EQ(r.row(0, i + 1), page[i]) << "row " << i + 1;
  }
  EXPECT_EQ(r.cells(1, 8, 1, 20), "Customer list") << "the report list again";
  EXPECT_EQ(r.cells(1, 9, 1, 20), "Order list");

  // The order list of the third panel, its page filled out to 60 lines:
  // Home shows its top with the report footer's total. (Keys typed ahead
  // while a run goes are dropped, as it looks for Esc: the first dump
  // holds Home back until the viewer waits.)
  const ProgramRun orders = db.work(
      "S-F7\nDown\nEnter\nEnter\n<dump>\nHome\n<dump>\nEscape\nEscape\nF7\n", 2);
  ASSERT_GE(orders.screens.size(), 2u);
  const std::vector<std::string> top = {"Orders",
                                        " Order   Customer  Date      Total",
                                        " 005001  001001  11/02/26        99.50",
                                        " 005002  001002  11/20/26        93.00",
                                        " All orders                          192.50",
                                        ""};
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(orders.row(1, i + 1), top[i]) << "row " << i + 1;
  }
}

TEST(ReportRunE2E, TheViewerPagesThroughALongRun) {
  TestDatabase db(items_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r = db.work(
      "S-F7\nEnter\nEnter\n<dump>\nPgUp\n<dump>\nDown\n<dump>\nEnd\n<dump>\n"
      "Escape\n<dump>\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 5u);
  EXPECT_EQ(r.row(0, 1), "I17    Item 17") << "the run ends on its last screen";
  EXPECT_EQ(r.row(0, 24), "I40    Item 40");
  EXPECT_EQ(r.row(1, 1), "I01    Item 01") << "PgUp: a screen back";
  EXPECT_EQ(r.row(1, 24), "I24    Item 24");
  EXPECT_EQ(r.row(2, 1), "I02    Item 02") << "Down: a line on";
  EXPECT_EQ(r.row(3, 24), "I40    Item 40") << "End: the last screen";
  EXPECT_EQ(r.cells(4, 8, 1, 20), "All items") << "Esc: back to the list";
}

TEST(ReportRunE2E, AFileIsWrittenAnewOrAppendedTo) {
  TestDatabase db(items_schema());
  ASSERT_TRUE(db.created()) << db.error();
  write(db.file("OUT.TXT"), "old\r\n");
  // "Item file" overwrites, then "Item log" appends its codes.
  const ProgramRun r = db.work(
      "S-F7\nDown\nEnter\nEnter\n<dump>\nEnter\n<dump>\nDown\nEnter\nEnter\n<dump>"
      "\nEnter\n"
      "Escape\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "Completed. Press any key.")) << r.row(0, 4);
  EXPECT_EQ(r.cells(1, 9, 1, 20), "Item file") << "the list, cursor on the report run";
  std::string codes;
  for (int i = 1; i <= 40; ++i) {
    codes += std::string("I") + (i < 10 ? "0" : "") + std::to_string(i) + "   \r\n";
  }
  EXPECT_EQ(testing::read_file(db.file("OUT.TXT")), item_file_lines(1, 40) + codes);
}

TEST(ReportRunE2E, AStoppedRunAsksWhetherToKeepItsNewFile) {
  TestDatabase db(items_schema());
  ASSERT_TRUE(db.created()) << db.error();
  // Esc waiting as the run starts stops it after its first record.
  const ProgramRun deleted = db.work(
      "S-F7\nDown\nEnter\nEnter\nEscape\n<dump>\nN\n<dump>\nEnter\nEscape\nF7\n");
  ASSERT_GE(deleted.screens.size(), 2u);
  EXPECT_TRUE(deleted.shows(0, "Keep the output file written so far?"));
  EXPECT_TRUE(deleted.shows(1, "Stopped")) << deleted.row(1, 4);
  EXPECT_FALSE(std::ifstream(db.file("OUT.TXT")).good()) << "N deletes the file";

  db.work("S-F7\nDown\nEnter\nEnter\nEscape\nY\nEnter\nEscape\nF7\n");
  EXPECT_EQ(testing::read_file(db.file("OUT.TXT")), item_file_lines(1, 1));

  // A file appended to is never offered for deletion.
  const ProgramRun appended =
      db.work("S-F7\nDown\nDown\nEnter\nEnter\nEscape\n<dump>\nEnter\nEscape\nF7\n");
  ASSERT_GE(appended.screens.size(), 1u);
  EXPECT_FALSE(appended.shows(0, "Keep the output file")) << appended.row(0, 4);
  EXPECT_EQ(testing::read_file(db.file("OUT.TXT")),
            item_file_lines(1, 1) + "I01   \r\n");
}

TEST(ReportRunE2E, AReportTakesTheRecordsOfItsSavedSelection) {
  TestDatabase db(items_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r =
      db.work("S-F7\nDown\nDown\nDown\nEnter\nEnter\n<dump>\nEscape\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_EQ(r.row(0, 1), "I05");
  EXPECT_EQ(r.row(0, 2), "I06");
  EXPECT_EQ(r.row(0, 3), "I07");
  EXPECT_EQ(r.row(0, 4), "") << "and no other";
}

TEST(ReportRunE2E, RunTimeInputIsAskedOnTheConsole) {
  TestDatabase db(items_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const std::string to_asked = "S-F7\nEnd\nUp\nEnter\nEnter\n";
  const ProgramRun answered =
      db.work(to_asked + "<dump>\n42\nEnter\n<dump>\nEscape\nEscape\nF7\n");
  ASSERT_GE(answered.screens.size(), 2u);
  EXPECT_TRUE(answered.shows(0, "Min?"));
  EXPECT_EQ(answered.row(1, 1), "Limit 42");

  // Esc gives up the answer, and with it the run.
  const ProgramRun given_up =
      db.work(to_asked + "Escape\n<dump>\nEnter\n<dump>\nEscape\nF7\n");
  ASSERT_GE(given_up.screens.size(), 2u);
  EXPECT_TRUE(given_up.shows(0, "Min?")) << "the message says what was asked";
  EXPECT_FALSE(given_up.shows(0, "Limit")) << "no viewer of a failed run";
  EXPECT_EQ(given_up.cells(1, 12, 1, 20), "Asked") << "back in the list";
}

TEST(ReportRunE2E, ABodyNamingAMissingFieldIsToldAndTheProgramGoesOn) {
  TestDatabase db(items_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r = db.work(
      "S-F7\nEnd\nEnter\nEnter\n<dump>\nEnter\n<dump>\n"
      "Home\nEnter\nEnter\n<dump>\nEscape\nEscape\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 4u);
  EXPECT_TRUE(r.shows(0, "the body names field 9, which panel 1 does not have"))
      << r.row(0, 4);
  EXPECT_EQ(r.cells(1, 13, 1, 20), "Broken") << "back in the list";
  EXPECT_EQ(r.row(2, 24), "I40    Item 40") << "another report still runs";
  EXPECT_TRUE(r.shows(3, "Code")) << "and the record screen works";
  EXPECT_TRUE(db.problems().empty());
}

TEST(ReportRunE2E, StartingWithXrRunsTheStartPanelsFirstReport) {
  TestDatabase db(items_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r = testing::run_program(
      testing::built_program("zq26yu"), {"/XR=1", "/D=" + db.path(), "DB"},
      "<dump>\nEnter\n<dump>\nEscape\n", db.path());
  EXPECT_EQ(r.exit_code, 0) << r.standard_error;
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_EQ(r.cells(0, 1, 10, 20), "All items") << "its options first";
  EXPECT_EQ(r.row(1, 24), "I40    Item 40");
}

TEST(ReportRunE2E, AReportTransactionOfABatchRunOrZqtoolApplyRunsItsReport) {
  TestDatabase db(items_schema());
  ASSERT_TRUE(db.created()) << db.error();
  // A new item makes panel 1 current; report 2 ("Item file") follows it.
  write(db.file("RUN.TRN"), "#C: \r\n=1=*1\"I41\"*2\"Item 41\"**\r\n#R: \r\n=2=\r\n");
  const ProgramRun batch = testing::run_program(testing::built_program("zq26yu"),
                                                {"/EI=RUN.TRN", "DB"}, "", db.path());
  EXPECT_EQ(batch.exit_code, 0) << batch.standard_output << batch.standard_error;
  EXPECT_NE(batch.standard_output.find("Applied 2, refused 0"), std::string::npos)
      << batch.standard_output;
  EXPECT_EQ(testing::read_file(db.file("OUT.TXT")), item_file_lines(1, 41));

  // A report that cannot run is refused with its reason.
  write(db.file("BAD.TRN"), "#C: \r\n=1=*1\"I42\"*2\"Item 42\"**\r\n#R: \r\n=6=\r\n");
  const ProgramRun bad = testing::run_program(testing::built_program("zq26yu"),
                                              {"/EI=BAD.TRN", "DB"}, "", db.path());
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.standard_output.find("field 9"), std::string::npos)
      << bad.standard_output;
  EXPECT_NE(bad.standard_output.find("Applied 1, refused 1"), std::string::npos);

  // zqtool apply runs report transactions too, their text to its output.
  write(db.file("TOOL.TRN"), "#C: \r\n=1=*1\"I43\"*2\"Item 43\"**\r\n#R: \r\n=1=\r\n");
  const ProgramRun tool = testing::run_program(
      testing::built_program("zqtool"), {"apply", "DB.STR", "TOOL.TRN"}, "", db.path());
  EXPECT_EQ(tool.exit_code, 0) << tool.standard_error;
  const std::string blanks(13, ' ');
  EXPECT_NE(tool.standard_output.find("I42    Item 42" + blanks + "\nI43    Item 43" +
                                      blanks + "\n"),
            std::string::npos)
      << tool.standard_output;
  EXPECT_NE(tool.standard_output.find("applied 2, refused 0"), std::string::npos);
}

}  // namespace
}  // namespace zq
