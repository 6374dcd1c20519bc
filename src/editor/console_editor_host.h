// The editor's host in the running program: keys from the keyboard, the
// questions, menus and prompts through the dialogs and the message
// window, short texts from the system file, numbered functions through
// the function groups, and a signal for what is not built.

#ifndef ZQ_EDITOR_CONSOLE_EDITOR_HOST_H_
#define ZQ_EDITOR_CONSOLE_EDITOR_HOST_H_

#include <functional>

#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/status_line.h"
#include "console/windows.h"
#include "editor/editor_session.h"

namespace zq {

class ConsoleEditorHost final : public EditorHost {
 public:
  // Function 6 of group 11: a panel chosen from the panel list.
  static constexpr int kPanelListGroup = 11;
  static constexpr int kPanelListFunction = 6;
  // Function 6 of group 8: a field chosen from the field list.
  static constexpr int kFieldListGroup = 8;
  static constexpr int kFieldListFunction = 6;

  // `not_built` answers a key whose function does not exist yet (as the
  // record screen answers such keys); `status_line` may be null (the
  // caller keeps its own). Without `messages` and `windows` the menus,
  // prompts and labels of report codes are not offered.
  ConsoleEditorHost(Keyboard& keyboard, Dialogs& dialogs, StatusLine* status_line,
                    FunctionGroups& groups, std::function<void()> not_built,
                    Messages* messages = nullptr, Windows* windows = nullptr)
      : keyboard_(keyboard),
        dialogs_(dialogs),
        status_line_(status_line),
        groups_(groups),
        not_built_(std::move(not_built)),
        messages_(messages),
        windows_(windows) {}

  // The field list that F4 and the menus choose fields from (function 6
  // of group 8); without one they signal that it is not built.
  void set_field_chooser(FieldChooser* fields) { fields_ = fields; }

  EditorKey read_key() override;
  bool keep_changed_text() override;
  bool call_function(int function, int group) override;
  void update_status() override {
    if (status_line_ != nullptr) status_line_->update();
  }
  void run_in_group(int group, const std::function<void()>& body) override {
    groups_.enter_group(group, body);
  }
  std::string short_text(int t) override;
  int choose_entry(int message, int base) override;
  std::optional<int> ask_number(int message) override;
  std::optional<std::string> ask_text(int message) override;
  bool ask_yes_no(int message) override { return dialogs_.ask_yes_no(message); }
  std::optional<int> choose_panel(int message) override;
  std::optional<ChosenField> choose_field(int panel, int message) override;
  void notice(int message) override;

 private:
  Keyboard& keyboard_;
  Dialogs& dialogs_;
  StatusLine* status_line_;
  FunctionGroups& groups_;
  std::function<void()> not_built_;
  Messages* messages_;
  Windows* windows_;
  FieldChooser* fields_ = nullptr;
};

}  // namespace zq

#endif  // ZQ_EDITOR_CONSOLE_EDITOR_HOST_H_
