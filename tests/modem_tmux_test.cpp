// Dialling in the real program in a real terminal (tmux), against a
// simulated modem on a pseudo-terminal named by ZQ_COM1: from the demo's
// phone field and from its customer list. Every wait has a deadline; the
// program's own clock times the dial.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "testing/simulated_modem.h"
#include "testing/temp_dir.h"
#include "tmux_harness.h"

namespace zq {
namespace {

using Answer = testing::SimulatedModem::Answer;
using namespace std::chrono_literals;

// The screen without its status line (which shows the time).
std::string below_status_line(const std::string& screen) {
  return screen.substr(std::min(screen.find('\n') + 1, screen.size()));
}

class DialInTmux : public ::testing::Test {
 protected:
  void start(Answer answer) {
    if (!testing::TmuxSession::tmux_available())
      GTEST_SKIP() << "tmux is not installed";
    modem_ = std::make_unique<testing::SimulatedModem>(answer);
    const std::string d = dir_.path();
    ASSERT_EQ(std::system((std::string(ZQ_TOOL) +
                           " create " ZQ_SOURCE_DIR "/demo/shop.schema " + d +
                           "/SHOP.STR > /dev/null")
                              .c_str()),
              0);
    session_ = std::make_unique<testing::TmuxSession>(
        "cd " + d + "; ZQ_COM1=" + modem_->device() + " " ZQ_PROGRAM " /D=" + d +
        "; echo program ended; exec sleep 600");
    ASSERT_TRUE(session_->wait_for_text(" SHOP")) << session_->capture();
    session_->send_keys({"Enter"});
    ASSERT_TRUE(session_->wait_for_text("Choose a panel")) << session_->capture();
    session_->send_keys({"Enter"});
    ASSERT_TRUE(session_->wait_for_text("Harbour Tools Ltd")) << session_->capture();
  }

  // Tab on to the field labelled `label`: the cursor on its row.
  void to_field(const std::string& label) {
    std::istringstream lines(session_->capture());
    std::string line;
    int row = 0;
    while (std::getline(lines, line) &&
           line.find(" " + label + " ") == std::string::npos)
      ++row;
    const std::string field_row = std::to_string(row);
    for (int tabs = 0; tabs < 8 && session_->display("#{cursor_y}") != field_row;
         ++tabs) {
      const std::string at = session_->display("#{cursor_y}");
      session_->send_keys({"Tab"});
      session_->wait_for(
          [&](const std::string&) { return session_->display("#{cursor_y}") != at; });
    }
    ASSERT_EQ(session_->display("#{cursor_y}"), field_row) << session_->capture();
  }

  // Shift+F4 where the cursor is, then Enter on the number offered; the
  // modem must receive the dial command for `number`.
  void dial_offered(const std::string& number) {
    session_->send_keys({"S-F4"});
    ASSERT_TRUE(session_->wait_for_text("Number to dial")) << session_->capture();
    EXPECT_NE(session_->capture().find(number), std::string::npos)
        << session_->capture();
    session_->send_keys({"Enter"});
    EXPECT_TRUE(modem_->wait_for([&](const std::string& received) {
      return received.find("ATDT" + number + "\r") != std::string::npos;
    })) << modem_->received();
  }

  // The message after the dial command, a key for it, and the modem hung
  // up and reset.
  void answer_message(const std::string& text) {
    EXPECT_TRUE(session_->wait_for_text(text, 20s)) << session_->capture();
    session_->send_keys({"Space"});
    EXPECT_TRUE(modem_->wait_for([](const std::string& received) {
      return received.ends_with("\rATH\rATZ\r\r");
    })) << modem_->received();
  }

  void leave() {
    session_->send_keys({"F7"});
    ASSERT_TRUE(session_->wait_for_text("Choose a panel")) << session_->capture();
    session_->send_keys({"F7"});
    ASSERT_TRUE(session_->wait_for_text(" SHOP")) << session_->capture();
    session_->send_keys({"F7"});
    EXPECT_TRUE(session_->wait_for_text("program ended")) << session_->capture();
  }

  testing::TempDir dir_;
  std::unique_ptr<testing::SimulatedModem> modem_;
  std::unique_ptr<testing::TmuxSession> session_;
};

TEST_F(DialInTmux, ThePhoneFieldIsDialledAndTheRecordScreenComesBack) {
  start(Answer::kOk);
  to_field("Phone");
  const std::string before = below_status_line(session_->capture());
  dial_offered("023 9282 1144");
  answer_message("Pick up the handset");
  EXPECT_TRUE(session_->wait_for([&](const std::string& screen) {
    return below_status_line(screen) == before;
  })) << session_->capture();
  EXPECT_EQ(modem_->received(), "\rAT&F\rATM1\rATDT023 9282 1144\rATH\rATZ\r\r");
  leave();
}

TEST_F(DialInTmux, TheCustomerListDialsTheFirstNumberOnTheLineAndSaysTheLineIsBusy) {
  start(Answer::kBusy);
  // The list of the name field: name, town and phone of each customer.
  to_field("Name");
  session_->send_keys({"Up"});
  ASSERT_TRUE(session_->wait_for_text("Meadow Garden Centre")) << session_->capture();
  dial_offered("023 9282 1144");
  answer_message("The line is busy");
  // Back in the list, which still takes its keys.
  EXPECT_TRUE(session_->wait_for_text("Meadow Garden Centre")) << session_->capture();
  session_->send_keys({"Down", "S-F4"});
  ASSERT_TRUE(session_->wait_for_text("Number to dial")) << session_->capture();
  EXPECT_NE(session_->capture().find("01962 840 210"), std::string::npos)
      << session_->capture();
  session_->send_keys({"Escape"});
  EXPECT_TRUE(session_->wait_for_text("Meadow Garden Centre")) << session_->capture();
  session_->send_keys({"Escape"});
  EXPECT_TRUE(session_->wait_for_text("Viewing")) << session_->capture();
  leave();
}

TEST_F(DialInTmux, AModemThatGoesAwayMidDialIsSaidAndThePortIsClosed) {
  start(Answer::kVanish);
  to_field("Phone");
  const std::string before = below_status_line(session_->capture());
  dial_offered("023 9282 1144");
  EXPECT_TRUE(session_->wait_for_text("went away during the dial"))
      << session_->capture();
  session_->send_keys({"Space"});
  EXPECT_TRUE(session_->wait_for([&](const std::string& screen) {
    return below_status_line(screen) == before;
  })) << session_->capture();
  EXPECT_TRUE(modem_->vanished());
  leave();
}

}  // namespace
}  // namespace zq
