// Keys 6 and 7 of the utilities menu: naming the transaction journal and
// ending it.
//
//   set    the file name asked (the current journal's offered), a name
//          the database may not write refused, the choice confirmed
//          (screen 405); the name is stored and the file created empty
//   clear  after confirmation (screen 417) the database names no journal;
//          the file itself stays
//
// While another station keeps the structure lock neither is stored, and
// short text 28 says so.

#ifndef ZQ_UTILITIES_JOURNAL_COMMANDS_H_
#define ZQ_UTILITIES_JOURNAL_COMMANDS_H_

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "platform/env.h"
#include "storage/storage.h"
#include "utilities/file_prompt.h"

namespace zq {

class JournalCommands {
 public:
  static constexpr int kConfirmSetScreen = 405;
  static constexpr int kConfirmClearScreen = 417;
  static constexpr int kCannotCreateText = 157;
  // Another station keeps the structure lock.
  static constexpr int kStructureLockedText = 28;

  struct Parts {
    Env& env;
    Storage& storage;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    FilePrompt& prompt;
  };

  explicit JournalCommands(const Parts& parts) : p_(parts) {}

  // REQUIRES: the structure file may be written.
  void set_journal();
  void clear_journal();

 private:
  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_JOURNAL_COMMANDS_H_
