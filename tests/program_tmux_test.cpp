// The real program in a real terminal (tmux): it starts, draws the
// database list, takes keys, opens the demo database, gives the terminal
// back as it found it after F7 and after Ctrl+C, and holds no lock of the
// database while a message waits for the user.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "testing/temp_dir.h"
#include "held_database_lock.h"
#include "tmux_harness.h"

namespace zq {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxSession::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    for (const char* name : {"SHOP.STR", "ACCOUNTS.STR"}) std::ofstream(dir_.file(name)) << "";
    const std::string d = dir_.path();
    session_ = std::make_unique<testing::TmuxSession>(
        "cd " + d + "; stty -g > before; " ZQ_PROGRAM " /D=" + d +
        "; stty -g > after; echo program ended; exec sleep 600");
    ASSERT_TRUE(session_->wait_for_text("Directory: " + d)) << session_->capture();
  }
  void TearDown() override {
    if (session_ && session_->capture().find("program ended") == std::string::npos) {
      session_->send_keys({"F7"});
      session_->wait_for_text("program ended");
    }
  }
  void expect_terminal_restored() {
    ASSERT_TRUE(session_->wait_for_text("program ended")) << session_->capture();
    EXPECT_EQ(session_->display("#{alternate_on}"), "0");
    EXPECT_EQ(session_->display("#{keypad_flag}"), "0");
    EXPECT_EQ(slurp(dir_.file("after")), slurp(dir_.file("before")));
  }

  testing::TempDir dir_;
  std::unique_ptr<testing::TmuxSession> session_;
};

TEST_F(ProgramTmux, ListTakesKeysAndF7EndsCleanly) {
  const std::string screen = session_->capture();
  EXPECT_NE(screen.find(" ACCOUNTS"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" SHOP"), std::string::npos);
  EXPECT_EQ(session_->display("#{alternate_on}"), "1");
  // Selection moves with Down and back with Home; the cursor follows.
  session_->send_keys({"Down"});
  EXPECT_TRUE(session_->wait_for([&](const std::string&) {
    return session_->display("#{cursor_y}") == "14";
  })) << session_->display("#{cursor_y}");
  session_->send_keys({"Home"});
  EXPECT_TRUE(session_->wait_for([&](const std::string&) {
    return session_->display("#{cursor_y}") == "13";
  }));
  session_->send_keys({"F7"});
  expect_terminal_restored();
}

TEST_F(ProgramTmux, CtrlCEndsInOrder) {
  session_->send_keys({"C-c"});
  expect_terminal_restored();
}

// The demo database, built in `directory` as the run command builds it.
bool make_demo(const std::string& directory) {
  return std::system((std::string(ZQ_TOOL) + " create " ZQ_SOURCE_DIR "/demo/shop.schema " +
                      directory + "/SHOP.STR > /dev/null")
                         .c_str()) == 0;
}

// The demo database as the README's run command builds it: opened from
// the list, the panel menu, a panel's record screen, and back out.
TEST(ProgramTmuxDemo, TheDemoDatabaseOpensToItsPanelMenu) {
  if (!testing::TmuxSession::tmux_available()) GTEST_SKIP() << "tmux is not installed";
  testing::TempDir dir;
  const std::string d = dir.path();
  ASSERT_TRUE(make_demo(d));
  testing::TmuxSession session("cd " + d + "; " ZQ_PROGRAM " /D=" + d +
                               "; echo program ended; exec sleep 600");
  ASSERT_TRUE(session.wait_for_text(" SHOP")) << session.capture();
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text("Choose a panel")) << session.capture();
  EXPECT_NE(session.capture().find("Customers"), std::string::npos) << session.capture();
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text("Viewing")) << session.capture();
  session.send_keys({"F7"});
  ASSERT_TRUE(session.wait_for_text("Choose a panel")) << session.capture();
  session.send_keys({"F7"});
  ASSERT_TRUE(session.wait_for_text(" SHOP")) << session.capture();
  session.send_keys({"F7"});
  EXPECT_TRUE(session.wait_for_text("program ended")) << session.capture();
}

// The demo at 80 x 25: an order entered from the order screen, two lines
// through its "Lines" marker, and the total the lines post into it.
TEST(ProgramTmuxDemo, AnOrderWithTwoLinesShowsTheirTotal) {
  if (!testing::TmuxSession::tmux_available()) GTEST_SKIP() << "tmux is not installed";
  testing::TempDir dir;
  const std::string d = dir.path();
  ASSERT_TRUE(make_demo(d));
  testing::TmuxSession session("cd " + d + "; " ZQ_PROGRAM " /D=" + d +
                                   "; echo program ended; exec sleep 600",
                               80, 25);
  auto step = [&](const std::vector<std::string>& keys, const std::string& then) {
    session.send_keys(keys);
    return session.wait_for_text(then);
  };
  ASSERT_TRUE(session.wait_for_text(" SHOP")) << session.capture();
  ASSERT_TRUE(step({"Enter"}, "Choose a panel")) << session.capture();
  ASSERT_TRUE(step({"Down", "Down", "Enter"}, "Order number  005001")) << session.capture();
  // Past the last order: an empty screen; the customer, then F7.
  ASSERT_TRUE(step({"PageDown", "PageDown"}, "Order number  000000")) << session.capture();
  ASSERT_TRUE(step({"1", "0", "0", "1", "F7"}, "Order number  005003")) << session.capture();
  // Its lines: none yet.
  ASSERT_TRUE(step({"Tab", "Tab", "Down"}, "No linked record was found")) << session.capture();
  ASSERT_TRUE(step({"Enter"}, "Order      \u2666005003")) << session.capture();
  ASSERT_TRUE(step({"1", "Tab", "HAM-01", "Tab", "2", "Tab", "14.50", "F7"},
                   "Amount            29.00"))
      << session.capture();
  // PgDn past it: the next line of the same order.
  ASSERT_TRUE(step({"PageDown"}, "Line        000")) << session.capture();
  ASSERT_TRUE(step({"BTab", "BTab", "BTab", "2", "Tab", "SCR-500", "Tab", "4", "Tab", "6.75", "F7"},
                   "Amount            27.00"))
      << session.capture();
  ASSERT_TRUE(step({"F7"}, "Total               56.00")) << session.capture();
  EXPECT_NE(session.capture().find("Order number  005003"), std::string::npos)
      << session.capture();
  session.send_keys({"F7", "F7", "F7"});
  EXPECT_TRUE(session.wait_for_text("program ended")) << session.capture();
}

// ---- The write lock and the messages around it ---------------------------------

// A database of two items, open in the program on the first one.
class ItemsInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxSession::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const std::string d = dir_.path();
    std::ofstream(dir_.file("items.schema")) << R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 6
text
 Code {1} Name {2}
end
field 1 U6 required
field 2 A20
index 1 keys 1
record 1 A 2 alpha
record 1 B 2 bravo
)";
    ASSERT_EQ(std::system((std::string(ZQ_TOOL) + " create " + dir_.file("items.schema") + " " +
                           d + "/DB.STR > /dev/null")
                              .c_str()),
              0);
    session_ = std::make_unique<testing::TmuxSession>(
        "cd " + d + "; " ZQ_PROGRAM " /D=" + d + "; echo program ended; exec sleep 600");
    ASSERT_TRUE(session_->wait_for_text(" DB")) << session_->capture();
    session_->send_keys({"Enter"});
    ASSERT_TRUE(session_->wait_for_text("Choose a panel")) << session_->capture();
    session_->send_keys({"Enter"});
    ASSERT_TRUE(session_->wait_for_text("Viewing")) << session_->capture();
  }
  std::string index_file() const { return dir_.file("DB.IND"); }

  testing::TempDir dir_;
  std::unique_ptr<testing::TmuxSession> session_;
};

TEST_F(ItemsInTmux, AStoreWaitsForTheLockInSightAndIsMadeOnceTheOtherStationLetsGo) {
  std::optional<testing::HeldDatabaseLock> lock;
  lock.emplace(index_file(), testing::HeldDatabaseLock::kReading);
  ASSERT_TRUE(lock->held());
  session_->send_keys({"F6", "Tab", "mine", "F7"});
  // Message 61 comes from the sixth refused attempt on; the screen shows
  // it while the program waits.
  EXPECT_TRUE(session_->wait_for_text("Another station is changing the database. Waiting..."))
      << session_->capture();
  lock.reset();
  EXPECT_TRUE(session_->wait_for_text("Viewing")) << session_->capture();
  EXPECT_NE(session_->capture().find("Name mine"), std::string::npos) << session_->capture();
  EXPECT_TRUE(testing::write_lock_free(index_file()));
}

TEST_F(ItemsInTmux, AfterTheAttemptsTheUserReadsThatEscGivesUpWhileTheProgramTriesOn) {
  std::optional<testing::HeldDatabaseLock> lock;
  lock.emplace(index_file(), testing::HeldDatabaseLock::kReading);
  ASSERT_TRUE(lock->held());
  session_->send_keys({"F6", "Tab", "mine", "F7"});
  // Message 98 once the 25 attempts (10 seconds) are used up; it stays on
  // screen while the next ones run.
  EXPECT_TRUE(session_->wait_for_text("Waiting; Esc gives up.", std::chrono::seconds(20)))
      << session_->capture();
  lock.reset();
  EXPECT_TRUE(session_->wait_for_text("Viewing")) << session_->capture();
  EXPECT_NE(session_->capture().find("Name mine"), std::string::npos) << session_->capture();
}

// A message after a store or a deletion that waits for the user's key:
// the other stations must not wait on this user meanwhile.
struct WaitingMessage {
  const char* what;
  std::vector<std::string> keys;  // in the record screen of the first record
  const char* text;
};

void PrintTo(const WaitingMessage& m, std::ostream* os) { *os << m.what; }

class WaitingMessageTest : public ItemsInTmux,
                           public ::testing::WithParamInterface<WaitingMessage> {};

TEST_P(WaitingMessageTest, HoldsNoWriteLock) {
  ASSERT_TRUE(testing::write_lock_free(index_file()));
  session_->send_keys(GetParam().keys);
  ASSERT_TRUE(session_->wait_for_text(GetParam().text)) << session_->capture();
  EXPECT_TRUE(testing::write_lock_free(index_file()));
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTmux, WaitingMessageTest,
    ::testing::Values(
        WaitingMessage{"the end of a batch deletion", {"M-F5", "1", "y"}, "The records are deleted."},
        WaitingMessage{"a new record with a stored key",
                       {"PageDown", "PageDown", "a", "Tab", "x", "F7"},
                       "A record with the same key is stored already"}));

}  // namespace
}  // namespace zq
