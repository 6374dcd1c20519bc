/*
 * Runs a real TerminalConsole, mostly against a pseudo-terminal, and checks both what it writes
 * and the terminal modes it leaves behind. Pty holds both ends: the console works on the slave
 * descriptor, while the test types, resizes and collects output on the master. Output gathers in
 * one buffer until forget_output() empties it, so a test clears it before looking for the same
 * string a second time. The fatal-signal and stop tests fork first, so that the console that dies
 * or stops lives in a child process.
 */
#include "platform/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace zq {
namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal: the console works on the slave side, the test plays
// the terminal on the master side.
class Pty {
 public:
  // The checks are EXPECT because gtest's fatal assertions cannot be used in a constructor.
  Pty(int rows = 25, int columns = 80) {
    // O_NOCTTY, here and on the slave, keeps the pty from becoming the test's controlling
    // terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    resize(rows, columns);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    // close_master() sets the descriptor to -1, so a test that has already hung up does not close
    // it twice here.
    close_master();
  }

  void resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  // Everything the console wrote until `done` holds for it (or 5 s pass).
  std::string read_until(const std::function<bool(const std::string&)>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The buffer is checked before any read, so text gathered earlier satisfies `done` at once. On
    // a timeout the partial output is returned and the caller's own check fails.
    while (!done(output_) && Clock::now() < deadline) {
      pollfd pfd{master_, POLLIN, 0};
      // The 50 ms limit brings the loop back to its deadline even when the console writes nothing.
      if (poll(&pfd, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) output_.append(buf, static_cast<size_t>(n));
      }
    }
    return output_;
  }
  std::string read_until_contains(std::string_view text) {
    return read_until([&](const std::string& s) { return s.find(text) != s.npos; });
  }
  void forget_output() { output_.clear(); }
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  TerminalOptions options() const {
    TerminalOptions o;
    o.input_fd = slave_;
    o.output_fd = slave_;
    return o;
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string output_;
};

// Compares the four flag words only; control characters and line speeds are not looked at.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// Puts the text in the first cells, from index 0 on, and leaves the others at their defaults. The
// text must not be longer than the grid.
CellGrid screen_with(std::string_view text) {
  CellGrid g;
  for (size_t i = 0; i < text.size(); ++i) g[i].ch = static_cast<uint8_t>(text[i]);
  return g;
}

// Waits (with a deadline) until the console has a key.
bool wait_key(TerminalConsole& console) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!console.key_waiting()) {
    // wait_for_input() may return without a complete key, for instance after half a sequence, so
    // the loop asks again until the deadline.
    if (Clock::now() > deadline) return false;
    console.wait_for_input(100);
  }
  return true;
}

TEST(TerminalConsole, EntersOnFirstUseAndRestoresOnClose) {
  Pty pty;
  const termios before = pty.modes();
  BreakFlag brk;
  TerminalConsole console(brk, pty.options());

  // The newline must come back as CR LF: that translation is the terminal's own output processing,
  // which raw mode would have switched off.
  const uint8_t line[] = {'o', 'k', '\n'};
  console.write_stdout(line);
  EXPECT_EQ(pty.read_until_contains("ok\r\n"), "ok\r\n");  // a plain, cooked stream
  EXPECT_TRUE(same_modes(pty.modes(), before));

  console.present(screen_with("Hello"), {0, 5, true});
  std::string out = pty.read_until_contains("Hello");
  // `mode + 1` in the failure message skips the ESC byte, so that the message does not act on the
  // terminal it is printed to.
  for (const char* mode : {"\x1b[?1049h", "\x1b[?1h", "\x1b=", "\x1b[>4;1m",
                           "\x1b[?1036h", "\x1b[?1035l", "\x1b[?7l"}) {
    EXPECT_NE(out.find(mode), std::string::npos) << mode + 1;
  }
  const termios raw = pty.modes();
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));

  // Cleared so that the strings below can only come from close().
  pty.forget_output();
  console.close();
  out = pty.read_until_contains("\x1b[?1049l");
  for (const char* mode : {"\x1b[?1l", "\x1b>", "\x1b[>4m", "\x1b[?7h", "\x1b[?25h"}) {
    EXPECT_NE(out.find(mode), std::string::npos) << mode + 1;
  }
  EXPECT_TRUE(same_modes(pty.modes(), before));

  // Used again, it enters again.
  pty.forget_output();
  console.present(screen_with("Again"), {0, 0, true});
  EXPECT_NE(pty.read_until_contains("Again").find("\x1b[?1049h"), std::string::npos);
}

TEST(TerminalConsole, DecodesKeysAndSettlesALoneEscape) {
  Pty pty;
  BreakFlag brk;
  TerminalConsole console(brk, pty.options());
  // Three keys arrive in one write, so the console has to split them and keep their order: Ctrl+F1
  // (0x5E00), a (0x1E61) and Shift+Tab (0x0F00).
  pty.type("\x1b[1;5Pa\x1b[Z");
  ASSERT_TRUE(wait_key(console));
  EXPECT_EQ(console.peek_key(), 0x5E00);
  EXPECT_EQ(console.take_key(), 0x5E00);
  ASSERT_TRUE(wait_key(console));
  EXPECT_EQ(console.take_key(), 0x1E61);
  ASSERT_TRUE(wait_key(console));
  EXPECT_EQ(console.take_key(), 0x0F00);

  // An ESC byte could begin a longer sequence, so it becomes the Esc key only once nothing has
  // followed it for a while; wait_key() keeps the console running through that time.
  pty.type("\x1b");
  ASSERT_TRUE(wait_key(console));
  EXPECT_EQ(console.take_key(), 0x011B);
  EXPECT_FALSE(console.key_waiting());
  EXPECT_FALSE(brk.is_raised());
}

TEST(TerminalConsole, EraseCharacterIsBackspace) {
  Pty pty;
  // The erase character is changed before the console exists, so that the console finds it when it
  // reads the terminal's modes.
  termios t = pty.modes();
  t.c_cc[VERASE] = 0x08;
  tcsetattr(pty.slave(), TCSANOW, &t);
  BreakFlag brk;
  TerminalConsole console(brk, pty.options());
  // The call is needed for its effect: in cooked mode the terminal would treat the 0x08 typed next
  // as an erase and never deliver it.
  EXPECT_FALSE(console.key_waiting());  // raw mode from here on
  pty.type("\x08\x7f");
  ASSERT_TRUE(wait_key(console));
  // 0x08 is the erase character here, so it is plain Backspace; 0x7F, the other candidate, then
  // counts as Ctrl+Backspace, 0x0E7F.
  EXPECT_EQ(console.take_key(), 0x0E08);
  ASSERT_TRUE(wait_key(console));
  EXPECT_EQ(console.take_key(), 0x0E7F);
}

TEST(TerminalConsole, HangUpRaisesTheBreakFlag) {
  Pty pty;
  BreakFlag brk;
  TerminalConsole console(brk, pty.options());
  console.present(screen_with("x"), {});
  pty.read_until_contains("x");
  // Closing the only master descriptor is what hangs up the slave side.
  pty.close_master();
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!brk.is_raised() && Clock::now() < deadline) console.wait_for_input(100);
  EXPECT_TRUE(brk.is_raised());
  EXPECT_FALSE(console.key_waiting());
}

TEST(TerminalConsole, ClosedInputRaisesTheBreakFlag) {
  // Pipes instead of a pty: with the write end of `in` closed, the first read reports end of
  // input, and neither descriptor is a terminal.
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ::close(in[1]);
  BreakFlag brk;
  TerminalOptions o;
  o.input_fd = in[0];
  o.output_fd = out[1];
  {
    // The inner scope destroys the console before its descriptors are closed below.
    TerminalConsole console(brk, o);
    EXPECT_FALSE(console.key_waiting());
    EXPECT_TRUE(brk.is_raised());
  }
  for (int fd : {in[0], out[0], out[1]}) ::close(fd);
}

TEST(TerminalConsole, SmallTerminalShowsANoticeUntilResized) {
  Pty pty(20, 60);
  BreakFlag brk;
  TerminalConsole console(brk, pty.options());
  console.present(screen_with("Panel"), {0, 0, true});
  std::string out = pty.read_until_contains("80x25 needed");
  // The notice gives the size as columns x rows, while Pty takes rows first: 20 rows and 60
  // columns read "60x20".
  EXPECT_NE(out.find("60x20"), std::string::npos);
  EXPECT_EQ(out.find("Panel"), std::string::npos);

  pty.forget_output();
  pty.resize(30, 100);
  raise(SIGWINCH);  // the pty signals only its foreground process group
  // raise() returns only after the handler has run, so the size change is already noted and a zero
  // timeout is enough.
  console.wait_for_input(0);
  EXPECT_NE(pty.read_until_contains("Panel").find("Panel"), std::string::npos);
}

TEST(TerminalConsole, KeysTypedWhileTooSmallWaitUntilTheScreenIsSeen) {
  Pty pty(20, 60);
  BreakFlag brk;
  TerminalConsole console(brk, pty.options());
  console.present(screen_with("Panel"), {0, 0, true});
  pty.read_until_contains("80x25 needed");
  pty.type("a");
  console.wait_for_input(1000);  // the key has been read: it is held
  // The key must be held back, not dropped: the same "a" is expected as 0x1E61 once the terminal
  // is large enough.
  EXPECT_FALSE(console.key_waiting());

  pty.resize(25, 80);
  raise(SIGWINCH);
  ASSERT_TRUE(wait_key(console));
  EXPECT_EQ(console.take_key(), 0x1E61);
  EXPECT_NE(pty.read_until_contains("Panel").find("Panel"), std::string::npos);
}

TEST(TerminalConsole, FatalSignalRestoresTheTerminal) {
  Pty pty;
  // Taken before the fork, since the child changes the modes of the terminal both processes share.
  const termios before = pty.modes();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BreakFlag brk;
    TerminalConsole console(brk, pty.options());
    console.present(screen_with("Crash"), {});
    abort();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  const std::string out = pty.read_until_contains("\x1b[?1049l");
  // The screen has to come before the leave string. If "Crash" is missing, find() gives npos, the
  // largest value, and the check fails.
  EXPECT_LT(out.find("Crash"), out.find("\x1b[?1049l"));
  EXPECT_TRUE(same_modes(pty.modes(), before));
}

TEST(TerminalConsole, StepsAsideForAStopAndComesBack) {
  Pty pty;
  const termios before = pty.modes();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own: an orphaned process group (as under a test
    // runner) ignores the stop signal.
    setpgid(0, 0);
    BreakFlag brk;
    TerminalConsole console(brk, pty.options());
    console.present(screen_with("Shown"), {});
    // Repeated waits give the console the chance to notice that it was continued and to draw
    // again. 0x1071 is the key word for q.
    for (;;) {  // until the parent types q
      console.wait_for_input(100);
      if (console.key_waiting() && console.take_key() == 0x1071) break;
    }
    console.close();
    // _exit() skips the exit handlers and the test framework's teardown, which belong to the
    // parent; that is why close() is called first.
    _exit(0);
  }
  pty.read_until_contains("Shown");
  pty.forget_output();
  ASSERT_EQ(kill(child, SIGTSTP), 0);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  pid_t waited = 0;
  // WUNTRACED makes waitpid() report a stopped child, not just an ended one. WNOHANG with the 10
  // ms sleep keeps the loop to its deadline.
  while (waited == 0 && std::chrono::steady_clock::now() < deadline) {
    waited = waitpid(child, &status, WUNTRACED | WNOHANG);
    if (waited == 0) poll(nullptr, 0, 10);
  }
  if (waited != child) {
    // SIGKILL also ends a stopped process, so the wait that follows cannot hang.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the console did not stop";
  }
  EXPECT_TRUE(WIFSTOPPED(status));
  pty.read_until_contains("\x1b[?1049l");
  // The stop was seen first, so the handler has already set the cooked modes by now.
  EXPECT_TRUE(same_modes(pty.modes(), before));

  // Cleared so that the next "Shown" proves a redraw after SIGCONT.
  pty.forget_output();
  ASSERT_EQ(kill(child, SIGCONT), 0);
  // Back in raw mode on the alternate screen, the screen drawn again.
  const std::string out = pty.read_until_contains("Shown");
  EXPECT_LT(out.find("\x1b[?1049h"), out.find("Shown"));
  EXPECT_FALSE(pty.modes().c_lflag & ICANON);
  // No newline is typed, so the child gets the q only because raw mode is back.
  pty.type("q");
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(same_modes(pty.modes(), before));
}

}  // namespace
}  // namespace zq
