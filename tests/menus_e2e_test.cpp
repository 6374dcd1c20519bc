// A database's own menus through the real program, on the demo with its
// menus (demo/menus.schema): it starts
// in its first menu, an entry opens a panel at a key, another a submenu
// where a key typed by the user opens a panel, a locked entry asks for its
// password (never shown) and refuses a wrong one, and the menus hand over
// to the panel list or leave the database. An entry that would start an
// outside program only says that no shell runs.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"
#include "tests/program_runner.h"

namespace zq {
namespace {

using testing::ProgramRun;

class MenusTest : public ::testing::Test {
 protected:
  ProgramRun run(const std::string& schema, const std::string& keys) {
    const std::string error = testing::create_database(dir_.path(), "SHOP.STR", schema);
    EXPECT_EQ(error, "");
    return testing::run_program(testing::built_program("zq26yu"), {"/D=" + dir_.path()},
                                "Enter\n" + keys, dir_.path());
  }
  testing::TempDir dir_;
};

TEST_F(MenusTest, TheDemoStartsInItsMenuAndItsEntriesDoWhatTheySay) {
  const ProgramRun r = run(testing::demo_schema() + "\n" + testing::demo_menus(),
                           "<dump>\n"
                           "2\nEnter\n<dump>\nF7\n"  // Products at the key SAW
                           "4\nEnter\n<dump>\n"      // the submenu
                           "1\nEnter\nHAM\nEnter\n<dump>\nF7\n"  // a key typed
                           "F1\n<dump>\n"  // back to the first menu
                           "9\nEnter\nsho\n<dump>\nEnter\n<dump>\n"  // a wrong password
                           "9\nEnter\nshop\nEnter\n<dump>\nF7\n"     // the right one
                           "5\nEnter\n<dump>\n");                    // the panel list
  ASSERT_GE(r.screens.size(), 10u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "The shop"));
  EXPECT_TRUE(r.shows(0, "2  Products, from the saws on"));
  EXPECT_TRUE(r.shows(1, "SAW-22")) << "the first product whose code begins with SAW";
  EXPECT_TRUE(r.shows(2, "Products, at a code you type"));
  EXPECT_TRUE(r.shows(3, "HAM-01"));
  EXPECT_TRUE(r.shows(4, "The shop"));
  // The password prompt shows blanks for what is typed.
  EXPECT_NE(r.row(5, 24).find("Password:"), std::string::npos) << r.row(5, 24);
  EXPECT_EQ(r.row(5, 24).find("sho"), std::string::npos) << r.row(5, 24);
  EXPECT_TRUE(r.shows(6, "The shop")) << "a wrong password opens nothing";
  EXPECT_FALSE(r.shows(6, "Unit price"));
  EXPECT_TRUE(r.shows(7, "HAM-01")) << "the right password opens the products";
  EXPECT_TRUE(r.shows(8, "Order lines")) << "the panel list";
}

TEST_F(MenusTest, EscInASubmenuGoesToTheFirstMenuAndThereLeavesTheDatabase) {
  const ProgramRun r = run(testing::demo_schema() + "\n" + testing::demo_menus(),
                           "4\nEnter\n<dump>\nEscape\n<dump>\nEscape\n<dump>\n");
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Products, at a code you type"));
  EXPECT_TRUE(r.shows(1, "The shop"));
  EXPECT_TRUE(r.shows(2, "Databases")) << "the list of databases";
}

TEST_F(MenusTest, AReportEntryRunsItsReportWithItsStoredOptions) {
  // Submenu 2's second entry is the customer list: it runs to the viewer
  // without its options editor, and Esc comes back to the menu.
  const ProgramRun r = run(testing::demo_schema() + "\n" + testing::demo_menus(),
                           "4\nEnter\n2\nEnter\n<dump>\nEscape\n<dump>\n");
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_EQ(r.row(0, 1), "Customers");
  EXPECT_EQ(r.row(0, 3),
            " 001003  Baker & Sons                              Salisbury");
  EXPECT_TRUE(r.shows(1, "The customer list")) << "the submenu again";
}

TEST_F(MenusTest, AnOutsideProgramIsNeverStartedAMissingPanelIsSaidMaintenanceOpens) {
  const std::string schema = R"(panel 1 A.DAT "A"
window 1 2 70 4
text
 Code {1}
end
field 1 U6
index 1 keys 1
record 1 "X1"
menu 1
text
;Tools
end
entry 1 program "touch STARTED"
entry 2 panel 7
entry 3 panel 1 key "ZZ"
entry 4 submenu 2
entry 5 maintenance
end
menu 2
text
;Deeper
end
entry 1 submenu 1
end
)";
  const ProgramRun r =
      run(schema,
          "1\nEnter\n<dump>\nx\n2\nEnter\n<dump>\nx\n3\nEnter\n<dump>\nx\n"
          "50\nEnter\n<dump>\n"
          "5\nEnter\n<dump>\n0\n<dump>\n");
  ASSERT_GE(r.screens.size(), 4u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "No shell program is running"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("STARTED"))) << "the command ran";
  EXPECT_TRUE(r.shows(1, "This entry names a panel the database does not have"));
  EXPECT_TRUE(r.shows(1, "Panel: 7"));
  EXPECT_TRUE(r.shows(2, "No record has the key"));
  EXPECT_TRUE(r.shows(3, "Tools")) << "an empty entry leaves the menu as it is";
  ASSERT_GE(r.screens.size(), 6u);
  EXPECT_TRUE(r.shows(4, "rebuild indexes"))
      << "the maintenance entry: the utilities menu";
  EXPECT_TRUE(r.shows(5, "Tools")) << "leaving the utilities: the menu again";
}

// The menu editor (Alt+F8 in a menu) lists the used entries, and every
// change it makes is what the menus then do.
TEST_F(MenusTest, TheMenuEditorCreatesMovesAndDeletesEntriesThatTheMenusThenRun) {
  const ProgramRun r =
      run(testing::demo_schema() + "\n" + testing::demo_menus(),
          "M-F8\n<dump>\n"
          // Entry 6: Products at the key HAM, no password.
          "3\n6\nEnter\n1\n2\nEnter\nEnter\nHAM\nEnter\nEnter\n<dump>\n"
          "4\n6\nEnter\n3\nEnter\n<dump>\n"  // moved to place 3
          "5\n4\nEnter\n<dump>\n"            // the former 3 deleted
          "2\n20 40\nEnter\n"                // the number typed at 20, 40
          "0\n3\n<dump>\nEnter\n<dump>\n");
  ASSERT_GE(r.screens.size(), 6u) << r.standard_error;
  EXPECT_EQ(r.row(0, 3), "  1 P1");
  EXPECT_EQ(r.row(0, 4), "  2 P2 SAW");
  EXPECT_EQ(r.row(0, 6), "  4 Submenu");
  EXPECT_EQ(r.row(0, 7), "  5 Panel list");
  EXPECT_EQ(r.row(0, 8), "  9 *P2") << "a password is marked";
  EXPECT_TRUE(r.shows(1, "  6 P2 HAM"));
  const std::vector<std::string> moved = {"  3 P2 HAM", "  4 P3", "  5 Submenu",
                                          "  6 Panel list"};
  for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(r.row(2, 5 + i), moved[i]);
  EXPECT_EQ(r.row(3, 5), "  3 P2 HAM");
  EXPECT_EQ(r.row(3, 6), "  5 Submenu") << "entry 4 deleted";
  EXPECT_TRUE(r.shows(4, "The shop")) << "leaving the editor: the menu again";
  EXPECT_EQ(r.cells(4, 20, 40, 2), "3") << "where the number is typed now";
  EXPECT_TRUE(r.shows(5, "HAM-01")) << "the new entry 3 opens Products at HAM";
}

TEST_F(MenusTest, TheMenuEditorMakesALockedSubmenuWithAReportAndEditsTheMenuText) {
  const ProgramRun r = run(testing::demo_schema() + "\n" + testing::demo_menus(),
                           "M-F8\n"
                           "1\nDown\n 7  The corner\nEnter\nF7\n"  // the menu's text
                           "3\n7\nEnter\n5\npw\nEnter\n"           // a submenu, locked
                           "6\n7\nEnter\n3\n1\nEnter\n2\n1\nEnter\nEnter\n<dump>\n"
                           "0\n0\n<dump>\n"
                           "7\nEnter\nno\nEnter\n<dump>\n"  // a wrong password
                           "7\nEnter\npw\nEnter\n1\nEnter\n<dump>\n");
  ASSERT_GE(r.screens.size(), 4u) << r.standard_error;
  EXPECT_EQ(r.row(0, 3), "  1 Report") << "the submenu's entries";
  EXPECT_EQ(r.row(1, 2), " 7  The corner") << "the text as edited";
  EXPECT_EQ(r.row(1, 3), " 1  Customers");
  EXPECT_TRUE(r.shows(2, "The corner")) << "a wrong password opens nothing";
  EXPECT_EQ(r.row(3, 1), "Customers") << "the submenu's report ran";
  EXPECT_EQ(r.row(3, 3),
            " 001003  Baker & Sons                              Salisbury");
}

}  // namespace
}  // namespace zq
