// The Ctrl-Break test made at the backward jumps of long loops.
//
// Signal handlers only raise the flag; a loop that can run for long calls
// the check, which ends the program in order when the flag is raised. The
// handler is installed by the program (it carries out the orderly end and
// throws ProgramExit); it never returns.

#ifndef ZQ_PLATFORM_BREAK_CHECK_H_
#define ZQ_PLATFORM_BREAK_CHECK_H_

#include <functional>
#include <utility>

#include "platform/env.h"

namespace zq {

class BreakCheck {
 public:
  using Handler = std::function<void()>;

  explicit BreakCheck(BreakFlag& flag) : flag_(flag) {}

  void set_handler(Handler on_break) { on_break_ = std::move(on_break); }

  void operator()() const {
    if (flag_.is_raised() && on_break_) on_break_();
  }
  bool raised() const { return flag_.is_raised(); }

 private:
  BreakFlag& flag_;
  Handler on_break_;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_BREAK_CHECK_H_
