/*
 * Keeps one process-wide record of how to leave and re-enter the terminal's screen mode, and
 * signal handlers that act on it. arm() fills the record, installs the handlers once and sets the
 * armed flag last; a handler touches the terminal only while that flag is set. Resize and continue
 * are merely noted in flags, which ordinary code collects and clears through the take_ calls.
 */
#include "platform/terminal_guard.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zq {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handlers rely on lock-free flags");

struct GuardState {
  std::atomic<bool> armed{false};
  int input_fd = -1;
  int output_fd = -1;
  bool have_termios = false;
  termios cooked{};
  termios raw{};
  char enter[TerminalGuard::kMaxControlBytes];
  size_t enter_length = 0;
  char leave[TerminalGuard::kMaxControlBytes];
  size_t leave_length = 0;
  std::atomic<bool> resize_seen{false};
  std::atomic<bool> resumed{false};
  std::atomic<bool> installed{false};
};

// The process-wide state the handlers reach (see the header).
GuardState& state() {
  // Built in ordinary code: arm() calls state() before it installs any handler.
  static GuardState s;
  return s;
}

void write_fully(int fd, const char* p, size_t n) {
  // The limit of 100 tries, partial writes included, stops a handler from spinning forever on a
  // non-blocking descriptor that stays full.
  for (int tries = 0; n > 0 && tries < 100; ++tries) {
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

// Async-signal-safe.
void leave_terminal(GuardState& s) {
  write_fully(s.output_fd, s.leave, s.leave_length);
  if (s.have_termios) tcsetattr(s.input_fd, TCSANOW, &s.cooked);
}

void restore_once() {
  GuardState& s = state();
  // The exchange lets just one caller restore, whether a fatal signal or exit() comes first.
  if (s.armed.exchange(false)) leave_terminal(s);
}

void on_fatal(int sig) {
  const int saved = errno;
  restore_once();
  // The default action must be back before raise(), or this handler would run again.
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once this returns
  errno = saved;
}

void on_stop(int) {
  const int saved = errno;
  GuardState& s = state();
  // The armed flag stays set, unlike in restore_once(), because on_continue() needs it to bring
  // the screen back.
  if (s.armed.load()) leave_terminal(s);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // A signal is blocked while its own handler runs; without this the stop would wait until the
  // handler returned.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  struct sigaction sa {};
  // Execution resumes here after SIGCONT, and the handler is put back for the next stop.
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  errno = saved;
}

void on_continue(int) {
  const int saved = errno;
  GuardState& s = state();
  if (s.armed.load()) {
    if (s.have_termios) tcsetattr(s.input_fd, TCSANOW, &s.raw);
    write_fully(s.output_fd, s.enter, s.enter_length);
    s.resumed.store(true);
  }
  errno = saved;
}

void on_resize(int) { state().resize_seen.store(true); }

// Installs `handler` for `sig` if the signal has its default action.
void install_if_default(int sig, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked wait returns and looks
  sigaction(sig, &sa, nullptr);
}

void install_handlers() {
  if (state().installed.exchange(true)) return;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGTERM, SIGHUP,
                  SIGQUIT, SIGXFSZ}) {
    install_if_default(sig, on_fatal);
  }
  install_if_default(SIGTSTP, on_stop);
  install_if_default(SIGCONT, on_continue);
  install_if_default(SIGWINCH, on_resize);
  std::atexit(restore_once);
}

void copy_bytes(char* to, size_t& length, std::string_view from) {
  length = from.size() < TerminalGuard::kMaxControlBytes
               ? from.size()
               : TerminalGuard::kMaxControlBytes;
  std::memcpy(to, from.data(), length);
}

}  // namespace

void TerminalGuard::arm(int input_fd, int output_fd, const termios* cooked,
                        const termios* raw, std::string_view enter,
                        std::string_view leave) {
  GuardState& s = state();
  // Disarmed while the fields change, so a signal arriving midway cannot use a half-written
  // record.
  s.armed.store(false);
  s.input_fd = input_fd;
  s.output_fd = output_fd;
  s.have_termios = cooked != nullptr && raw != nullptr;
  if (s.have_termios) {
    s.cooked = *cooked;
    s.raw = *raw;
  }
  copy_bytes(s.enter, s.enter_length, enter);
  copy_bytes(s.leave, s.leave_length, leave);
  install_handlers();
  s.armed.store(true);
}

void TerminalGuard::disarm() { state().armed.store(false); }

bool TerminalGuard::take_resize() { return state().resize_seen.exchange(false); }

bool TerminalGuard::take_resumed() { return state().resumed.exchange(false); }

}  // namespace zq
