// Calculation messages shown through the console's message window.

#ifndef ZQ_RUNTIME_CONSOLE_CALC_MESSAGES_H_
#define ZQ_RUNTIME_CONSOLE_CALC_MESSAGES_H_

#include "calc/calc_services.h"
#include "console/messages.h"

namespace zq {

// Lets calculation code show its messages on the console by passing both interface calls on
// unchanged to a Messages object, which is held by reference and so must outlive this adapter.
class ConsoleCalcMessages final : public CalcMessages {
 public:
  explicit ConsoleCalcMessages(Messages& messages) : messages_(messages) {}
  void message_and_wait(int text) override { messages_.message_and_wait(text); }
  void message_then_close(int screen) override { messages_.message_then_close(screen); }

 private:
  Messages& messages_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_CONSOLE_CALC_MESSAGES_H_
