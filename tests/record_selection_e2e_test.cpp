// Record selections through the real program: the search form reached
// from key 4 of the report options, what the report stores and drops, and
// the batch deletion of the records that meet a report's selection or do
// not.

#include <gtest/gtest.h>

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
 Qty   {3}
end
field 1 U6 required
field 2 A20
field 3 G9999
index 1 keys 1
index 2 keys 2 1
record 1 "A" 2 "alpha" 3 "5"
record 1 "B" 2 "bravo" 3 "12"
record 1 "C" 2 "charlie" 3 "7"
record 1 "D" 2 "delta" 3 "30"
record 1 "E" 2 "echo" 3 "9"
panel 2 OTHER.DAT "Other"
window 1 2 70 8
text
 Key   {1}
end
field 1 A8
index 1 keys 1
)";

constexpr char kReport[] = "\nreport 1 \"Items\"\n";

// The report's lines of the schema zqtool describe writes, from its
// "report" line to the next empty line.
std::string report_lines(const TestDatabase& db) {
  const std::string s = db.schema();
  const size_t at = s.find("\nreport 1 ");
  if (at == std::string::npos) return "no report in:\n" + s;
  std::string lines = s.substr(at + 1, s.find("\n\n", at + 1) - at - 1);
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

std::vector<std::string> codes(const TestDatabase& db) {
  std::vector<std::string> out;
  for (const std::string& r : db.records()) {
    const size_t tab = r.find('\t');
    out.push_back(r.substr(tab + 1, r.find('\t', tab + 1) - tab - 1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Key 4 of the first report's options: keep (y) or define (n), the keys
// of the form, then the rest; the options editor and the panel are left.
ProgramRun key_four(const TestDatabase& db, const std::string& keys) {
  return db.work("S-F7\nEnter\n4\n" + keys + "Escape\nF7\n");
}

TEST(RecordSelectionTest, TheSearchFormDefinesTheReportsSelection) {
  TestDatabase db(std::string(kItems) + kReport);
  ASSERT_TRUE(db.created()) << db.error();
  // The form shows the panel without a record and the field's prompt.
  ProgramRun r =
      key_four(db, "n\n<dump>\nTab\n*ar\nTab\n5..10\n<dump>\nF10\n2\n<dump>\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "Code")) << "the panel's text";
  EXPECT_TRUE(r.shows(0, "Field 1:"));
  EXPECT_TRUE(r.shows(0, "F10 accepts"));
  EXPECT_TRUE(r.shows(1, "Field 3:"));
  EXPECT_TRUE(r.shows(1, "*ar")) << "the condition shown in its field";
  EXPECT_EQ(
      report_lines(db),
      "report 1 \"Items\" selection outside\nwhere 2 \"*ar\"\nwhere 3 \"0005..0010\"");
  EXPECT_TRUE(db.problems().empty());

  // The form starts from the report's conditions; answer 1 of message 42
  // is not asked again while the report uses a selection.
  r = key_four(db, "n\n<dump>\nB..D\nF10\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "*ar"));
  EXPECT_EQ(report_lines(db),
            "report 1 \"Items\" selection outside\nwhere 1 \"B..D\"\n"
            "where 2 \"*ar\"\nwhere 3 \"0005..0010\"");

  // Esc on the form changes nothing.
  key_four(db, "n\nDelete\nF10\n");
  const std::string kept = report_lines(db);
  key_four(db, "n\nabc\nEscape\n");
  EXPECT_EQ(report_lines(db), kept);

  // A form left empty takes the selection away, and its item with it.
  key_four(db, "n\nC-End\nTab\nC-End\nTab\nC-End\nF10\n");
  EXPECT_EQ(report_lines(db), "report 1 \"Items\" outside");
  EXPECT_TRUE(db.problems().empty()) << "no item left behind";
}

TEST(RecordSelectionTest, AConditionThatIsNoValueStaysToBeMended) {
  TestDatabase db(std::string(kItems) + kReport);
  ASSERT_TRUE(db.created()) << db.error();
  ProgramRun r = key_four(db, "n\nTab\nTab\nabc\nF10\n<dump>\nC-End\n7\nF10\n1\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Field 3: abc")) << "still on the form";
  EXPECT_EQ(report_lines(db), "report 1 \"Items\" selection\nwhere 3 \"0007\"");
}

TEST(RecordSelectionTest, KeepingTakesTheReportsOwnSelection) {
  TestDatabase db(std::string(kItems) + kReport + "where 1 \"B\"\n");
  ASSERT_TRUE(db.created()) << db.error();
  EXPECT_EQ(report_lines(db), "report 1 \"Items\"\nwhere 1 \"B\"") << "kept, not used";
  key_four(db, "y\n1\n");
  EXPECT_EQ(report_lines(db), "report 1 \"Items\" selection\nwhere 1 \"B\"");
}

// What the form accepts stays the panel's current selection at the
// station: a report without one of its own keeps that one.
TEST(RecordSelectionTest, KeepingTakesThePanelsCurrentSelection) {
  TestDatabase db(std::string(kItems) + kReport + "\nreport 1 \"Second\"\n");
  ASSERT_TRUE(db.created()) << db.error();
  db.work(
      "S-F7\nEnter\n4\nn\nC..E\nF10\n1\nEscape\n"
      "S-F7\nDown\nEnter\n4\ny\n2\nEscape\nF7\n");
  const std::string s = db.schema();
  EXPECT_NE(s.find("report 1 \"Second\" selection outside\nwhere 1 \"C..E\""),
            std::string::npos)
      << s;
}

TEST(RecordSelectionTest, AReportOpenedUnderAnotherPanelDropsItsSelection) {
  TestDatabase other(std::string(kItems) +
                     "\nreport 1 \"Items\" selection\nwhere 1 \"B\"\n");
  ASSERT_TRUE(other.created()) << other.error();
  // Opened from panel 1, it keeps it.
  other.work("S-F7\nEnter\nEscape\nF7\n");
  EXPECT_EQ(report_lines(other), "report 1 \"Items\" selection\nwhere 1 \"B\"");
  // Opened from panel 2, the selection goes, and the use of one.
  other.work("S-F7\nEnter\nEscape\nF7\n", 1);
  EXPECT_EQ(report_lines(other), "report 1 \"Items\"");
  EXPECT_TRUE(other.problems().empty()) << "the item is freed";
}

// The conditions of a selection, one a line (function 15 of group 11),
// as the batch deletion shows them before it asks.
TEST(RecordSelectionTest, TheConditionsAreShownOneALine) {
  TestDatabase db(std::string(kItems) + kReport +
                  "where 1 \"B..D\"\nwhere 2 \"*ar\"\nwhere 3 \"12\"\n");
  ASSERT_TRUE(db.created()) << db.error();
  ProgramRun r = db.work("M-F5\n2\nEnter\n<dump>\nx\nn\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_EQ(r.row(0, 2), " Field 1 is B to D");
  EXPECT_EQ(r.row(0, 3), " and Field 2 contains ar");
  EXPECT_EQ(r.row(0, 4), " and Field 3 is 0012");
  EXPECT_EQ(r.row(0, 6), " Press any key.");
  EXPECT_EQ(codes(db), (std::vector<std::string>{"A", "B", "C", "D", "E"}))
      << "n: none deleted";
}

// The batch deletion with a report's selection: choice 2 deletes the
// records that meet it, choice 3 the others; a leading range on a key
// field and conditions on other fields alike.
TEST(RecordSelectionTest, BatchDeletionTakesExactlyTheRecordsOfTheSelection) {
  const struct {
    const char* where;
    const char* choice;
    std::vector<std::string> left;
  } cases[] = {
      {"where 1 \"B..D\"\n", "2", {"A", "E"}},  // the range of the first index
      {"where 1 \"B..D\"\n", "3", {"B", "C", "D"}},
      {"where 1 \"B..D\"\nwhere 3 \"10..99\"\n", "2", {"A", "C", "E"}},
      {"where 2 \"*a\"\n", "2", {"E"}},  // no index: every record
      {"where 2 \"*a\"\n", "3", {"A", "B", "C", "D"}},
      {"where 3 \"7..12\"\n", "2", {"A", "D"}},            // numbers by value
      {"where 2 \"DELTA\"\n", "2", {"A", "B", "C", "E"}},  // case does not count
      {"where 2 \"delta\"\n", "2", {"A", "B", "C", "E"}},
      {"where 1 \"X..Z\"\n", "2", {"A", "B", "C", "D", "E"}},
      // A text range on the second index's first key field, case folded.
      {"where 2 \"B..DELTA\"\n", "2", {"A", "E"}},
      {"where 2 \"c..czz\"\n", "2", {"A", "B", "D", "E"}},
      {"where 2 \"c..czz\"\n", "3", {"C"}},
  };
  for (const auto& c : cases) {
    TestDatabase db(std::string(kItems) + kReport + c.where);
    ASSERT_TRUE(db.created()) << db.error();
    ProgramRun r = db.work(std::string("M-F5\n") + c.choice +
                           "\nEnter\n<dump>\nx\n<dump>\ny\n<dump>\nF7\n");
    ASSERT_GE(r.screens.size(), 3u) << c.where;
    EXPECT_TRUE(r.shows(0, "Press any key."))
        << "the conditions shown first: " << c.where;
    EXPECT_TRUE(r.shows(1, "Delete? (Y/N)")) << c.where;
    EXPECT_TRUE(r.shows(2, "The records are deleted")) << c.where;
    EXPECT_EQ(codes(db), c.left) << c.where << " choice " << c.choice;
    EXPECT_TRUE(db.problems().empty()) << c.where;
  }
}

TEST(RecordSelectionTest, BatchDeletionWithoutASelectionOfThePanelDeletesNothing) {
  TestDatabase db(std::string(kItems) + kReport +
                  "\nreport 2 \"Other\"\nwhere 1 \"x\"\n");
  ASSERT_TRUE(db.created()) << db.error();
  for (const char* keys :
       {"M-F5\n2\nEnter\n<dump>\nEnter\nF7\n",           // no selection
        "M-F5\n3\nDown\nEnter\n<dump>\nEnter\nF7\n"}) {  // another panel's
    ProgramRun r = db.work(keys);
    ASSERT_GE(r.screens.size(), 1u) << keys;
    EXPECT_TRUE(r.shows(0, "no record selection of this panel")) << keys;
    EXPECT_EQ(codes(db), (std::vector<std::string>{"A", "B", "C", "D", "E"})) << keys;
  }
}

// Order lines post their amounts into their customer's balance; deleting
// the lines of a selection takes their amounts back when asked.
TEST(RecordSelectionTest, BatchDeletionTakesBackThePostingsWhenAsked) {
  constexpr char kLedger[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
 Number  {1}
 Balance {2}
end
field 1 G99 required
field 2 G-ZZZ9
index 1 keys 1
record 1 "1"

panel 2 LINES.DAT "Lines"
window 1 2 70 8
text
 Line     {1}
 Customer {2}
 Amount   {3}
end
field 1 G99 required
field 2 G99
field 3 G-ZZZ9 post add 2 2
index 1 keys 1
link 2 panel 1 index 1 keys 2
record 1 "1" 2 "1" 3 "5"
record 1 "2" 2 "1" 3 "20"
record 1 "3" 2 "1" 3 "40"

report 2 "Large lines"
where 3 "10..99"
)";
  auto balance = [](const TestDatabase& db) {
    const std::string r = db.records(1).at(0);
    return r.substr(r.rfind(' ') + 1);
  };
  for (const char* take_back : {"y", "n"}) {
    TestDatabase db(kLedger);
    ASSERT_TRUE(db.created()) << db.error();
    ASSERT_EQ(balance(db), "65");
    ProgramRun r = db.work(
        std::string("M-F5\n2\nEnter\nx\ny\n<dump>\n") + take_back + "\nx\nF7\n", 1);
    ASSERT_GE(r.screens.size(), 1u);
    EXPECT_TRUE(r.shows(0, "Take those values back?")) << "screen 274";
    EXPECT_EQ(db.records(2).size(), 1u) << "line 1 is left";
    EXPECT_EQ(balance(db), *take_back == 'y' ? "5" : "65") << take_back;
    EXPECT_TRUE(db.problems().empty()) << take_back;
  }
}

}  // namespace
}  // namespace zq
