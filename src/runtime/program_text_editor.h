// The long-text editor for the texts the program keeps in the structure
// file outside records and reports: a menu's screen text, a field's own
// help text. The edited text is saved as a new object and handed back as
// its content stream, so the caller decides where it goes and frees the
// text it replaces.

#ifndef ZQ_RUNTIME_PROGRAM_TEXT_EDITOR_H_
#define ZQ_RUNTIME_PROGRAM_TEXT_EDITOR_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "editor/console_editor_host.h"
#include "editor/long_text_editor.h"
#include "editor/text_buffer.h"
#include "storage/storage.h"

namespace zq {

class ProgramTextEditor {
 public:
  struct Window {
    int row, column, width, height;
  };

  ProgramTextEditor(Storage& storage, Screen& screen, Windows& windows,
                    Keyboard& keyboard, Dialogs& dialogs, Messages& messages,
                    FunctionGroups& groups)
      : storage_(storage),
        screen_(screen),
        keyboard_(keyboard),
        host_(
            keyboard, dialogs, nullptr, groups, [this] { keyboard_.error_signal(); },
            &messages, &windows) {}

  // Edits the text object `text` of the structure file (0: a new text) in
  // `window`; the new content stream when the user saved it (empty for an
  // emptied text), nothing when the text was left as it was.
  std::optional<std::vector<uint8_t>> edit(uint32_t text, const Window& window,
                                           bool designer_mode);

 private:
  Storage& storage_;
  Screen& screen_;
  Keyboard& keyboard_;
  TextBuffer buffer_{storage_.files()};
  ConsoleEditorHost host_;
  LongTextEditor editor_{buffer_, screen_, host_};
};

}  // namespace zq

#endif  // ZQ_RUNTIME_PROGRAM_TEXT_EDITOR_H_
