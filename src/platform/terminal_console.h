// The console on a real terminal: the cell screen rendered as ANSI output
// (terminal_renderer.h), keys decoded from the terminal's bytes
// (key_decoder.h).
//
// States:
//   idle    the terminal is untouched; write_stdout() writes a plain stream
//           (a batch run that never shows a screen leaves no trace).
//   active  entered on the first present() or key request: raw mode
//           (cfmakeraw), the alternate screen, cursor-key and keypad
//           application modes, xterm's modifyOtherKeys 1 (CSI >4;1m),
//           Alt sends ESC (CSI ?1036h), CSI ?1035l, autowrap off.
//   close() undoes all of it and returns to idle; a later present()
//           enters again. The same undoing runs on exit() and fatal
//           signals (terminal_guard.h).
//
// A terminal smaller than 80 x 25 shows a one-line notice instead of the
// screen until it is resized. End of input or a hang-up raises the break
// flag. write_stdout() bytes go out as they are; while active they land on
// the screen in raw mode (no line-end translation).
//
// Lock states: the program's own (key_decoder.h); on the Linux console
// shift_flags() reads the keyboard's lock states (KDGKBLED) instead.

#ifndef ZQ_PLATFORM_TERMINAL_CONSOLE_H_
#define ZQ_PLATFORM_TERMINAL_CONSOLE_H_

#include <termios.h>

#include <deque>
#include <string>

#include "platform/bios_key_map.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/key_decoder.h"
#include "platform/terminal_renderer.h"

namespace zq {

struct TerminalOptions {
  int input_fd = 0;
  int output_fd = 1;
  bool linux_console = false;  // TERM=linux: the Linux console's keys
  BiosKeyMap key_map;          // with the alternatives of ZQ_KEYMAP
};

class TerminalConsole final : public Console {
 public:
  // Ctrl+C as the BIOS gives it: it raises the break flag instead.
  static constexpr KeyWord kCtrlCWord = 0x2E03;

  TerminalConsole(BreakFlag& break_flag, TerminalOptions options);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void present(const CellGrid& cells, const CursorState& cursor) override;
  void set_blink(bool on) override;
  bool key_waiting() override;
  KeyWord peek_key() override;
  KeyWord take_key() override;
  void wait_for_input(int timeout_ms) override;
  uint8_t shift_flags() override;
  void write_stdout(std::span<const uint8_t> bytes) override;
  void close() override;

  // The control strings sent on entering and leaving.
  static std::string enter_sequence(bool linux_console);
  static std::string leave_sequence(bool linux_console);

 private:
  // Most bytes read from the terminal in one call.
  static constexpr size_t kReadLimit = 64 * 1024;

  void activate();
  void follow_terminal_changes();  // resize, continue after a stop
  void measure();
  void redraw();
  void read_available();
  void decode();
  void input_ended();
  void write_out(std::string_view bytes);

  BreakFlag& break_flag_;
  TerminalOptions options_;
  KeyDecoder decoder_;
  std::deque<KeyWord> keys_;
  TerminalRenderer renderer_;

  bool active_ = false;
  bool is_tty_ = false;
  termios cooked_{};
  termios raw_{};
  bool input_ended_ = false;
  bool too_small_ = false;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;

  bool have_frame_ = false;
  CellGrid frame_{};
  CursorState cursor_{};
  std::string out_;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_TERMINAL_CONSOLE_H_
