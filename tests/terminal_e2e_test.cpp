// The terminal backend meets a real terminal: the probe program runs in a
// tmux pane, keys go in through send-keys, the decoded key words come back
// on the probe's screen.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tmux_harness.h"

namespace zq {
namespace {

using testing::TmuxSession;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pane runs the probe between two snapshots of the terminal modes.
class ProbeTest : public ::testing::Test {
 protected:
  // The probe ends before the server goes: a program still exiting when
  // its terminal vanishes gets SIGHUP and SIGCONT as an orphaned process
  // group, which can leave LeakSanitizer's exit check waiting for ever.
  void TearDown() override {
    if (!session_) return;
    if (session_->capture().find("probe ended") == std::string::npos) {
      session_->send_keys({"C-x"});
      EXPECT_TRUE(session_->wait_for_text("probe ended")) << session_->capture();
    }
  }

  void start(const std::string& env = "") {
    if (!TmuxSession::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    session_ = std::make_unique<TmuxSession>(command(env));
    ASSERT_TRUE(session_->wait_for_text("count 0 last none")) << session_->capture();
  }

  std::string command(const std::string& env) {
    const std::string d = dir_.path();
    return "stty -g > " + d + "/before; " + env + " " ZQ_TERMINAL_PROBE " " + d +
           "/pid; stty -g > " + d + "/after; echo probe ended; exec sleep 600";
  }

  // Sends one key and returns the key word the probe shows for it, or
  // "none" when the key produced no key word (checked with a marker key).
  //
  // A lone Esc followed at once by the marker would read as Alt+marker (as
  // in any terminal program), so for Esc the word is awaited first.
  std::string word_for(const std::vector<std::string>& keys, bool bytes = false) {
    const int before = count();
    if (bytes) {
      session_->send_bytes(keys[0]);
    } else {
      session_->send_keys(keys);
    }
    if (keys[0] == "Escape") {
      session_->wait_for([&](const std::string& s) { return count_in(s) > before; });
    }
    // A marker key afterwards tells "no key word" from "not yet decoded".
    session_->send_keys({"C-z"});
    std::string screen;
    session_->wait_for([&](const std::string& s) {
      screen = s;
      return s.find("last 2C1A") != std::string::npos && count_in(s) > before;
    });
    const int after = count_in(screen);
    if (after == before + 1) return "none";
    if (after != before + 2) return "count " + std::to_string(after - before);
    // The history (rows 4..23) ends with the key word and the marker.
    std::vector<std::string> rows;
    std::istringstream lines(screen);
    for (std::string row; std::getline(lines, row);) rows.push_back(row);
    std::vector<std::string> history;
    for (size_t r = 4; r < 24 && r < rows.size(); ++r) {
      if (rows[r].size() >= 7) history.push_back(rows[r].substr(3, 4));
    }
    return history.size() >= 2 ? history[history.size() - 2] : "?";
  }

  static int count_in(const std::string& screen) {
    const size_t at = screen.find("count ");
    return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 6);
  }
  int count() { return count_in(session_->capture()); }

  void expect_terminal_restored() {
    ASSERT_TRUE(session_->wait_for_text("probe ended")) << session_->capture();
    EXPECT_EQ(session_->display("#{alternate_on}"), "0");
    EXPECT_EQ(session_->display("#{keypad_flag}"), "0");
    EXPECT_EQ(session_->display("#{keypad_cursor_flag}"), "0");
    EXPECT_EQ(slurp(dir_.file("after")), slurp(dir_.file("before")));
    EXPECT_FALSE(slurp(dir_.file("before")).empty());
  }

  testing::TempDir dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(ProbeTest, KeysArriveAsBiosKeyWords) {
  start();
  struct Case {
    std::vector<std::string> keys;
    const char* word;
  };
  const Case cases[] = {
      {{"F1"}, "3B00"},      {{"F5"}, "3F00"},     {{"F10"}, "4400"},
      {{"S-F1"}, "5400"},    {{"S-F10"}, "5D00"},  {{"C-F1"}, "5E00"},
      {{"C-F10"}, "6700"},   {{"M-F1"}, "6800"},   {{"M-F10"}, "7100"},
      {{"S-M-F4"}, "6B00"},  {{"F12"}, "7200"},    {{"F11"}, "none"},
      {{"Up"}, "4800"},      {{"Down"}, "5000"},   {{"Left"}, "4B00"},
      {{"Right"}, "4D00"},   {{"Home"}, "4700"},   {{"End"}, "4F00"},
      {{"PPage"}, "4900"},   {{"NPage"}, "5100"},  {{"IC"}, "5200"},
      {{"DC"}, "5300"},      {{"C-Left"}, "7300"}, {{"C-Right"}, "7400"},
      {{"C-Home"}, "7700"},  {{"C-End"}, "7500"},  {{"C-PPage"}, "8400"},
      {{"C-NPage"}, "7600"}, {{"C-Up"}, "none"},   {{"BTab"}, "0F00"},
      {{"Tab"}, "0F09"},     {{"Escape"}, "011B"}, {{"Enter"}, "1C0D"},
      {{"C-Enter"}, "1C0A"}, {{"BSpace"}, "0E08"}, {{"C-BSpace"}, "0E7F"},
      {{"C-h"}, "2308"},     {{"M-a"}, "1E00"},    {{"M-z"}, "2C00"},
      {{"M-1"}, "7800"},     {{"M-="}, "8300"},    {{"a"}, "1E61"},
      {{"A"}, "1E41"},       {{"C-a"}, "1E01"},    {{"é"}, "0082"},
      {{"KP8"}, "4838"},     {{"KP-"}, "4A2D"},    {{"KPEnter"}, "1C0D"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(word_for(c.keys), c.word) << c.keys[0];
  }
}

TEST_F(ProbeTest, ByteSequencesTmuxNeverSends) {
  start();
  EXPECT_EQ(word_for({"\x1b[27;5;13~"}, true), "1C0A");
  EXPECT_EQ(word_for({"\x1b[13;5u"}, true), "1C0A");
  EXPECT_EQ(word_for({"\x1b[[A"}, true), "3B00");  // the Linux console's F1
  // Unknown sequences, bytes that are no UTF-8, a terminal's answer.
  EXPECT_EQ(word_for({"\x1b[99z\xff\xfe\x1b[?1;2c\xc0\xaf"}, true), "none");
}

TEST_F(ProbeTest, LinuxConsoleProfile) {
  start("TERM=linux");
  EXPECT_EQ(word_for({"\x1b[[E"}, true), "3F00");
  EXPECT_EQ(word_for({"\x1b[23~"}, true), "5400");
  EXPECT_EQ(word_for({"\x1b[34~"}, true), "5D00");
}

TEST_F(ProbeTest, NumLockIsTheProgramsOwn) {
  start();
  ASSERT_TRUE(session_->wait_for_text("flags 20"));
  EXPECT_EQ(word_for({"S-Up"}), "4800");
  session_->send_keys({"S-F11"});
  ASSERT_TRUE(session_->wait_for_text("flags 00")) << session_->capture();
  EXPECT_EQ(word_for({"S-Up"}), "4838");
  EXPECT_EQ(word_for({"S-End"}), "4F31");
}

TEST_F(ProbeTest, ScreenShowsGlyphsAndBrightBackgrounds) {
  start();
  const std::string screen = session_->capture();
  EXPECT_NE(screen.find("☺♥═╔█é⌂"), std::string::npos) << screen;
  // Yellow on bright red: blinking is off, attribute bit 7 is brightness.
  const std::string coloured = session_->capture(true);
  EXPECT_NE(coloured.find("\x1b[93m\x1b[101m☺♥═╔█é⌂"), std::string::npos) << coloured;
}

TEST_F(ProbeTest, SmallTerminalShowsANotice) {
  start();
  session_->resize(60, 20);
  EXPECT_TRUE(session_->wait_for_text("Terminal too small: 60x20"))
      << session_->capture();
  session_->resize(80, 25);
  EXPECT_TRUE(session_->wait_for_text("count 0 last none")) << session_->capture();
}

TEST_F(ProbeTest, TerminalRestoredAfterNormalEnd) {
  start();
  session_->send_keys({"C-x"});
  expect_terminal_restored();
}

TEST_F(ProbeTest, TerminalRestoredAfterSigterm) {
  start();
  const int pid = std::atoi(slurp(dir_.file("pid")).c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  expect_terminal_restored();
}

// The same probe without a terminal: ZQ_CONSOLE=script plays a key file and
// writes snapshots; when the keys run out the probe sees Ctrl-Break.
TEST(ScriptProbe, PlaysKeysAndWritesSnapshots) {
  testing::TempDir dir;
  std::ofstream(dir.file("keys")) << "F1\nS-F11\nS-Up\n<dump>\nHi\n";
  const std::string command = "ZQ_CONSOLE=script ZQ_KEYS=" + dir.file("keys") +
                              " ZQ_SCREEN=" + dir.file("screen") +
                              " " ZQ_TERMINAL_PROBE " < /dev/null > " +
                              dir.file("out") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string screen = slurp(dir.file("screen"));
  const size_t final_at = screen.find("--- screen 2 (final) ---\n");
  ASSERT_NE(final_at, std::string::npos) << screen;
  const std::string first = screen.substr(0, final_at);
  EXPECT_EQ(first.find("--- screen 1 ---\n"), 0u);
  EXPECT_NE(first.find("flags 00"), std::string::npos);  // S-F11: Num Lock off
  EXPECT_NE(first.find(" count 2 last 4838\n"), std::string::npos) << first;
  EXPECT_NE(screen.find(" count 4 last 1769\n", final_at), std::string::npos) << screen;
  EXPECT_EQ(slurp(dir.file("out")), "");  // nothing on the terminal's stream
}

}  // namespace
}  // namespace zq
