// Showing errors: the numbered error path and operating-system errors.
//
// Every detected error throws ErrorAbort with its number; the main loop
// catches it and lets ErrorPath show it: the screen is cleared, the error
// heading (screen 126) and the number appear, typed-ahead keys are
// discarded and one key is awaited. Then the main loop starts again, or
// the program ends (negative numbers, batch runs, and errors before the
// system file's messages could be read).

#ifndef ZQ_RUNTIME_ERROR_PATH_H_
#define ZQ_RUNTIME_ERROR_PATH_H_

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/screen.h"
#include "console/windows.h"
#include "platform/control.h"

namespace zq {

class ErrorPath {
 public:
  static constexpr int kHeadingScreen = 126;
  static constexpr int kDosErrorHeadingText = 216;
  static constexpr int kFirstDosErrorText = 289;

  ErrorPath(Screen& screen, Output& output, Windows& windows, Keyboard& keyboard,
            Messages& messages);

  enum class After { kRestart, kEnd, kEndUnreadableSystemFile };

  // Shows the error and says how the program goes on.
  After show(const ErrorAbort& error, bool batch_mode);

  // An operating-system error in a pop-up box, then a key.
  void report_dos_error(int code, bool heading);

  // The short text for a DOS error number, 0 when there is none.
  static int dos_error_text(int code);

 private:
  Screen& screen_;
  Output& output_;
  Windows& windows_;
  Keyboard& keyboard_;
  Messages& messages_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_ERROR_PATH_H_
