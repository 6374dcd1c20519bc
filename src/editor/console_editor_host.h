// The editor's host in the running program: keys from the keyboard, the
// keep-changes question through the dialogs, numbered functions through
// the function groups, and a status-line notice for what is not built.

#ifndef ZQ_EDITOR_CONSOLE_EDITOR_HOST_H_
#define ZQ_EDITOR_CONSOLE_EDITOR_HOST_H_

#include <functional>

#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/status_line.h"
#include "editor/editor_session.h"

namespace zq {

class ConsoleEditorHost final : public EditorHost {
 public:
  // `not_built` answers a key whose function does not exist yet (as the
  // record screen answers such keys); `status_line` may be null (the
  // caller keeps its own).
  ConsoleEditorHost(Keyboard& keyboard, Dialogs& dialogs, StatusLine* status_line,
                    FunctionGroups& groups, std::function<void()> not_built)
      : keyboard_(keyboard),
        dialogs_(dialogs),
        status_line_(status_line),
        groups_(groups),
        not_built_(std::move(not_built)) {}

  EditorKey read_key() override;
  bool keep_changed_text() override;
  bool call_function(int function, int group) override;
  void block_marking() override { not_built_(); }
  void update_status() override {
    if (status_line_ != nullptr) status_line_->update();
  }

 private:
  Keyboard& keyboard_;
  Dialogs& dialogs_;
  StatusLine* status_line_;
  FunctionGroups& groups_;
  std::function<void()> not_built_;
};

}  // namespace zq

#endif  // ZQ_EDITOR_CONSOLE_EDITOR_HOST_H_
