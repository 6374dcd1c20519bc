#include "editor/console_editor_host.h"

#include "editor/long_text_editor.h"

namespace zq {

EditorKey ConsoleEditorHost::read_key() {
  const Key key = keyboard_.read_key();
  return {key, keyboard_.last_scan(), keyboard_.last_ascii()};
}

bool ConsoleEditorHost::keep_changed_text() {
  return dialogs_.ask_yes_no(LongTextEditor::kKeepChangesMessage);
}

bool ConsoleEditorHost::call_function(int function, int group) {
  if (groups_.has(group, function)) {
    groups_.call(function, group);
    return true;
  }
  not_built_();
  return false;
}

}  // namespace zq
