// Puts the terminal back on the ways out that skip the console's own
// close(): a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), a
// SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ that nobody else handles or
// ignores, or exit() without close. It also steps aside for a stop
// (SIGTSTP: the terminal is restored, the process stops; SIGCONT: raw mode
// and the screen come back) and notes window size changes (SIGWINCH).
//
// Signal handlers can reach nothing but process-wide state, so, like the
// Ctrl-Break flag, this is held once per process. Handlers are installed
// only where a signal still has its default action, so the program's own
// break handlers and a sanitizer's crash reports keep working.
//
// States: disarmed -> arm() -> armed -> disarm() -> disarmed;
// armed -> fatal signal or exit -> restored (disarmed).

#ifndef ZQ_PLATFORM_TERMINAL_GUARD_H_
#define ZQ_PLATFORM_TERMINAL_GUARD_H_

#include <termios.h>

#include <string_view>

namespace zq {

class TerminalGuard {
 public:
  // Longest enter or leave string kept.
  static constexpr size_t kMaxControlBytes = 160;

  // Records how to restore the terminal: `leave` is written to output_fd
  // and `cooked` set on input_fd (when not null) on the way out; `enter`
  // and `raw` come back on SIGCONT.
  // REQUIRES: enter.size(), leave.size() <= kMaxControlBytes.
  static void arm(int input_fd, int output_fd, const termios* cooked,
                  const termios* raw, std::string_view enter, std::string_view leave);
  static void disarm();

  // True once after each window size change.
  static bool take_resize();
  // True once after the process was continued while armed: the terminal
  // must be drawn again.
  static bool take_resumed();

  TerminalGuard() = delete;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_TERMINAL_GUARD_H_
