/*
 * Feeds key files to the script console as strings and checks the key words, lock flags, reported
 * problems and snapshot file that come out. Where no screen path is given, no snapshot is written.
 * The tests for waits and dumps play the program's part, taking keys and calling wait_for_input in
 * turn, since the queue moves past those steps only there.
 */
#include "platform/script_console.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "testing/temp_dir.h"

namespace zq {
namespace {

// Stops at the first dump or wait, as no key is waiting then.
std::vector<KeyWord> take_all(ScriptConsole& console) {
  std::vector<KeyWord> out;
  while (console.key_waiting()) out.push_back(console.take_key());
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text is taken as code page 437 bytes, one to a cell. Cells outside it keep their default,
// which the dump test expects to have attribute 07.
CellGrid screen_with(int row, std::string_view text, uint8_t attr = 0x07) {
  CellGrid g;
  for (size_t i = 0; i < text.size(); ++i) {
    g[row * kScreenColumns + i] = {static_cast<uint8_t>(text[i]), attr};
  }
  return g;
}

TEST(ScriptConsole, KeyFileLines) {
  BreakFlag brk;
  ScriptConsole console(brk,
                        "F1\n"
                        "C-a\r\n"
                        "M-x\n"
                        "S-F10\n"
                        "BTab\n"
                        "\n"
                        "Hi\n"
                        "'Enter\n"
                        "Zürich €\n"
                        "<0x4C00>\n"
                        "<0x1C0A>  \n"
                        "Escape\n"
                        "C-PrtSc\n"
                        "end\n",
                        "");
  // The quoted Enter gives five letters, not the key. In the Zürich line the euro sign gives
  // nothing, so the word for its blank, 0x3920, is followed directly by 0x4C00.
  EXPECT_EQ(take_all(console),
            (std::vector<KeyWord>{
                0x3B00, 0x1E01, 0x2D00, 0x5D00, 0x0F00, 0x2348, 0x1769, 0x1245, 0x316E,
                0x1474, 0x1265, 0x1372, 0x2C5A, 0x0081, 0x1372, 0x1769, 0x2E63, 0x2368,
                0x3920, 0x4C00, 0x1C0A, 0x011B, 0x7200, 0x1265, 0x316E, 0x2064}));
  EXPECT_TRUE(console.problems().empty());
  // Emptying the queue is not enough to raise the flag; it takes a wait.
  EXPECT_FALSE(brk.is_raised());
  console.wait_for_input(1000);
  EXPECT_TRUE(brk.is_raised());  // the keys are used up
}

TEST(ScriptConsole, LockKeysToggleTheConsolesOwnStates) {
  BreakFlag brk;
  ScriptConsole console(brk, "S-Up\nNumLock\nS-Up\nKP8\nCapsLock\nS-F11\nIC\n", "");
  EXPECT_EQ(console.shift_flags(), kNumLockFlag);
  EXPECT_EQ(console.take_key(), 0x4800);
  // take_key carries out the NumLock line on its way here, since a toggle gives no word of its
  // own.
  EXPECT_EQ(console.take_key(), 0x4838);  // Num Lock is off now
  EXPECT_EQ(console.take_key(), 0x4800);
  EXPECT_EQ(console.take_key(), 0x5200);
  // Num Lock was off for KP8 and is on again: S-F11 toggles it.
  EXPECT_EQ(console.shift_flags(), kCapsLockFlag | kNumLockFlag | kInsertFlag);
}

TEST(ScriptConsole, UnknownDirectivesAreReported) {
  BreakFlag brk;
  ScriptConsole console(brk, "a\n<dunp>\n<0x12345>\n'<dunp>\n", "");
  EXPECT_EQ(console.problems(),
            (std::vector<std::string>{"line 2: <dunp>", "line 3: <0x12345>"}));
  // One word for the a and six for the quoted directive; the two reported lines type nothing.
  EXPECT_EQ(take_all(console).size(), 1u + 6u);
}

TEST(ScriptConsole, AWaitHoldsTheKeysBackUntilItsFileExists) {
  testing::TempDir dir;
  const std::string go = dir.file("go");
  BreakFlag brk;
  ScriptConsole console(brk, "a\n<wait " + go + ">\nb\n", "");
  EXPECT_EQ(console.take_key(), 0x1E61);
  for (int i = 0; i < 3; ++i) {
    console.wait_for_input(1);
    EXPECT_FALSE(console.key_waiting());
    EXPECT_FALSE(brk.is_raised()) << "waiting is not the end of the keys";
  }
  { std::ofstream(go.c_str()) << ""; }
  // This call finds the file, drops the wait and brings the b to the front.
  console.wait_for_input(1);
  ASSERT_TRUE(console.key_waiting());
  EXPECT_EQ(console.take_key(), 0x3062);
}

TEST(ScriptConsole, DumpsWhenTheProgramWaitsAndAtTheEnd) {
  testing::TempDir dir;
  const std::string screen = dir.file("screen.txt");
  BreakFlag brk;
  {
    ScriptConsole console(brk, "a\n<dump>\nb\n<dump attrs>\n", screen);
    console.present(screen_with(0, "first"), {});
    ASSERT_TRUE(console.key_waiting());
    EXPECT_EQ(console.take_key(), 0x1E61);
    // The dump waits for the program to wait: no key is waiting meanwhile.
    EXPECT_FALSE(console.key_waiting());
    // Replaces the first screen before any dump is carried out, so that one never appears in the
    // file.
    console.present(screen_with(2, "second \x01\xCD"), {});
    console.wait_for_input(1000);
    // The block can be read while the console is still open.
    EXPECT_EQ(read_file(screen).substr(0, 4), "--- ");
    ASSERT_TRUE(console.key_waiting());
    EXPECT_EQ(console.take_key(), 0x3062);
    console.present(screen_with(24, "third", 0x1F), {});
    // Writes the second snapshot with its attributes and, with no step left, raises the flag.
    console.wait_for_input(1000);
    EXPECT_TRUE(brk.is_raised());
  }
  // Rows 3 to 24, below the text in row 2.
  std::string blank_rows(22, '\n');
  const std::string want = "--- screen 1 ---\n\n\nsecond ☺═\n" + blank_rows +
                           "--- screen 2 ---\n" + std::string(24, '\n') + "third\n" +
                           "--- attributes 2 ---\n";
  const std::string text = read_file(screen);
  ASSERT_EQ(text.substr(0, want.size()), want);
  // A row is 80 cells of two hex digits and a newline, 161 characters.
  const std::string attrs = text.substr(want.size(), 25 * 161);
  EXPECT_EQ(attrs.substr(0, 4), "0707");
  // Five letters with attribute 1F, then the first cell after them.
  EXPECT_EQ(attrs.substr(24 * 161, 12), "1F1F1F1F1F07");
  // Written by the destructor at the end of the block, without attributes.
  EXPECT_EQ(text.substr(want.size() + 25 * 161),
            "--- screen 3 (final) ---\n" + std::string(24, '\n') + "third\n");
}

}  // namespace
}  // namespace zq
