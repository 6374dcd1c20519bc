/*
 * Draws the 80x25 screen on a terminal and turns the bytes typed there into key words. The first
 * present, key_waiting or wait_for_input activates the terminal, and close puts it back. Input
 * goes from read_available into the decoder, and decode moves finished words to the queue that
 * peek_key and take_key serve; those two read nothing themselves. present keeps the frame, so that
 * redraw can show it again after a resize or resume.
 */
#include "platform/terminal_console.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/terminal_guard.h"

namespace zq {
namespace {

// A steady clock, so setting the system time does not disturb the decoder's deadlines.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Accepts only backspace (08) or DEL (7F) as the erase byte; anything else, or an input that is no
// terminal, gives 7F.
uint8_t erase_byte_of(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) == 0 && (t.c_cc[VERASE] == 0x08 || t.c_cc[VERASE] == 0x7F)) {
    return t.c_cc[VERASE];
  }
  return 0x7F;
}

KeyDecoder make_decoder(const TerminalOptions& options) {
  KeyParseOptions parse;
  parse.linux_console = options.linux_console;
  parse.erase_byte = erase_byte_of(options.input_fd);
  return KeyDecoder(parse, options.key_map);
}

}  // namespace

// decoder_ is built from options_, so options_ has to be declared ahead of it in the class.
TerminalConsole::TerminalConsole(BreakFlag& break_flag, TerminalOptions options)
    : break_flag_(break_flag),
      options_(std::move(options)),
      decoder_(make_decoder(options_)) {}

TerminalConsole::~TerminalConsole() { close(); }

std::string TerminalConsole::enter_sequence(bool linux_console) {
  std::string s =
      "\x1b[?1049h"  // alternate screen
      "\x1b[?1h"     // cursor keys send SS3
      "\x1b=";       // keypad sends SS3
  if (!linux_console) {
    s += "\x1b[>4;1m"    // modifyOtherKeys: Ctrl+Enter, Ctrl+Backspace, ...
         "\x1b[?1036h"   // Alt (meta) sends ESC
         "\x1b[?1035l";  // no special Alt and Num Lock handling
  }
  // Without autowrap, a character in the last column does not push the cursor to the next line and
  // scroll the screen.
  s += "\x1b[?7l"  // autowrap off
       "\x1b[0m\x1b[H\x1b[2J";
  return s;
}

std::string TerminalConsole::leave_sequence(bool linux_console) {
  std::string s = "\x1b[0m\x1b[?25h\x1b[?7h";
  // Sent only where enter_sequence sent the counterparts.
  if (!linux_console) s += "\x1b[>4m\x1b[?1036l\x1b[?1035h";
  s += "\x1b>\x1b[?1l";
  // The Linux console has no alternate screen: clear what we drew.
  s += linux_console ? "\x1b[H\x1b[2J" : "\x1b[?1049l";
  return s;
}

void TerminalConsole::activate() {
  if (active_) return;
  // Fails when the input is a pipe or a file; then there is no mode to change here or to restore
  // in close.
  is_tty_ = tcgetattr(options_.input_fd, &cooked_) == 0;
  if (is_tty_) {
    raw_ = cooked_;
    cfmakeraw(&raw_);
    // A read returns as soon as one byte is there, with no timer between bytes.
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
    // TCSANOW keeps keys typed before the screen appeared.
    tcsetattr(options_.input_fd, TCSANOW, &raw_);
  }
  const std::string enter = enter_sequence(options_.linux_console);
  TerminalGuard::arm(options_.input_fd, options_.output_fd,
                     is_tty_ ? &cooked_ : nullptr, is_tty_ ? &raw_ : nullptr, enter,
                     leave_sequence(options_.linux_console));
  // Drops changes noted earlier, as the measuring and drawing below already cover them.
  TerminalGuard::take_resize();
  TerminalGuard::take_resumed();
  active_ = true;
  write_out(enter);
  // The enter sequence has cleared the screen, so the renderer must not rely on what it drew
  // before.
  renderer_.invalidate();
  measure();
  redraw();
}

void TerminalConsole::close() {
  if (!active_) return;
  write_out(leave_sequence(options_.linux_console));
  if (is_tty_) tcsetattr(options_.input_fd, TCSANOW, &cooked_);
  TerminalGuard::disarm();
  // A later present or key call activates the terminal again.
  active_ = false;
}

void TerminalConsole::measure() {
  winsize ws{};
  if (ioctl(options_.output_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    rows_ = ws.ws_row;
    columns_ = ws.ws_col;
  } else {
    // With no usable size, as on a pipe, 80x25 is assumed, so the output is not held back as too
    // small.
    rows_ = kScreenRows;
    columns_ = kScreenColumns;
  }
  too_small_ = rows_ < kScreenRows || columns_ < kScreenColumns;
}

void TerminalConsole::follow_terminal_changes() {
  // Both are taken before the test: joined in one condition, a resize would leave the resume
  // pending and cause a second redraw.
  const bool resized = TerminalGuard::take_resize();
  const bool resumed = TerminalGuard::take_resumed();
  if (!resized && !resumed) return;
  measure();
  write_out("\x1b[0m\x1b[H\x1b[2J");
  renderer_.invalidate();
  redraw();
}

void TerminalConsole::redraw() {
  out_.clear();
  if (too_small_) {
    std::string notice = "Terminal too small: " + std::to_string(columns_) + "x" +
                         std::to_string(rows_) + ", 80x25 needed";
    // Cut to the width, never lengthened: at 20 columns only "Terminal too small: " is left.
    notice.resize(std::min<size_t>(notice.size(), static_cast<size_t>(columns_)));
    out_ = "\x1b[0m\x1b[H\x1b[2J" + notice;
    // The notice has overwritten the screen, so the next frame must be drawn in full.
    renderer_.invalidate();
  } else if (have_frame_) {
    renderer_.render(frame_, cursor_, out_);
  }
  write_out(out_);
}

void TerminalConsole::present(const CellGrid& cells, const CursorState& cursor) {
  // Stored before activate, whose redraw shows it, and kept while the terminal is too small, for
  // the redraw after it grows.
  frame_ = cells;
  cursor_ = cursor;
  have_frame_ = true;
  if (!active_) {
    activate();  // draws the frame
    return;
  }
  follow_terminal_changes();
  if (too_small_) return;
  out_.clear();
  renderer_.render(frame_, cursor_, out_);
  write_out(out_);
}

void TerminalConsole::set_blink(bool on) { renderer_.set_blink(on); }

void TerminalConsole::input_ended() {
  // Stops further reads for good and turns wait_for_input into a plain sleep.
  input_ended_ = true;
  break_flag_.raise();
}

void TerminalConsole::read_available() {
  uint8_t buffer[4096];
  size_t total = 0;
  // The limit keeps a steady stream of input from holding the program here. It is tested before
  // each read, so the last one may go past it by up to a buffer.
  while (!input_ended_ && total < kReadLimit) {
    pollfd pfd{options_.input_fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, 0);
    if (ready <= 0) return;
    // A hang-up counts only when nothing is left to read, so bytes that came before it still reach
    // the decoder.
    if (!(pfd.revents & POLLIN)) {
      if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) input_ended();
      return;
    }
    const ssize_t n = ::read(options_.input_fd, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), now_ms());
      total += static_cast<size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      input_ended();  // end of file, or EIO after a hang-up
    } else {
      // Interrupted or nothing there after all: the next call tries again.
      return;
    }
  }
}

void TerminalConsole::decode() {
  const int64_t now = now_ms();
  while (auto word = decoder_.next(now)) {
    // On a terminal Ctrl+C is the way to stop a program: it acts as
    // Ctrl-Break, which a terminal cannot send.
    if (*word == kCtrlCWord) {
      break_flag_.raise();
      continue;
    }
    keys_.push_back(*word);
  }
}

bool TerminalConsole::key_waiting() {
  activate();
  follow_terminal_changes();
  read_available();
  decode();
  // Raised on each call after the end of input, not only when the end is found.
  if (input_ended_) break_flag_.raise();
  // Keys typed while the notice hides the screen wait until the user can
  // see what they do (Ctrl+C still stops the program).
  return !keys_.empty() && !too_small_;
}

KeyWord TerminalConsole::peek_key() { return keys_.empty() ? 0 : keys_.front(); }

KeyWord TerminalConsole::take_key() {
  if (keys_.empty()) return 0;
  KeyWord k = keys_.front();
  keys_.pop_front();
  return k;
}

void TerminalConsole::wait_for_input(int timeout_ms) {
  activate();
  follow_terminal_changes();
  // Bytes held back earlier may have become a key by now, with no need to wait.
  decode();
  if (!keys_.empty() && !too_small_) return;
  timeout_ms = std::max(timeout_ms, 0);
  if (input_ended_) {
    break_flag_.raise();
    // Sleeping keeps a program that calls this in a loop from spinning.
    poll(nullptr, 0, timeout_ms);  // nothing will come: just let the time pass
    return;
  }
  int wait = timeout_ms;
  if (auto deadline = decoder_.settle_deadline()) {
    // Wakes in time to settle a pending sequence: with a timeout of 100 and a deadline 30 ms away
    // it waits 30, and with one already past, 0.
    wait = static_cast<int>(std::clamp<int64_t>(*deadline - now_ms(), 0, timeout_ms));
  }
  pollfd pfd{options_.input_fd, POLLIN, 0};
  if (poll(&pfd, 1, wait) > 0) read_available();
  // Needed even when nothing arrived, since the passing of the deadline can itself complete a key.
  decode();
  follow_terminal_changes();  // a resize interrupts the wait
}

uint8_t TerminalConsole::shift_flags() {
  if (options_.linux_console) {
    char leds = 0;
    if (ioctl(options_.input_fd, KDGKBLED, &leds) == 0) {
      // The kernel's lock states are copied into the decoder's own. Elsewhere, or when the call
      // fails, the decoder's states are reported as they are.
      LockStates& locks = decoder_.locks();
      locks.num_lock = leds & K_NUMLOCK;
      locks.caps_lock = leds & K_CAPSLOCK;
      locks.scroll_lock = leds & K_SCROLLLOCK;
    }
  }
  return decoder_.locks().flags();
}

void TerminalConsole::write_stdout(std::span<const uint8_t> bytes) {
  write_out(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TerminalConsole::write_out(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(options_.output_fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd pfd{options_.output_fd, POLLOUT, 0};
      // Output is full: waits up to a second for room, then drops the rest rather than hang.
      if (poll(&pfd, 1, 1000) <= 0) return;
    } else {
      input_ended();  // the terminal is gone
      return;
    }
  }
}

}  // namespace zq
