// Key 8 of the utilities menu: a transaction file applied while the user
// watches.
//
//   the file name asked; a file that cannot be opened or read: short
//   text 156 and the name
//   screen 98 stays up while the transactions are applied; each one's
//   header line is shown at row 3, column 3
//   Esc or F1 asks (screen 419) whether to stop; yes stops before the
//   next transaction, every one before it applied whole
//   at the end screen 407 with the counts of applied and refused
//   transactions (the refused ones are in the log, byte for byte)

#ifndef ZQ_UTILITIES_APPLY_WINDOW_H_
#define ZQ_UTILITIES_APPLY_WINDOW_H_

#include <cstdint>
#include <string>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "exchange/transaction_apply.h"
#include "platform/env.h"
#include "utilities/file_prompt.h"

namespace zq {

class ApplyWindow final : public ApplyProgress {
 public:
  static constexpr int kWindowScreen = 98;
  static constexpr int kHeaderRow = 3;
  static constexpr int kHeaderColumn = 3;
  static constexpr int kHeaderWidth = 76;
  static constexpr int kFinishedScreen = 407;
  static constexpr int kStopScreen = 419;
  static constexpr int kCantOpenText = 156;
  // Where the counts stand on the finishing screen.
  static constexpr int kCountColumn = 44;
  static constexpr int kAppliedRow = 2;
  static constexpr int kRefusedRow = 3;
  // A run the user stopped says so below the counts.
  static constexpr int kStoppedRow = 5;
  static constexpr int kStoppedText = 146;

  struct Parts {
    Env& env;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    FilePrompt& prompt;
  };

  explicit ApplyWindow(const Parts& parts) : p_(parts) {}

  // Asks for the file and applies it to `target`; `options` name the log,
  // the report runner and the lock retry.
  void run(ApplyTarget& target, ApplyOptions options);

  // ApplyProgress.
  void transaction(const std::string& header_line, uint64_t position) override;
  bool stop_requested() override;

 private:
  void show_finished(const ApplyResult& result);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_APPLY_WINDOW_H_
