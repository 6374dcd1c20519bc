/*
 * Answers the editor's requests through the keyboard, dialogs, message window and function groups
 * it was given. A prompt shows its message, takes the answer and then closes the message window.
 * What cannot be offered comes back as an empty, zero or false answer, and a function that does
 * not exist is also signalled through not_built_.
 */
#include "editor/console_editor_host.h"

#include <charconv>

#include "editor/long_text_editor.h"

namespace zq {

EditorKey ConsoleEditorHost::read_key() {
  // The key is read first, so that the scan and character values taken next belong to it.
  const Key key = keyboard_.read_key();
  return {key, keyboard_.last_scan(), keyboard_.last_ascii()};
}

bool ConsoleEditorHost::keep_changed_text() {
  return dialogs_.ask_yes_no(LongTextEditor::kKeepChangesMessage);
}

bool ConsoleEditorHost::call_function(int function, int group) {
  if (groups_.has(group, function)) {
    // The function's own result is dropped; true only says that it existed.
    groups_.call(function, group);
    return true;
  }
  not_built_();
  return false;
}

std::string ConsoleEditorHost::short_text(int t) {
  return messages_ != nullptr ? messages_->short_text_plain(t) : std::string();
}

int ConsoleEditorHost::choose_entry(int message, int base) {
  if (messages_ == nullptr || windows_ == nullptr) return 0;
  messages_->message(message);
  const Key key = keyboard_.read_key();
  windows_->message_window_close();
  // Letters continue after the digits: with base 12, B gives 11 and is accepted, while C gives 12
  // and so returns 0.
  const uint8_t c = keyboard_.tables().upper_case[menu_key_to_digit(key)];
  const int entry = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                           : 0;
  return entry >= 1 && entry < base ? entry : 0;
}

std::optional<std::string> ConsoleEditorHost::ask_text(int message) {
  if (messages_ == nullptr || windows_ == nullptr) return std::nullopt;
  messages_->message(message);
  std::optional<std::string> text = dialogs_.edit_line_with(std::string_view());
  windows_->message_window_close();
  return text;
}

std::optional<int> ConsoleEditorHost::ask_number(int message) {
  const std::optional<std::string> text = ask_text(message);
  if (!text) return std::nullopt;
  const size_t first = text->find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  int n = 0;
  const char* end = text->data() + text->size();
  const auto [at, error] = std::from_chars(text->data() + first, end, n);
  // The number must reach the end of the text: leading blanks are skipped, but a trailing blank, a
  // letter or a value too large for int gives nothing.
  if (error != std::errc() || at != end) return std::nullopt;
  return n;
}

std::optional<int> ConsoleEditorHost::choose_panel(int message) {
  (void)message;  // the panel list shows its own title
  if (!groups_.has(kPanelListGroup, kPanelListFunction)) {
    not_built_();
    return std::nullopt;
  }
  // The argument order differs: has takes the group first, call the function.
  const int32_t panel = groups_.call(kPanelListFunction, kPanelListGroup);
  if (panel <= 0) return std::nullopt;
  return panel;
}

std::optional<ChosenField> ConsoleEditorHost::choose_field(int panel, int message) {
  if (fields_ == nullptr) {
    not_built_();
    return std::nullopt;
  }
  // The choice leaves the lambda through this local, which stays empty when no field is chosen.
  std::optional<ChosenField> chosen;
  groups_.enter_group(kFieldListGroup,
                      [&] { chosen = fields_->choose_field(panel, message); });
  return chosen;
}

void ConsoleEditorHost::notice(int message) {
  if (messages_ == nullptr || windows_ == nullptr) return;
  messages_->message(message);
  keyboard_.read_key();
  windows_->message_window_close();
}

}  // namespace zq
