// The settings menu (key 5 of the utilities menu) through the real
// program: the on/off settings and what they change, the letter tables
// and the printer table edited and stored, and the password dialog.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <regex>

#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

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

std::vector<uint8_t> contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SettingsMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.emplace(kNames);
    ASSERT_TRUE(db_->created()) << db_->error();
  }
  // The state a line of the settings display shows, "on" or "off".
  static std::string state(const ProgramRun& r, size_t n, const std::string& line) {
    for (size_t row = 0; row < 25; ++row) {
      const std::string text = r.row(n, row);
      if (text.find(line) != std::string::npos)
        return text.substr(text.find_last_of(' ') + 1);
    }
    return "(not shown)";
  }
  std::optional<TestDatabase> db_;
};

// 1 is stored with the database; 4, 7 and 8 last for the run. Upper-case
// input turned on makes a letter typed into a plain text field a capital.
// The record being typed when the menu opens stays.
TEST_F(SettingsMenu, TheOnOffSettingsAndWhereTheyLast) {
  const ProgramRun r = db_->work(
      "ab\nS-F6\n5\n<dump>\n1\n4\n7\n8\n<dump>\n0\n0\nTab\nxy\n<dump>"
      "\nF1\ny\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_EQ(state(r, 0, "Clock on the status line"), "on");
  EXPECT_EQ(state(r, 0, "Letters typed as capitals"), "off");
  EXPECT_EQ(state(r, 0, "Grey - and + turn the pages"), "off");
  EXPECT_EQ(state(r, 1, "Clock on the status line"), "off");
  EXPECT_EQ(state(r, 1, "Letters typed as capitals"), "on");
  EXPECT_EQ(state(r, 1, "Grey - and + turn the pages"), "on");
  EXPECT_NE(state(r, 0, "Keys typed during long work"),
            state(r, 1, "Keys typed during long work"));
  EXPECT_TRUE(r.shows(2, "Name  AB")) << r.row(2, 2);
  EXPECT_TRUE(r.shows(2, "Note  XY")) << r.row(2, 3);
  const std::regex clock("[0-9][0-9]:[0-9][0-9]");
  EXPECT_TRUE(std::regex_search(r.row(0, 0), clock)) << r.row(0, 0);
  EXPECT_FALSE(std::regex_search(r.row(2, 0), clock))
      << "the clock is off: " << r.row(2, 0);

  const ProgramRun again =
      db_->work("<dump>\nS-F6\n5\n<dump>\nF3\n<dump>\nEnter\n0\n0\nF7\nF7\n");
  ASSERT_GE(again.screens.size(), 3u);
  EXPECT_TRUE(again.shows(2, "Help: settings")) << "F3: the menu's own help";
  EXPECT_EQ(state(again, 1, "Clock on the status line"), "off") << "stored";
  EXPECT_EQ(state(again, 1, "Letters typed as capitals"), "off") << "for one run only";
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

// Ctrl+A types the character of its table entry: 168 as delivered, 65 once
// the entry is changed and saved, and still 65 at the next opening. Esc
// leaves the tables as they were.
TEST_F(SettingsMenu, TheLetterTablesChangeWhatCtrlAndAltType) {
  db_->work("F7\nF7\n");  // the first opening completes the structure file
  const std::vector<uint8_t> before = contents(db_->file("DB.STR"));
  ProgramRun r = db_->work(
      "S-F6\n5\n3\n<dump>\n6\n5\nEnter\nEscape\n0\n0\nTab\nC-a\n<dump>"
      "\nF1\ny\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "A  168 ¿")) << r.row(0, 10);
  EXPECT_TRUE(r.shows(0, "A  234 Ω")) << "the Alt table beside it";
  EXPECT_TRUE(r.shows(1, "Note  ¿")) << r.row(1, 3);
  EXPECT_EQ(contents(db_->file("DB.STR")), before) << "Esc stores nothing";

  // The Alt entry of A (third column) becomes 66, Ctrl+A 65.
  r = db_->work(
      "S-F6\n5\n3\n6\n5\nEnter\nRight\nRight\n6\n6\nEnter\n<dump>\nF7\n0\n0\nTab\nC-"
      "a\nM-"
      "a\n<dump>\n"
      "F1\ny\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "A  065 A")) << r.row(0, 10);
  EXPECT_TRUE(r.shows(0, "A  066 B")) << r.row(0, 10);
  EXPECT_TRUE(r.shows(1, "Note  AB")) << r.row(1, 3);

  r = db_->work("Tab\nC-a\nM-a\n<dump>\nF1\ny\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Note  AB")) << "the stored tables: " << r.row(0, 3);
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

// The printer table is edited like the other byte tables, in force at
// once (Print Screen sends "B" for each "N" of the record screen) and
// stored.
TEST_F(SettingsMenu, ThePrinterTableIsEditedAndStored) {
  const std::string printer = db_->file("LPT1.OUT");
  std::string to_n = "Right\n";  // entry 64, then down to 78 ("N")
  for (int i = 0; i < 14; ++i) to_n += "Down\n";
  ProgramRun r =
      testing::run_program(testing::built_program("zq26yu"), {"/D=" + db_->path()},
                           TestDatabase::opening() + "S-F6\n5\n6\n<dump>\n" + to_n +
                               "6\n6\nEnter\n<dump>\nF7\n<dump>\n0\n0\nM-F12\nF7\nF7\n",
                           db_->path(), {{"ZQ_LPT1", printer}});
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Printer table"));
  EXPECT_TRUE(r.shows(0, "078 N 078 N"));
  EXPECT_TRUE(r.shows(1, "078 N 066 B"));
  EXPECT_TRUE(r.shows(2, "Clock on the status line")) << "back in the menu";
  const std::string printed = testing::read_file(printer);
  EXPECT_NE(printed.find(" Bame"), std::string::npos) << printed.substr(0, 400);
  EXPECT_EQ(printed.find(" Name"), std::string::npos);

  r = db_->work("S-F6\n5\n6\n" + to_n + "<dump>\nEscape\n0\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "078 N 066 B")) << "stored";
}

// Key 2 is the password dialog: a master password set there guards the
// definitions from the next opening on, the menu's own editors too.
TEST_F(SettingsMenu, ThePasswordsEntrySetsTheMasterPassword) {
  ProgramRun r = db_->work(
      "S-F6\n5\n2\n<dump>\nboss\nEnter\nboss\nEnter\n<dump>\nF1\n0\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Master password"));
  EXPECT_TRUE(r.shows(0, "Password: ----------"));
  EXPECT_TRUE(r.shows(1, "Data password")) << "the master password was taken";
  for (const auto& screen : r.screens)
    for (const std::string& row : screen)
      EXPECT_EQ(row.find("boss"), std::string::npos) << row;

  const std::vector<std::string> keys = {"wrong", "boss"};
  for (const std::string& typed : keys) {
    SCOPED_TRACE(typed);
    r = db_->work("S-F6\n5\n6\n" + typed + "\nEnter\n<dump>\nEscape\n0\n0\nF7\nF7\n");
    ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
    EXPECT_EQ(r.shows(0, "Printer table"), typed == "boss") << r.row(0, 1);
  }
}

}  // namespace
}  // namespace zq
