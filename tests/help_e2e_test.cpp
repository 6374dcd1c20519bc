// F3 and Ctrl+F1 through the real program: the help of each place (the
// database list, the panel list, a field by its kind or its own text, the
// list window, the editor), the general pages, paging through a long
// text, and the way back to exactly the screen the user left, with what
// was typed still there.

#include <gtest/gtest.h>

#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// A long help text: more than the six rows of the message window.
std::string long_help() {
  std::string text;
  for (int i = 1; i <= 12; ++i) {
    text += "Sentence " + std::to_string(i) + " of the code's help, a line long. ";
  }
  return text;
}

std::string schema() {
  return R"(panel 1 NOTES.DAT "Notes"
window 1 2 70 8
text
 Code  {1}
 Date  {2}
 Notes {3}
 Name  {4}
 Town  {5}
end
field 1 U6 required help ")" +
         long_help() + R"("
field 2 DMDYZ9/99/99
field 3 A40A2
field 4 A20 help "The name as the customer writes it."
field 5 A10
index 1 keys 1
record 1 "A" 2 "01/02/20" 4 "Ann"
)";
}

// Rows 1..24 of a snapshot: the screen without the status line, whose
// clock may move on between two snapshots.
std::vector<std::string> below_status_line(const ProgramRun& r, size_t n) {
  std::vector<std::string> rows;
  for (size_t row = 1; row < 25; ++row) rows.push_back(r.row(n, row));
  return rows;
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.created()) << db_.error(); }
  ProgramRun run(const std::string& keys) const {
    return testing::run_program(testing::built_program("zq26yu"), {"/D=" + db_.path()},
                                keys, db_.path());
  }
  TestDatabase db_{schema()};
};

TEST_F(HelpTest, TheDatabaseListsHelpThenTheGeneralPagesInTurnThenBackAsItWas) {
  const ProgramRun r =
      run("<dump>\nF3\n<dump>\nF3\n<dump>\nF3\n<dump>\nF3\n<dump>\nEnter\n<dump>\n");
  ASSERT_GE(r.screens.size(), 6u) << r.standard_error;
  // The list's own help in the message window, the general pages over the
  // whole screen: 11, 13, then 11 again.
  EXPECT_TRUE(r.shows(1, "Help: databases"));
  EXPECT_TRUE(r.shows(1, "Press any key to go on."));
  EXPECT_TRUE(r.shows(1, " DB")) << "the list stays under the window";
  for (const auto& [n, title] :
       {std::pair<size_t, std::string>{2, "keys that work everywhere"},
        {3, "working in a panel"},
        {4, "keys that work everywhere"}}) {
    EXPECT_TRUE(r.shows(n, title)) << n;
    EXPECT_FALSE(r.shows(n, " DB")) << n << ": the page covers the screen";
  }
  EXPECT_EQ(below_status_line(r, 5), below_status_line(r, 0));
}

TEST_F(HelpTest, EachPlaceShowsItsOwnHelp) {
  struct Case {
    const char* place;
    std::string keys;  // from the database list to the place, then F3
    const char* help;
  };
  const Case cases[] = {
      {"panel list", "Enter\nF3\n", "Help: panels"},
      {"a field of a date picture", TestDatabase::opening() + "Tab\nF3\n",
       "Help: date or time field"},
      {"a field with its own help", TestDatabase::opening() + "Tab\nTab\nTab\nF3\n",
       "The name as the customer writes it."},
      {"a text field without one", TestDatabase::opening() + "Tab\nTab\nTab\nTab\nF3\n",
       "Help: text field"},
      {"the list window", TestDatabase::opening() + "Up\nF3\n", "Help: list window"},
      {"the editor of a long text", TestDatabase::opening() + "Tab\nTab\nEnter\nF3\n",
       "Help: multi-line text"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(c.keys + "<dump>\nEnter\n<dump>\n");
    ASSERT_GE(r.screens.size(), 2u) << c.place << r.standard_error;
    EXPECT_TRUE(r.shows(0, c.help)) << c.place;
    EXPECT_FALSE(r.shows(1, c.help)) << c.place << ": Enter leaves the help";
  }
}

TEST_F(HelpTest, ALongHelpTextIsShownInPartsAndTheNextKeyAfterTheLastEndsIt) {
  const ProgramRun r =
      run(TestDatabase::opening() + "<dump>\nF3\n<dump>\nx\n<dump>\nx\n<dump>\n");
  ASSERT_GE(r.screens.size(), 4u) << r.standard_error;
  EXPECT_TRUE(r.shows(1, "Sentence 1 "));
  EXPECT_TRUE(r.shows(1, "More follows"));
  EXPECT_FALSE(r.shows(1, "Sentence 12 "));
  EXPECT_FALSE(r.shows(2, "Sentence 1 "));
  EXPECT_TRUE(r.shows(2, "Sentence 12 "));
  EXPECT_TRUE(r.shows(2, "Press any key to go on."));
  EXPECT_EQ(below_status_line(r, 3), below_status_line(r, 0))
      << "the key after the last part";
}

TEST_F(HelpTest, EscInTheHelpGivesBackTheScreenWithWhatWasTyped) {
  // Typing into the name of the stored record, help in the middle of it.
  const ProgramRun r =
      run(TestDatabase::opening() +
          "Tab\nTab\nTab\nEnd\nette\n<dump>\nF3\n<dump>\nEscape\n<dump>\n"
          "s\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 4u) << r.standard_error;
  EXPECT_TRUE(r.shows(1, "The name as the customer writes it."));
  EXPECT_EQ(below_status_line(r, 2), below_status_line(r, 0));
  EXPECT_TRUE(r.shows(3, "Annettes"));
  EXPECT_EQ(db_.records(), std::vector<std::string>{"1\tA\t 1/02/20\t\tAnnettes\t"});
}

TEST_F(HelpTest, ShiftF3InAFieldsHelpEditsItsOwnTextWhichTheDatabaseKeeps) {
  const std::string to_town = TestDatabase::opening() + "Tab\nTab\nTab\nTab\n";
  const ProgramRun first = run(to_town +
                               "F3\nS-F3\n<dump>\nWhere the customer lives.\nF7\n"
                               "<dump>\nF3\n<dump>\nEnter\nF7\n");
  ASSERT_GE(first.screens.size(), 3u) << first.standard_error;
  EXPECT_TRUE(first.shows(0, "F7 keeps it")) << "the editor in the message window";
  EXPECT_FALSE(first.shows(1, "Where the customer")) << "the viewer has ended";
  EXPECT_TRUE(first.shows(2, "Where the customer lives."));
  // Stored with the field: a new run shows it, and it can be changed
  // again (the old text replaced).
  const ProgramRun second =
      run(to_town + "F3\n<dump>\nS-F3\nEnd\n Or works.\nF7\nF3\n<dump>\nEnter\nF7\n");
  ASSERT_GE(second.screens.size(), 2u) << second.standard_error;
  EXPECT_TRUE(second.shows(0, "Where the customer lives."));
  EXPECT_TRUE(second.shows(1, "Where the customer lives. Or works."));
  EXPECT_EQ(db_.problems(), std::vector<std::string>{})
      << "no object left behind or lost";
  EXPECT_NE(
      db_.schema().find("field 5 A10 help \"Where the customer lives. Or works.\""),
      std::string::npos)
      << db_.schema();
}

TEST_F(HelpTest, TheShellKeyAnswersThatNoShellRunsAndLeavesTheScreenAsItWas) {
  const ProgramRun r =
      run(TestDatabase::opening() + "<dump>\nC-F1\n<dump>\nx\n<dump>\n");
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_TRUE(r.shows(1, "No shell program is running"));
  EXPECT_EQ(below_status_line(r, 2), below_status_line(r, 0));
}

}  // namespace
}  // namespace zq
