// What a new user meets first, through the real program: the database
// list's keys, keys whose function is not there yet, dates, long texts,
// restricted links, the log-in and the demo database itself.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// ---- The database list -------------------------------------------------------------

TEST(NewUserDatabaseList, OnlyF7AndNoughtEndTheProgram) {
  TestDatabase db("panel 1 A.DAT\ntext\n {1}\nend\nfield 1 A4\nindex 1 keys 1\n");
  ASSERT_TRUE(db.created()) << db.error();
  // F1 acts as F7's command there, F10, Alt+9 and Alt+0 give it too: none
  // of them is the F7 key, so the list stays.
  for (const char* key : {"F1", "F10", "M-9", "M-0", "F9"}) {
    ProgramRun r =
        testing::run_program(testing::built_program("zq26yu"), {"/D=" + db.path()},
                             std::string(key) + "\n<dump>\nF7\n", db.path());
    ASSERT_GE(r.screens.size(), 2u) << key << " ended the program";
    EXPECT_TRUE(r.shows(0, "Directory:")) << key;
    EXPECT_EQ(r.exit_code, 0) << key;
  }
}

TEST(NewUserDatabaseList, AfterNameTakenTheNewDatabasePromptComesBackWhole) {
  TestDatabase db("panel 1 A.DAT\ntext\n {1}\nend\nfield 1 A4\nindex 1 keys 1\n");
  ASSERT_TRUE(db.created()) << db.error();
  ProgramRun r =
      testing::run_program(testing::built_program("zq26yu"), {"/D=" + db.path()},
                           "1\nDB\nEnter\n<dump>\nx\n<dump>\nEscape\nF7\n", db.path());
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Name taken"));
  EXPECT_TRUE(r.shows(1, "Type the name of the new database")) << "screen 122 again";
  EXPECT_FALSE(r.shows(1, "Name taken"));
}

// ---- The record screen -------------------------------------------------------------

class NewUserDemo : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.created()) << db_.error(); }
  void TearDown() override { EXPECT_EQ(db_.problems(), std::vector<std::string>{}); }
  // The demo's panel `down` rows down the panel list (0 customers, 1
  // products, 2 orders, 3 order lines).
  ProgramRun work(const std::string& keys, int down = 0) {
    return db_.work(keys, down);
  }

  TestDatabase db_{testing::demo_schema()};
};

TEST_F(NewUserDemo, NotesAreTypedStoredShownChangedAndDeletedWithTheirRecord) {
  // The first customer's notes (Tab from the name six times) are a long
  // text of two paragraphs; typing there opens the editor in the field.
  const std::string to_notes = "Tab\nTab\nTab\nTab\nTab\nTab\n";
  ProgramRun r = work(to_notes + "Hello there. \nEnter\n<dump>\nF7\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Hello there."));
  EXPECT_TRUE(r.shows(0, "Orders by phone on Mondays"));
  EXPECT_FALSE(r.shows(0, "Long texts cannot")) << "the notice is gone";
  const std::string first = db_.records()[0];
  EXPECT_NE(first.find("\tHello there. \\nOrders by phone on Mondays"), std::string::npos)
      << first;
  EXPECT_EQ(db_.problems(), std::vector<std::string>{}) << "the old notes were released";

  // Shown again after reopening; changed at its end; the record stored.
  r = work("<dump>\n" + to_notes + "Home\nHome\nDown\n Call first.\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Hello there."));
  EXPECT_NE(db_.records()[0].find("Pays within 30 days. Call first."), std::string::npos)
      << db_.records()[0];
  EXPECT_EQ(db_.problems(), std::vector<std::string>{});

  // Esc on a changed text asks whether to keep it; kept, the cursor
  // stays in the field with the change, and F7 there stores the record.
  r = work(to_notes + "Kept. \nEscape\ny\nF7\nF7\nF7\n");
  EXPECT_NE(db_.records()[0].find("\tKept. Hello there."), std::string::npos)
      << db_.records()[0];
  EXPECT_EQ(db_.problems(), std::vector<std::string>{});

  // A change given up leaves the text file as it was.
  r = work(to_notes + "Gone\nF7\nF1\ny\nF7\nF7\n");
  EXPECT_EQ(db_.records()[0].find("Gone"), std::string::npos) << db_.records()[0];
  EXPECT_EQ(db_.problems(), std::vector<std::string>{});

  // Deleting the record frees its text.
  const size_t before = db_.records().size();
  r = work("S-F5\ny\nF7\nF7\n");
  EXPECT_EQ(db_.records().size(), before - 1);
  EXPECT_EQ(db_.problems(), std::vector<std::string>{}) << "no text is left unnamed";
}

TEST_F(NewUserDemo, AnInvalidDateIsNamedAndEscapeGivesTheStoredOneBackInPlace) {
  // The first customer's "Since" (four Tabs from the name) is 03/14/19.
  ProgramRun r = work(
      "Tab\nTab\nTab\nTab\n13/45/99\nEnter\n<dump>\nEscape\n<dump>\n"
      "01/02/20\nEnter\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "The value is not valid here.")) << "message 63";
  EXPECT_TRUE(r.shows(0, "Since     13/45/99"))
      << "the typed text stays to be corrected";
  EXPECT_TRUE(r.shows(1, "Since      3/14/19")) << "Esc: the stored value";
  // The cursor stayed on the date: the next date typed went there, not
  // into the town before it.
  const std::vector<std::string> customers = db_.records(1);
  ASSERT_FALSE(customers.empty());
  EXPECT_NE(customers[0].find("\tPortsmouth\t"), std::string::npos) << customers[0];
  EXPECT_NE(customers[0].find("\t 1/02/20\t"), std::string::npos) << customers[0];
}

constexpr char kOrdersAndLines[] = R"(panel 1 ORD.DAT "Orders"
window 1 2 70 8
text
 Order {1}
 Lines {2}
end
field 1 G9999 required
field 2 marker
index 1 keys 1
link 2 panel 2 index 1 keys 1 start 2
record 1 "1"
record 1 "2"

panel 2 LIN.DAT "Lines"
window 1 2 70 8
text
 Order {1}
 Line  {2}
 Item  {3}
end
field 1 G9999 required
field 2 G99 required
field 3 A10
index 1 keys 1 2
record 1 "1" 2 "1" 3 "first"
record 1 "2" 2 "1" 3 "other"
)";

TEST(NewUserRestrictedLink, PageDownPastTheLastLineOfAnOrderStartsItsNextLine) {
  TestDatabase db(kOrdersAndLines);
  ASSERT_TRUE(db.created()) << db.error();
  // Order 1's lines through its marker: one stored, then PgDn past it
  // twice gives the empty screen with the order filled in, a new line
  // each time.
  ProgramRun r = db.work(
      "Tab\nDown\nPageDown\n<dump>\n2\nTab\nsecond\nF7\n"
      "PageDown\nBTab\n3\nTab\nthird\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Order 0001")) << "pre-filled from the link key";
  EXPECT_TRUE(r.shows(0, "Line  00")) << "an empty screen, not the last line again";
  EXPECT_EQ(db.records(2),
            (std::vector<std::string>{"1\t0001\t01\tfirst", "2\t0002\t01\tother",
                                      "3\t0001\t02\tsecond", "4\t0001\t03\tthird"}));
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

TEST_F(NewUserDemo, AnOrderTakesLinesForProductsOtherOrdersHaveToo) {
  // Order 5002 (PgDn from 5001), its lines through the marker, and PgDn
  // past its one line: a second line for the hammer order 5001 has too.
  ProgramRun r = work(
      "PageDown\nTab\nTab\nDown\nPageDown\n2\nTab\nham-01\nTab\n2\nTab\n"
      "14.50\nF7\n<dump>\nF7\n<dump>\nF7\nF7\nF7\n",
      2);
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_FALSE(r.shows(0, "Duplicate key"));
  EXPECT_TRUE(r.shows(0, "Amount            29.00"));
  EXPECT_TRUE(r.shows(1, "Order number  005002"));
  EXPECT_TRUE(r.shows(1, "Total              122.00"))
      << "93.00 and the new line's 29.00";
  EXPECT_EQ(db_.records(4).back(), "4\t005002\t002\tHAM-01\t    2\t     14.50");
}

TEST_F(NewUserDemo, FourPutsTheOldValueBackOnTheScreen) {
  ProgramRun r = work("Tab\nElm Road\nF4\n<dump>\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Street    12 Quay Street"));
  EXPECT_FALSE(r.shows(0, "Elm Road"));
}

TEST_F(NewUserDemo, LeavingARecordTakenIntoEditingUntouchedAsksNothing) {
  // F6, then the Orders marker (Down twice): nothing was typed.
  ProgramRun r = work("F6\nDown\nDown\n<dump>\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_FALSE(r.shows(0, "Store changes?"));
  EXPECT_TRUE(r.shows(0, "Viewing a linked record.")) << "the orders of the customer";
}

TEST_F(NewUserDemo, APanelMadeInTheProgramIsSoundBeforeItsDataFileExists) {
  // "r" in the panel menu makes a panel; its data file comes when the
  // panel is first opened.
  ProgramRun r = testing::run_program(
      testing::built_program("zq26yu"), {"/D=" + db_.path()},
      "Enter\nr\nNEW.DAT\nEnter\n<dump>\nEscape\nF7\n", db_.path());
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "NEW.DAT")) << "the new panel in the menu";
  // TearDown: zqtool check finds nothing wrong.
}

TEST(NewUserCheck, AMissingDataFileOfAPanelWithIndexEntriesIsStillAProblem) {
  TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  ASSERT_EQ(std::remove(db.file("PRODUCT.DAT").c_str()), 0);
  const std::vector<std::string> problems = db.problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("PRODUCT.DAT is missing"), std::string::npos)
      << problems[0];
}

// ---- Where the message boxes go -----------------------------------------------------

constexpr char kTopPanels[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code {1}
end
field 1 A4 required
index 1 keys 1
record 1 "A"

panel 2 USES.DAT "Uses"
window 1 2 70 8
text
 Use   {1}
 Item  {2}
 Items {3}
end
field 1 A4 required
field 2 A4
field 3 marker
index 1 keys 1
link 2 panel 1 index 1 keys 2
link 3 panel 1 index 1 keys 2
record 1 "U" 2 "A"
)";

// The first row of snapshot n that shows `text`, or -1.
int row_showing(const ProgramRun& r, size_t n, const std::string& text) {
  for (size_t row = 0; row < 25; ++row) {
    if (r.row(n, row).find(text) != std::string::npos) return static_cast<int>(row);
  }
  return -1;
}

TEST(NewUserMessageBoxes, APanelAtTheTopGetsItsBoxesBelowIt) {
  TestDatabase db(kTopPanels);
  ASSERT_TRUE(db.created()) << db.error();
  // A duplicate code; a link to an item that does not exist; leaving an
  // edited record through its marker. (When the keys run out the program
  // ends in order.)
  struct Case {
    const char* keys;
    int panel_down;
    const char* text;
  };
  const Case cases[] = {{"PageDown\nA\nF7\n<dump>\n", 0, "Duplicate key"},
                        {"Tab\nZ\nDown\n<dump>\n", 1, "No linked record was found."},
                        {"F6\nx\nTab\nTab\nDown\n<dump>\n", 1, "Store changes?"}};
  for (const Case& c : cases) {
    ProgramRun r = db.work(c.keys, c.panel_down);
    ASSERT_FALSE(r.screens.empty()) << c.text;
    EXPECT_GE(row_showing(r, 0, c.text), 17) << c.text << ": below the panel";
  }
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zq
