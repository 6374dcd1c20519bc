#include "reports/printer_channel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "console/keyboard.h"
#include "platform/posix_env.h"
#include "testing/fake_console.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string row_text(const Screen& s, int row) {
  std::string out;
  for (int c = 0; c < Screen::kColumns; ++c)
    out += static_cast<char>(s.cell(row, c).ch);
  return out;
}

// The port settings are environment variables: each test sets its own and
// puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class PrinterChannelTest : public ::testing::Test {
 protected:
  PrinterChannelTest() {
    // As in the program (PosixEnv::install_break_signals): a write into a
    // pipe without a reader fails instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    for (int i = 0; i < 256; ++i)
      table_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    output_.set_printer(&channel_);
    output_.set_routing(Routing{.screen = true, .capture = false, .printer = true});
  }

  void print(std::string_view text) {
    for (char c : text) output_.emit(static_cast<uint8_t>(c));
    output_.newline();
  }

  PosixEnv posix_;
  testing::ConsoleEnv env_{posix_};
  Screen screen_{env_.console()};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, env_.console()};
  Windows windows_{screen_, output_, status_};
  std::array<uint8_t, 256> table_{};
  PrinterChannel channel_{{env_, env_.console(), screen_, windows_, output_, table_}};
  testing::TempDir dir_;
};

TEST_F(PrinterChannelTest, LogicalPortsNameTheParallelAndSerialPortsInTurn) {
  // Platform ports 1..4 are LPT1..4, 5..8 COM1..4.
  const int expected[] = {0, 1, 2, 5, 6, 3, 4, 7, 8, 0};
  for (int logical = 0; logical <= 9; ++logical) {
    EXPECT_EQ(PrinterChannel::device_port(logical), expected[logical]) << logical;
  }
}

TEST_F(PrinterChannelTest, EveryByteGoesThroughTheTableIntoAPipe) {
  const std::string out = dir_.file("printed");
  ScopedVariable lpt1("ZQ_LPT1", "|cat >> " + out);
  for (int i = 0; i < 256; ++i)
    table_[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
  table_[0x9A] = 0x55;
  channel_.set_port(1);
  for (int i = 0; i < 256; ++i) output_.emit(static_cast<uint8_t>(i));
  channel_.close();  // waits for cat
  const std::string got = read_file(out);
  ASSERT_EQ(got.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(got[static_cast<size_t>(i)]),
              table_[static_cast<size_t>(i)])
        << "byte " << i;
  }
  EXPECT_EQ(static_cast<uint8_t>(got[0x9A]), 0x55);
  EXPECT_EQ(channel_.status(), 0);
}

TEST_F(PrinterChannelTest, ASerialPortSettingNamesAFileOrDevice) {
  const std::string out = dir_.file("com1.prn");
  ScopedVariable com1("ZQ_COM1", out);
  channel_.set_port(3);  // COM1
  print("line one");
  print("line two");
  channel_.close();
  EXPECT_EQ(read_file(out), "line one\r\nline two\r\n");

  ScopedVariable com2("ZQ_COM2", "/dev/null");
  channel_.set_port(4);
  print("into the device");
  channel_.close();
  EXPECT_EQ(channel_.status(), 0);
}

TEST_F(PrinterChannelTest, NoPrinterRoutingTouchesNoPort) {
  ScopedVariable lpt2("ZQ_LPT2", dir_.file("no/such/dir/out"));
  channel_.set_port(2);
  output_.set_routing(Routing{});
  print("for the screen only");
  EXPECT_EQ(channel_.status(), 0);
  EXPECT_EQ(env_.fake().presents(), 0);
}

TEST_F(PrinterChannelTest, AFailingPortPromptsUntilEscAndKeepsTheScreen) {
  ScopedVariable lpt2("ZQ_LPT2", dir_.file("no/such/dir/out"));
  channel_.set_port(2);
  screen_.set_position(15, 0);
  screen_.put_text("a line behind the prompt");
  screen_.set_position(3, 0);  // the prompt goes to rows 14..16
  const std::string before = row_text(screen_, 15);
  // A key other than Esc is taken and ignored; Esc ends the retries.
  env_.fake().push_late_key('x');
  env_.fake().push_late_key(Keyboard::kEscWord);
  output_.emit('A');
  const std::string shown = env_.fake().row(15);
  EXPECT_NE(shown.find(std::string(PrinterChannel::kFixPrinterText)), std::string::npos)
      << shown;
  EXPECT_EQ(row_text(screen_, 15), before) << "the screen is put back";
  EXPECT_FALSE(output_.routing().printer)
      << "printer output is off for the rest of the run";
  EXPECT_TRUE(output_.routing().screen);
  EXPECT_NE(channel_.status(), 0);
  ASSERT_EQ(env_.fake().keys_left(), 1u) << "Esc stays for the caller";
  EXPECT_EQ(env_.fake().peek_key(), Keyboard::kEscWord);
}

TEST_F(PrinterChannelTest, EscTypedAheadCancelsWithoutThePrompt) {
  ScopedVariable lpt2("ZQ_LPT2", dir_.file("no/such/dir/out"));
  channel_.set_port(2);
  screen_.set_position(3, 0);
  env_.fake().push_key(Keyboard::kF1Word);
  output_.emit('A');
  EXPECT_EQ(env_.fake().presents(), 0) << "no prompt was drawn";
  EXPECT_FALSE(output_.routing().printer);
  EXPECT_NE(channel_.status(), 0);
  EXPECT_EQ(env_.fake().keys_left(), 1u);
}

// A port that fails its first flush: the bytes it held are lost with it.
class FailingFirstFlush final : public PrinterPort {
 public:
  FailingFirstFlush(std::string& sink, bool fail) : sink_(sink), fail_(fail) {}
  uint8_t send(uint8_t byte) override {
    held_ += static_cast<char>(byte);
    return status();
  }
  uint8_t status() override { return failed_ ? kIoError | kTimeOut : kReady; }
  void flush() override {
    if (fail_) {
      failed_ = true;
    } else {
      sink_ += held_;
    }
    held_.clear();
  }

 private:
  std::string& sink_;
  bool fail_;
  bool failed_ = false;
  std::string held_;
};

class MendedPortEnv final : public EnvWrapper {
 public:
  explicit MendedPortEnv(Env& target) : EnvWrapper(target) {}
  std::unique_ptr<PrinterPort> open_printer(int port) override {
    opened.push_back(port);
    return std::make_unique<FailingFirstFlush>(printed, opened.size() == 1);
  }
  std::vector<int> opened;
  std::string printed;
};

TEST_F(PrinterChannelTest, ARetrySendsTheWholeLineTheFailedPortLost) {
  MendedPortEnv env(env_);
  PrinterChannel channel({env, env_.console(), screen_, windows_, output_, table_});
  output_.set_printer(&channel);
  channel.set_port(7);  // COM3
  print("ab");
  EXPECT_EQ(env.printed, "ab\r\n");
  EXPECT_EQ(env.opened, (std::vector<int>{7, 7}));
  EXPECT_EQ(channel.status(), 0);
  EXPECT_TRUE(output_.routing().printer);
  EXPECT_EQ(env_.fake().presents(), 1) << "the prompt was shown once";
}

// The two ways into the channel: the stream's printer echo and the screen
// print, both through the table to the port.
TEST_F(PrinterChannelTest, TheEchoAndTheScreenPrintReachThePortThroughTheTable) {
  const std::string out = dir_.file("printed");
  ScopedVariable lpt1("ZQ_LPT1", "|cat >> " + out);
  table_['a'] = 'A';
  table_[0xC4] = '-';  // a box line as a plain printer's dash
  channel_.set_port(1);
  print("echo a");
  channel_.close();
  ASSERT_EQ(read_file(out), "echo A\r\n");

  screen_.set_position(5, 0);
  screen_.put_text("a screen \xc4\xc4");
  // After a report run no port is set: the copy goes to port 1.
  channel_.set_port(0);
  output_.set_routing(Routing{.screen = true, .capture = false, .printer = false});
  ASSERT_TRUE(output_.print_screen());
  // The port was closed after the copy, so cat has written it all.
  const std::string got = read_file(out);
  ASSERT_EQ(got.size(), 8u + 25u * 82u);
  const std::string row5 = got.substr(8 + 5 * 82, 82);
  EXPECT_EQ(row5, "A screen --" + std::string(69, ' ') + "\r\n");
  EXPECT_EQ(channel_.port(), 0) << "the port is put back";
  EXPECT_EQ(channel_.status(), 0);
  EXPECT_FALSE(output_.routing().printer);
}

TEST_F(PrinterChannelTest, AScreenPrintGivenUpAtThePromptLeavesTheScreenAndRouting) {
  ScopedVariable lpt2("ZQ_LPT2", dir_.file("no/such/dir/out"));
  channel_.set_port(2);
  screen_.set_position(15, 0);
  screen_.put_text("a line behind the prompt");
  screen_.set_position(3, 0);
  const std::string before = row_text(screen_, 15);
  const Routing routing{.screen = true, .capture = false, .printer = false};
  output_.set_routing(routing);
  env_.fake().push_late_key(Keyboard::kEscWord);
  EXPECT_FALSE(output_.print_screen());
  EXPECT_NE(env_.fake().row(15).find(std::string(PrinterChannel::kFixPrinterText)),
            std::string::npos);
  EXPECT_EQ(row_text(screen_, 15), before);
  EXPECT_EQ(output_.routing(), routing);
  EXPECT_EQ(env_.fake().keys_left(), 1u) << "the Esc waits for the keyboard";
}

// A command that ends without reading its input (or cannot be started)
// takes the bytes into its pipe all the same, and a short job fits there
// whole: it is still a failed port, with the prompt, before the job ends.
TEST_F(PrinterChannelTest, ACommandEndingBeforeItReadsShowsThePrompt) {
  const std::string commands[] = {"true", "exit 3", "no-such-command-zq 2>/dev/null"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    ScopedVariable lpt1("ZQ_LPT1", "|" + command);
    channel_.set_port(1);
    channel_.clear_status();
    const int presents = env_.fake().presents();
    screen_.set_position(3, 0);
    screen_.put_text("a screen to print");
    output_.set_routing(Routing{.screen = true, .capture = false, .printer = false});
    env_.fake().push_late_key(Keyboard::kEscWord);
    EXPECT_FALSE(output_.print_screen()) << "given up at the prompt";
    EXPECT_GT(env_.fake().presents(), presents) << "the prompt was shown";
    EXPECT_NE(channel_.status(), 0);
    ASSERT_EQ(env_.fake().keys_left(), 1u);
    env_.fake().take_key();

    // One line of the stream, then the end of the job.
    output_.set_routing(Routing{.screen = true, .capture = false, .printer = true});
    channel_.clear_status();
    env_.fake().push_late_key(Keyboard::kEscWord);
    print("one line");
    channel_.close();
    EXPECT_NE(channel_.status(), 0);
    EXPECT_FALSE(output_.routing().printer) << "cancelled at the prompt";
    ASSERT_EQ(env_.fake().keys_left(), 1u);
    env_.fake().take_key();
  }
}

TEST_F(PrinterChannelTest, ARetryGivesACommandStartedAgainWhatTheFirstLeftUnread) {
  // The first start ends at once; from the second on the command prints.
  const std::string mark = dir_.file("started");
  const std::string out = dir_.file("printed");
  ScopedVariable lpt1("ZQ_LPT1", "|if [ -e " + mark + " ]; then cat >> " + out +
                                     "; else touch " + mark + "; exit 1; fi");
  channel_.set_port(1);
  print("one line");
  channel_.close();
  EXPECT_EQ(read_file(out), "one line\r\n") << "sent once, to the second start";
  EXPECT_EQ(channel_.status(), 0);
  EXPECT_TRUE(output_.routing().printer);
  EXPECT_GE(env_.fake().presents(), 1) << "the prompt was up while it failed";
}

}  // namespace
}  // namespace zq
