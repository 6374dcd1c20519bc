// The two ways control leaves an operation early.
//
// ErrorAbort is the single numbered error path: whoever detects an error
// throws it with the error number, and only the main loop catches it; it
// shows the error heading and the number, waits for a key and restarts the
// loop (or ends the program for negative numbers and in batch mode).
// Whatever must survive an error (open files, memory chunks, the open
// database, scratch files) is owned by subsystem tables, not by stack
// objects, so unwinding releases nothing the design keeps.
//
// ProgramExit ends the run: it is thrown once the orderly end has been
// carried out (final_exit) and is caught only by the program entry, which
// returns the exit status (non-zero when the program ended on an error).

#ifndef ZQ_PLATFORM_CONTROL_H_
#define ZQ_PLATFORM_CONTROL_H_

#include <exception>
#include <string>

namespace zq {

class ErrorAbort : public std::exception {
 public:
  // `notice` is shown on its own line before the error heading (for
  // example "Disk read error 5 DATA.DAT"); it is code page 437 text. A
  // non-zero `text` is a short text of the system file put before it.
  explicit ErrorAbort(int number, std::string notice = {}, int text = 0)
      : number_(number), notice_(std::move(notice)), text_(text) {}

  int number() const { return number_; }
  const std::string& notice() const { return notice_; }
  int text() const { return text_; }
  const char* what() const noexcept override { return "error abort"; }

 private:
  int number_;
  std::string notice_;
  int text_;
};

class ProgramExit : public std::exception {
 public:
  const char* what() const noexcept override { return "program exit"; }
};

// Raises the numbered error path.
[[noreturn]] inline void error_abort(int number, std::string notice = {},
                                     int text = 0) {
  throw ErrorAbort(number, std::move(notice), text);
}

}  // namespace zq

#endif  // ZQ_PLATFORM_CONTROL_H_
