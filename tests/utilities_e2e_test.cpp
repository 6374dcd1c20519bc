// The utilities menu through the real program: the collating table
// edited and saved, and the indexes it orders rebuilt.

#include <gtest/gtest.h>

#include <optional>

#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

constexpr char kNames[] = R"(panel 1 NAMES.DAT "Names"
window 1 2 70 12
text
 Name  {1}
 Note  {2}
end
field 1 U8 required
field 2 A20
index 1 keys 1
)";

class Utilities : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.emplace(kNames);
    ASSERT_TRUE(db_->created()) << db_->error();
    db_->work(testing::TestDatabase::typed_pairs(
                  {{"a", "first"}, {"b", "second"}, {"c", "third"}}) +
              "F7\nF7\n");
    ASSERT_EQ(db_->records().size(), 3u);
  }
  std::optional<testing::TestDatabase> db_;
};

// The names as the list window shows them, top to bottom.
std::vector<std::string> listed(const std::vector<std::string>& screen) {
  std::vector<std::string> names;
  for (const std::string& line : screen) {
    for (const char* name : {"│A ", "│B ", "│C "}) {
      if (line.starts_with(name)) names.push_back(std::string(1, line[3]));
    }
  }
  return names;
}

TEST_F(Utilities, ASavedCollatingTableReordersTheIndexes) {
  // Shift+F6 opens the menu; 3 the collating table; entry 65 ("A") is
  // given the place 74, after "B" (72) and "C" (73); F7 saves it and
  // rebuilds the indexes (which drop the keys typed ahead of it: the
  // dump after F7 waits for it to end).
  testing::ProgramRun r = db_->work(
      "S-F6\n<dump>\n3\n<dump>\nRight\nDown\n7\n4\nEnter\n<dump>\nF7\n<dump>\n0\nF8\n<"
      "dump>\n"
      "Escape\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 5u);
  EXPECT_TRUE(r.shows(0, "3 collating table"));
  EXPECT_TRUE(r.shows(1, "065 A 065 A     129"));
  EXPECT_TRUE(r.shows(2, "065 A 074 J     129")) << "the live table at once";
  EXPECT_TRUE(r.shows(3, "3 collating table")) << "back in the menu";
  EXPECT_EQ(listed(r.screens[4]), (std::vector<std::string>{"B", "C", "A"}));
  // The indexes agree with the stored table: the check reads it too.
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
  // And the next opening uses it.
  testing::ProgramRun again = db_->work("F8\n<dump>\nEscape\nF7\nF7\n");
  ASSERT_GE(again.screens.size(), 1u);
  EXPECT_EQ(listed(again.screens[0]), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(Utilities, F1PutsTheStoredTableBackAndEscapeStoresNothing) {
  testing::ProgramRun r = db_->work(
      "S-F6\n3\nRight\nDown\n7\n4\nEnter\nF1\n3\n<dump>\n"
      "Right\nDown\n9\n9\nEnter\nEscape\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "065 A 065 A     129")) << "F1: the stored table again";
  testing::ProgramRun again =
      db_->work("S-F6\n3\n<dump>\nEscape\n0\nF8\n<dump>\nEscape\nF7\nF7\n");
  ASSERT_GE(again.screens.size(), 2u);
  EXPECT_TRUE(again.shows(0, "065 A 065 A     129")) << "Esc stored nothing";
  EXPECT_EQ(listed(again.screens[1]), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

TEST_F(Utilities, RebuildingThisPanelsIndexesReadsItsRecords) {
  // 1, then 1: the indexes of the panel on the screen emptied and filled
  // again from its records.
  db_->work("S-F6\n1\n1\n0\nF7\nF7\n");
  EXPECT_EQ(db_->records().size(), 3u);
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
  testing::ProgramRun r = db_->work("F8\n<dump>\nEscape\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_EQ(listed(r.screens[0]), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(UtilitiesNational, TheDateOrderChangesHowDatesAreTypedAndShown) {
  testing::TestDatabase db(R"(panel 1 DATES.DAT "Dates"
window 1 2 70 12
text
 Name  {1}
 Date  {2}
end
field 1 U8 required
field 2 DZ9/99/99
index 1 keys 1
)");
  ASSERT_TRUE(db.created()) << db.error();
  // 2 the national settings; 1 the date order, 4 the fifth order (day,
  // year, month); 0 leaves them and the menu.
  testing::ProgramRun r = db.work(
      "S-F6\n2\n<dump>\n1\n4\n<dump>\n0\n0\nx\nTab\n2/99/01\nF7\n<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "Order of dates"));
  EXPECT_TRUE(r.shows(0, "JAN FEB MAR"));
  EXPECT_TRUE(r.shows(2, "Date   2/99/01"));
  // Stored as 2 January 1999 (zqtool dump shows dates in its own order,
  // month first).
  EXPECT_EQ(db.records(), std::vector<std::string>{"1\tX\t 1/02/99"});
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
  // The order is the database's: the next opening shows it so.
  testing::ProgramRun again = db.work("<dump>\nF7\nF7\n");
  ASSERT_GE(again.screens.size(), 1u);
  EXPECT_TRUE(again.shows(0, "Date   2/99/01"));
}

}  // namespace
}  // namespace zq
