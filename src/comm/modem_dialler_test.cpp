// Dialling against a simulated Hayes modem on a pseudo-terminal, through
// the real serial port: the exact bytes the modem receives, what the user
// is told for each answer, refused numbers, a missing port and one that
// goes away during the dial. The program's clock runs fast (5 ms a tick)
// so that the waits stay short.

#include "comm/modem_dialler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "console/output.h"
#include "console/recording_texts_test_util.h"
#include "console/screen_text.h"
#include "console/status_line.h"
#include "platform/break_check.h"
#include "platform/posix_devices.h"
#include "platform/posix_env.h"
#include "testing/fake_console.h"
#include "testing/simulated_modem.h"

namespace zq {
namespace {

using Answer = testing::SimulatedModem::Answer;

constexpr int kFastTickMs = 5;
constexpr KeyWord kEnter = 0x1C0D;
constexpr KeyWord kAnyKey = 0x3920;  // the space bar

// The real serial port and a fast clock, with a fake console.
class DialEnv final : public EnvWrapper {
 public:
  DialEnv(Env& target, std::string device)
      : EnvWrapper(target), console_(flag_), device_(std::move(device)) {}
  Console& console() override { return console_; }
  BreakFlag& break_flag() override { return flag_; }
  std::optional<std::string> get_variable(const std::string& name) override {
    if (name == "ZQ_COM1") return device_;
    return EnvWrapper::get_variable(name);
  }
  Result<std::unique_ptr<SerialPort>> open_serial(int port) override {
    return open_posix_serial(*this, port);
  }
  uint32_t ticks() override {
    const auto since = std::chrono::steady_clock::now() - start_;
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count() /
        kFastTickMs);
  }
  testing::FakeConsole& fake() { return console_; }

 private:
  BreakFlag flag_;
  testing::FakeConsole console_;
  std::string device_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

using testing::RecordingTexts;

// How many of this process's descriptors are open on `device`.
int descriptors_on(const std::string& device) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A device whose other side closed shows as "... (deleted)".
    if (std::filesystem::read_symlink(entry.path(), error).string().rfind(device, 0) ==
        0)
      ++n;
  }
  return n;
}

class DiallerTest : public ::testing::Test {
 protected:
  explicit DiallerTest(Answer answer = Answer::kOk, std::string device = {})
      : modem_(answer),
        env_(posix_, device.empty() ? modem_.device() : device),
        screen_(env_.console()),
        status_(screen_, env_),
        output_(screen_, status_, env_.console()),
        windows_(screen_, output_, status_),
        break_check_(env_.break_flag()),
        keyboard_(env_.console(), screen_, status_, output_, break_check_),
        text_(screen_),
        messages_(screen_, windows_, keyboard_, text_),
        dialogs_(screen_, windows_, keyboard_, messages_),
        dialler_({env_, screen_, windows_, keyboard_, messages_, dialogs_, port_,
                  pulse_, kFastTickMs}) {
    messages_.set_source(&texts_);
    screen_.set_position(10, 0);
    screen_.put_text("Phone     555-1234");
  }

  // Dials `number` as offered, with `keys` typed: by default Enter for
  // the number and a key for the one message that waits. Each message
  // takes exactly one key.
  void dial(const std::string& number, std::vector<KeyWord> keys = {kEnter, kAnyKey}) {
    for (KeyWord k : keys) env_.fake().push_key(k);
    before_ = screen_.cells();
    dialler_.dial_number(number);
    EXPECT_EQ(env_.fake().keys_left(), 0u);
  }

  // Everything after the dial: the screen as it was, the port closed.
  void expect_left_as_found() {
    EXPECT_TRUE(screen_.cells() == before_) << screen_.row_text(10);
    EXPECT_EQ(descriptors_on(modem_.device()), 1)
        << "only the modem's own side is open";
  }

  PosixEnv posix_;
  testing::SimulatedModem modem_;
  DialEnv env_;
  Screen screen_;
  StatusLine status_;
  Output output_;
  Windows windows_;
  BreakCheck break_check_;
  Keyboard keyboard_;
  ScreenText text_;
  Messages messages_;
  Dialogs dialogs_;
  RecordingTexts texts_;
  int port_ = 1;
  bool pulse_ = false;
  ModemDialler dialler_;
  CellGrid before_{};
};

constexpr const char* kSequenceEnd = "\rATH\rATZ\r\r";

TEST_F(DiallerTest, SendsTheFixedCommandsAroundTheNumberAsWritten) {
  struct Case {
    std::string number;
    bool pulse;
    std::string dial_command;
  };
  const Case cases[] = {
      {"555-1234", false, "ATDT555-1234"},
      {"0 800 12-34 (56)", false, "ATDT0 800 12-34 (56)"},
      {"9,12", true, "ATDP9,12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    pulse_ = c.pulse;
    const size_t start = modem_.received().size();
    dial(c.number);
    EXPECT_EQ(modem_.received().substr(start),
              "\rAT&F\rATM1\r" + c.dial_command + kSequenceEnd);
    EXPECT_EQ(texts_.texts.back(), ModemDialler::kPickUpHandsetText);
    expect_left_as_found();
  }
}

TEST_F(DiallerTest, ACaretNumberIsTheUsersOwnScript) {
  struct Case {
    std::string script;
    std::vector<KeyWord> keys;
    std::string sent;
  };
  const Case cases[] = {
      {"^MATDT12^M", {kEnter}, "\r\rATDT12\r\r"},
      // A caret at the end sends nothing; "@" and "?" are not sent.
      {"^MATX1^M@ATDT7?^", {kEnter, kAnyKey}, "\r\rATX1\rATDT7\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const size_t start = modem_.received().size();
    texts_.texts.clear();
    dial(c.script, c.keys);
    EXPECT_EQ(modem_.received().substr(start), c.sent);
    expect_left_as_found();
  }
  EXPECT_EQ(texts_.texts, (std::vector<int>{ModemDialler::kNumberPromptText,
                                            ModemDialler::kPickUpHandsetText}));
}

TEST_F(DiallerTest, RefusedNumbersAndGivingUpSendNothing) {
  struct Case {
    std::string number;
    std::vector<KeyWord> keys;
    std::vector<int> told;
  };
  const std::vector<int> prompt_only{ModemDialler::kNumberPromptText};
  const Case cases[] = {
      {"+44 23 9282", {kEnter, kAnyKey}, {ModemDialler::kNumberPromptText, ModemDialler::kBadCharacterText}},
      {"555-CALL", {kEnter, kAnyKey}, {ModemDialler::kNumberPromptText, ModemDialler::kBadCharacterText}},
      {"555@1", {kEnter, kAnyKey}, {ModemDialler::kNumberPromptText, ModemDialler::kBadCharacterText}},
      {std::string(39, '5'),
       {kEnter, kAnyKey},
       {ModemDialler::kNumberPromptText, ModemDialler::kNumberTooLongText}},
      {"555-1234", {Keyboard::kEscWord}, prompt_only},
      {"555-1234", {Keyboard::kF1Word}, prompt_only},
      {"", {kEnter}, prompt_only},
      {"   ", {kEnter}, prompt_only},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    texts_.texts.clear();
    dial(c.number, c.keys);
    EXPECT_EQ(texts_.texts, c.told);
    expect_left_as_found();
  }
  EXPECT_EQ(modem_.received(), "");
  // The longest number a modem keeps is dialled.
  dial(std::string(38, '5'));
  EXPECT_NE(modem_.received().find("ATDT" + std::string(38, '5') + "\r"),
            std::string::npos);
}

TEST_F(DiallerTest, TheBadCharacterIsShown) {
  env_.fake().push_key(kEnter);
  // The message waits for a key: look at it then.
  env_.fake().push_late_key(kAnyKey);
  dialler_.dial_number("555+1");
  bool shown = false;
  for (int r = 0; r < Screen::kRows; ++r) {
    if (env_.fake().row(r).find("text 313 +") != std::string::npos) shown = true;
  }
  EXPECT_TRUE(shown);
}

TEST_F(DiallerTest, AFieldIsReadFromTheCursorToItsEndNeverBeyond) {
  // The field takes columns 10..29; a text follows it on the same row.
  screen_.set_position(10, 30);
  screen_.put_text("ext 99");
  const struct {
    int cursor_row, cursor_col;
    const char* dialled;
  } cases[] = {
      {10, 10, "ATDT555-1234\r"},
      {10, 14, "ATDT1234\r"},
      {3, 14, "ATDT555-1234\r"},  // the cursor elsewhere: the whole field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialled);
    const size_t start = modem_.received().size();
    screen_.set_cursor(c.cursor_row, c.cursor_col);
    for (KeyWord k : {kEnter, kAnyKey}) env_.fake().push_key(k);
    dialler_.dial_field_at_cursor(10, 10, 20);
    EXPECT_NE(modem_.received().find(c.dialled, start), std::string::npos)
        << modem_.received();
  }
}

TEST_F(DiallerTest, TheNumberIsEditedBeforeItIsDialled) {
  // Typing replaces the number offered.
  dial("123", {'9', '8', kEnter, kAnyKey});
  EXPECT_NE(modem_.received().find("ATDT98\r"), std::string::npos) << modem_.received();
}

// Each answer of the modem and what the user is told where the prompt to
// pick up the handset would be.
class DiallerAnswerTest : public DiallerTest,
                          public ::testing::WithParamInterface<Answer> {
 protected:
  DiallerAnswerTest() : DiallerTest(GetParam()) {}
};

TEST_P(DiallerAnswerTest, TheModemsAnswerIsSaid) {
  dial("555-1234");
  const int told = [] {
    switch (GetParam()) {
      case Answer::kOk:
        return ModemDialler::kPickUpHandsetText;
      case Answer::kBusy:
        return ModemDialler::kBusyText;
      case Answer::kNoCarrier:
        return ModemDialler::kNoCarrierText;
      case Answer::kNoDialTone:
        return ModemDialler::kNoDialToneText;
      case Answer::kSilent:
        return ModemDialler::kModemSilentText;
      case Answer::kVanish:
        return ModemDialler::kPortLostText;
    }
    return 0;
  }();
  EXPECT_EQ(texts_.texts, (std::vector<int>{ModemDialler::kNumberPromptText, told}));
  // Whatever the answer, the modem is hung up and reset afterwards...
  if (GetParam() != Answer::kVanish) {
    EXPECT_EQ(modem_.received(),
              std::string("\rAT&F\rATM1\rATDT555-1234") + kSequenceEnd);
  } else {
    // ... except when it went away: nothing is sent after the dial
    // command.
    EXPECT_TRUE(modem_.vanished());
    EXPECT_EQ(modem_.received(), "\rAT&F\rATM1\rATDT555-1234\r");
  }
  expect_left_as_found();
}

INSTANTIATE_TEST_SUITE_P(Answers, DiallerAnswerTest,
                         ::testing::Values(Answer::kOk, Answer::kBusy,
                                           Answer::kNoCarrier, Answer::kNoDialTone,
                                           Answer::kSilent, Answer::kVanish));

class MissingPortTest : public DiallerTest {
 protected:
  MissingPortTest() : DiallerTest(Answer::kOk, "/nonexistent/ttyS9") {}
};

TEST_F(MissingPortTest, IsNamedAndNothingIsSent) {
  env_.fake().push_key(kEnter);
  env_.fake().push_late_key(kAnyKey);
  dialler_.dial_number("555-1234");
  EXPECT_EQ(texts_.texts, (std::vector<int>{ModemDialler::kNumberPromptText,
                                            ModemDialler::kPortMissingText}));
  bool named = false;
  for (int r = 0; r < Screen::kRows; ++r) {
    if (env_.fake().row(r).find("/nonexistent/ttyS9") != std::string::npos)
      named = true;
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(modem_.received(), "");
}

}  // namespace
}  // namespace zq
