// The real program through the script console: start-up, the database
// list, the panel menu, the error path and the ends.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"
#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

class ProgramE2e : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(dir_.file(name)) << ""; }
  void make_demo(const std::string& name) {
    ASSERT_EQ(testing::create_database(dir_.path(), name, testing::demo_schema()), "");
  }
  testing::ProgramRun run(const std::string& keys, std::vector<std::string> args = {},
                          const std::string& program = testing::built_program("zq26yu")) {
    args.insert(args.begin(), "/D=" + dir_.path());
    return testing::run_program(program, args, keys, dir_.path());
  }
  testing::TempDir dir_;
};

TEST_F(ProgramE2e, DatabaseListShowsTheStructureFilesSortedAndF7Ends) {
  for (const char* name : {"shop.STR", "ACCOUNTS.STR", "zoo.str", "README.TXT"}) touch(name);
  testing::ProgramRun r = run("<dump>\nF7\n");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Directory: " + dir_.path()));
  EXPECT_EQ(r.row(0, 13), " ACCOUNTS");
  EXPECT_EQ(r.row(0, 14), " shop");
  EXPECT_EQ(r.row(0, 15), " zoo");
  EXPECT_TRUE(r.shows(0, "Databases")) << "screen 38 heads the list";
  EXPECT_TRUE(r.shows(0, "Num")) << "the lock indicators";
  // Quitting clears the screen.
  for (const std::string& line : r.screens.back()) EXPECT_EQ(line, "");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("ZQ{S0001.TMP"))) << "scratch files removed";
}

TEST_F(ProgramE2e, EachDatabaseShowsItsOwnPanels) {
  // Two databases whose panel 1 differ: after the first one's panel was
  // worked on, the second one's panel 1 is its own.
  auto schema = [](const std::string& title, const std::string& picture) {
    return "panel 1 " + title + ".DAT \"Items\"\nwindow 1 2 70 6\ntext\n " + title +
           " {1}\nend\nfield 1 " + picture + "\nindex 1 keys 1\n";
  };
  ASSERT_EQ(testing::create_database(dir_.path(), "ALPHA.STR", schema("Alpha", "A8")), "");
  ASSERT_EQ(testing::create_database(dir_.path(), "BETA.STR", schema("Beta", "G9999")), "");
  testing::ProgramRun r = run("Enter\nEnter\n<dump>\nF7\nF7\nDown\nEnter\nEnter\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Alpha"));
  EXPECT_TRUE(r.shows(1, "Beta 0000")) << "the second database's own text and number field";
}

TEST(PanelMenu, ADeletedPanelGivesBackItsIndexBlocks) {
  testing::TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  // The panel menu's delete command on the second panel, confirmed.
  const testing::ProgramRun r =
      testing::run_program(testing::built_program("zq26yu"), {"/D=" + db.path()},
                           "Enter\nDown\nDC\n<dump>\ny\n<dump>\nF7\nF7\n", db.path());
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Delete panel")) << "screen 130";
  EXPECT_FALSE(r.shows(1, "Products")) << "the second panel is gone from the menu";
  EXPECT_EQ(db.problems(), std::vector<std::string>{}) << "no index block left behind";
}

TEST_F(ProgramE2e, AnEmptyDirectoryShowsItsScreenAndZeroQuits) {
  testing::ProgramRun r = run("<dump>\n0\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.shows(0, "There is no database in this directory."));
}

TEST_F(ProgramE2e, APanelMenuOfMoreThanSixteenPanelsScrolls) {
  std::string schema;
  for (int i = 1; i <= 20; ++i) {
    schema += "panel " + std::to_string(i) + " P" + std::to_string(i) + ".DAT \"Panel no. " +
              std::to_string(i) + "\"\n";
  }
  ASSERT_EQ(testing::create_database(dir_.path(), "MANY.STR", schema), "");
  std::string keys = "Enter\n<dump>\n";
  for (int i = 0; i < 16; ++i) keys += "Down\n";
  keys += "<dump>\nEnd\n<dump>\nHome\n<dump>\nF7\nF7\n";
  const testing::ProgramRun r = run(keys);
  ASSERT_GE(r.screens.size(), 4u);
  // Sixteen rows from row 8; the selection moving past the last row
  // scrolls the list by one.
  auto rows = [&](size_t n) { return std::make_pair(r.row(n, 8), r.row(n, 23)); };
  EXPECT_EQ(rows(0), std::make_pair(std::string("  Panel no. 1"), std::string("  Panel no. 16")));
  EXPECT_EQ(rows(1), std::make_pair(std::string("  Panel no. 2"), std::string("  Panel no. 17")));
  EXPECT_EQ(rows(2), std::make_pair(std::string("  Panel no. 5"), std::string("  Panel no. 20")));
  EXPECT_EQ(rows(3), rows(0));
}

TEST_F(ProgramE2e, AnErrorShowsItsHeadingAndNumberAndTheLoopStartsAgain) {
  make_demo("SHOP.STR");
  // A data file that cannot be opened: error 114 when its records are read.
  std::filesystem::remove(dir_.file("CUSTOMER.DAT"));
  std::filesystem::create_directory(dir_.file("CUSTOMER.DAT"));
  testing::ProgramRun r = run("Enter\nEnter\n<dump>\nx\n<dump>\nF7\n");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Error")) << "screen 126";
  EXPECT_TRUE(r.shows(0, "The operation could not be completed. Error number: 114"));
  EXPECT_TRUE(r.shows(0, "Disk read error 5")) << "the notice with the DOS error";
  EXPECT_TRUE(r.shows(1, "Directory:")) << "the main loop started again";
}

TEST_F(ProgramE2e, OpeningScreenStaysUnderTheScratchDirectoryQuestion) {
  testing::ProgramRun r = testing::run_program(testing::built_program("zq26yu"),
                                               {"/D=" + dir_.file("missing")}, "<dump>\n0\n",
                                               dir_.path());
  EXPECT_EQ(r.exit_code, 1) << "the program could not start";
  ASSERT_GE(r.screens.size(), 1u);
  // The question's window covers the top rows; the rest of the opening
  // screen shows below it.
  EXPECT_TRUE(r.shows(0, "Panels hold your records. Choose a database, then a panel."))
      << "screen 110";
  // It promises only what the program does: F1 cancels, F3 helps, there
  // is no report yet.
  EXPECT_TRUE(r.shows(0, "F1 cancels an edit."));
  EXPECT_TRUE(r.shows(0, "F3 shows the help of the place you are at"));
  EXPECT_FALSE(r.shows(0, "report"));
  EXPECT_TRUE(r.shows(0, "The scratch files cannot be created")) << "screen 276";
}

TEST_F(ProgramE2e, AMissingSystemFileAsksForItsPath) {
  // A copy of the program where no system file is.
  const std::string program = dir_.file("zq26yu");
  std::filesystem::copy_file(testing::built_program("zq26yu"), program);
  testing::ProgramRun r = testing::run_program(program, {}, "<dump>\nEscape\n", dir_.path(),
                                               {{"PATH", ""}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.shows(0, "Can't find ZQ.SYS   Enter Pathname or Escape/F1/F7 to Exit"));
  EXPECT_NE(r.standard_error.find("Can't find ZQ.SYS"), std::string::npos);
}

TEST_F(ProgramE2e, ADamagedSystemFileIsRefused) {
  const std::string program = dir_.file("zq26yu");
  std::filesystem::copy_file(testing::built_program("zq26yu"), program);
  std::ofstream(dir_.file("ZQ.SYS")) << std::string(700, '\x07');
  testing::ProgramRun r = testing::run_program(program, {}, "", dir_.path(), {{"PATH", ""}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.standard_error.find("Can't access ZQ.SYS"), std::string::npos);
}

TEST_F(ProgramE2e, EndsOnAnErrorGiveAnErrorStatus) {
  std::ofstream(dir_.file("IN.TXT")) << "input\n";
  struct Case {
    std::vector<std::string> args;
    std::string said;  // on standard error, when not empty
  };
  const Case cases[] = {
      {{"/EQ=1"}, "COMMAND LINE EXECUTION ERROR"},
      {{"/EI=NOSUCH.TXT"}, "INPUT FILENAME ERROR"},
      // A batch run whose database is missing ("Can't find NOSUCH.STR" on
      // the console); the keys run out while the message waits, which
      // still ends on the error.
      {{"/EI=IN.TXT", "NOSUCH"}, ""},
  };
  for (const Case& c : cases) {
    testing::ProgramRun r = run("", c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args.front();
    EXPECT_NE(r.standard_error.find(c.said), std::string::npos) << r.standard_error;
  }
}

TEST_F(ProgramE2e, KeysRunningOutEndInOrderAndBothEditionsStart) {
  for (const char* edition : {"zq26yu", "zq26yi"}) {
    testing::ProgramRun r = run("Down\n", {}, testing::built_program(edition));
    EXPECT_EQ(r.exit_code, 0) << edition;
    EXPECT_FALSE(r.timed_out) << edition;
  }
}

}  // namespace
}  // namespace zq
