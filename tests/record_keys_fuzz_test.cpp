// Random keys on the demo database: whatever is typed, the program neither
// crashes nor hangs, and the database stays consistent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "testing/temp_dir.h"
#include "tests/program_runner.h"

namespace zq {
namespace {

const char* const kKeys[] = {
    "Tab", "BTab", "Enter", "Escape", "F1", "F6", "F4", "F5", "F8", "PageUp", "PageDown",
    "Up", "Down", "Left", "Right", "Home", "End", "BSpace", "DC", "IC", "C-Left", "C-Right",
    "C-End", "C-Home", "S-F5", "M-1", "M-2", "M-3", "M-4", "S-Up", "S-Down", "y", "n", "1",
    "2", "-", "0", "12", "Acme", "x", "'  ", "3.5", "12/24/26", "F3",
    "F9", "F10", "C-PgUp", "C-PgDn", "M-F5", "KP5", "KP+", "\u00e9", "C-BSpace",
    // Not here: the commands handed to other function groups (F2, Shift+F1,
    // Shift+F4 ...), whose error 12 would end a run (the error discards
    // the keys typed ahead); a test of their own covers them.
};

TEST(RecordKeysFuzz, RandomKeysLeaveTheDemoConsistent) {
  std::mt19937 rng(20261222);
  const int runs = 12;
  for (int run = 0; run < runs; ++run) {
    testing::TempDir dir;
    ASSERT_EQ(testing::create_database(dir.path(), "SHOP.STR", testing::demo_schema()), "");
    // Into a panel chosen at random, then 300 random keys; F7 now and then.
    std::string keys = "Enter\n";
    for (int i = 0, n = static_cast<int>(rng() % 4); i < n; ++i) keys += "Down\n";
    keys += "Enter\n";
    for (int i = 0; i < 300; ++i) {
      keys += rng() % 60 == 0 ? "F7" : kKeys[rng() % std::size(kKeys)];
      keys += "\n";
    }
    testing::ProgramRun r =
        testing::run_program(testing::built_program("zq26yu"), {"/D=" + dir.path()}, keys, dir.path());
    EXPECT_FALSE(r.timed_out) << "run " << run;
    EXPECT_EQ(r.exit_code, 0) << "run " << run << ": " << r.standard_error;
    const std::string report = dir.file("check.txt");
    const std::string command = testing::built_program("zqtool") + " check " + dir.file("SHOP.STR") +
                                " > " + report + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "run " << run << ": " << [&] {
      std::ifstream in(report);
      return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
  }
}

}  // namespace
}  // namespace zq
