// The demo database with its own menus, in the real program in a real
// terminal (tmux): it starts in its first menu, opens a panel at a key,
// opens the menu editor on Alt+F8, refuses a locked entry without its
// password, runs a report from a
// submenu, hands over to the panel list, and from there runs a report to
// a file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/temp_dir.h"
#include "tmux_harness.h"

namespace zq {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool contains(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// The demo with its menus, as the run command builds it.
bool make_demo_with_menus(const testing::TempDir& dir) {
  std::ofstream(dir.file("shop.schema"))
      << slurp(ZQ_SOURCE_DIR "/demo/shop.schema") << "\n"
      << slurp(ZQ_SOURCE_DIR "/demo/menus.schema");
  return std::system((std::string(ZQ_TOOL) + " create " + dir.file("shop.schema") +
                      " " + dir.file("SHOP.STR") + " > /dev/null")
                         .c_str()) == 0;
}

// Waits until `path` holds `text`: a report run writes its file while the
// test reads the pane.
bool wait_for_file_text(const std::string& path, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (contains(slurp(path), text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(MenusTmux, TheDemoStartsInItsMenusWhoseEntriesWorkAndAReportRunsToAFile) {
  if (!testing::TmuxSession::tmux_available()) {
    GTEST_SKIP() << "tmux is not installed or does not run here; this test needs it";
  }
  testing::TempDir dir;
  const std::string d = dir.path();
  ASSERT_TRUE(make_demo_with_menus(dir));
  testing::TmuxSession session(
      "cd " + d + "; " ZQ_PROGRAM " /D=" + d + "; echo program ended; exec sleep 600",
      80, 25);
  auto step = [&](const std::vector<std::string>& keys, const std::string& then) {
    session.send_keys(keys);
    return session.wait_for_text(then);
  };
  ASSERT_TRUE(session.wait_for_text(" SHOP")) << session.capture();
  ASSERT_TRUE(step({"Enter"}, "Products, from the saws on")) << session.capture();

  // Entry 2 opens the products at the first code beginning with SAW.
  ASSERT_TRUE(step({"2", "Enter"}, "SAW-22")) << session.capture();
  ASSERT_TRUE(step({"F7"}, "Products, for the manager")) << session.capture();

  // Alt+F8 from the terminal: the menu editor lists the entries; 0 leaves.
  ASSERT_TRUE(step({"M-F8"}, "Menu editor")) << session.capture();
  EXPECT_TRUE(contains(session.capture(), "  2 P2 SAW")) << session.capture();
  session.send_keys({"0"});
  ASSERT_TRUE(session.wait_for([](const std::string& screen) {
    return !contains(screen, "Menu editor") &&
           contains(screen, "Products, for the manager");
  })) << session.capture();

  // Entry 9 is locked: a wrong password leaves the menu as it was.
  ASSERT_TRUE(step({"9", "Enter"}, "Password:")) << session.capture();
  session.send_keys({"n", "o", "p", "e", "Enter"});
  ASSERT_TRUE(session.wait_for([](const std::string& screen) {
    return !contains(screen, "Password:") &&
           contains(screen, "Products, for the manager");
  })) << session.capture();
  EXPECT_FALSE(contains(session.capture(), "Unit price")) << session.capture();

  // The submenu, and its report on the screen; Esc comes back to it.
  ASSERT_TRUE(step({"4", "Enter"}, "Products, at a code you type"))
      << session.capture();
  ASSERT_TRUE(step({"2", "Enter"}, "Baker & Sons")) << session.capture();
  ASSERT_TRUE(step({"Escape"}, "Products, at a code you type")) << session.capture();
  ASSERT_TRUE(step({"F1"}, "Products, for the manager")) << session.capture();

  // The panel list, the products, their report list, and the product
  // export to PRODUCTS.TXT.
  ASSERT_TRUE(step({"5", "Enter"}, "Choose a panel")) << session.capture();
  ASSERT_TRUE(step({"Down", "Enter"}, "Viewing")) << session.capture();
  ASSERT_TRUE(step({"S-F7"}, "Choose a report")) << session.capture();
  ASSERT_TRUE(step({"End", "Enter"}, "File:PRODUCTS.TXT")) << session.capture();
  ASSERT_TRUE(step({"Enter"}, "Completed.")) << session.capture();
  EXPECT_TRUE(wait_for_file_text(dir.file("PRODUCTS.TXT"), "SAW-22  Panel saw, 22 in"))
      << slurp(dir.file("PRODUCTS.TXT"));

  // Back out: the report list, the record screen, the panel list, the
  // list of databases, the end.
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for([](const std::string& screen) {
    return !contains(screen, "Completed.") && contains(screen, "Choose a report");
  })) << session.capture();
  ASSERT_TRUE(step({"Escape"}, "Viewing")) << session.capture();
  ASSERT_TRUE(step({"F7"}, "Choose a panel")) << session.capture();
  ASSERT_TRUE(step({"F7"}, "Choose a database")) << session.capture();
  session.send_keys({"F7"});
  EXPECT_TRUE(session.wait_for_text("program ended")) << session.capture();
}

}  // namespace
}  // namespace zq
