// What the storage engine has to tell the user, shown in the message
// window.

#ifndef ZQ_CONSOLE_CONSOLE_NOTICES_H_
#define ZQ_CONSOLE_CONSOLE_NOTICES_H_

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/program_control.h"
#include "storage/storage_notices.h"

namespace zq {

class ConsoleNotices final : public StorageNotices {
 public:
  static constexpr int kArrayFullText = 279;

  ConsoleNotices(Messages& messages, Output& output, ProgramControl& program, Keyboard& keyboard)
      : messages_(messages), output_(output), program_(program), keyboard_(keyboard) {}

  // Access denied and a damaged chain are screens (short text 278 is a
  // calculation error); the others are one-line notices.
  void show_message(int number, std::string_view file_name) override {
    if (number == kAccessDeniedMessage || number == kDamagedChainMessage) {
      messages_.message(number);
    } else {
      messages_.message_text(number);
    }
    if (!file_name.empty()) {
      output_.space();
      output_.type(file_name);
    }
  }
  void pause(int units) override { program_.pause(units); }
  bool wait_given_up() override { return keyboard_.escape_waiting(); }
  void show_array_full() override { messages_.message_and_wait(kArrayFullText); }

 private:
  Messages& messages_;
  Output& output_;
  ProgramControl& program_;
  Keyboard& keyboard_;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_CONSOLE_NOTICES_H_
