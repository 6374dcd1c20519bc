/*
 * Puts small questions to the user: a yes or no, a single digit, or a line of text. Each one loops
 * over the keyboard until a key settles it. For text, buffer_ supplies the starting line and
 * receives the result, while the editing itself is done in a blank-padded field of fixed width.
 */
#include "console/dialogs.h"

#include <algorithm>
#include <vector>

namespace zq {

Dialogs::Dialogs(Screen& screen, Windows& windows, Keyboard& keyboard,
                 Messages& messages)
    : screen_(screen), windows_(windows), keyboard_(keyboard), messages_(messages) {}

// Tab or plus means yes, Shift+Tab or minus means no, besides the two configurable letters. The
// answer key is upper-cased before it is compared, so those letters must be kept in upper case.
bool Dialogs::ask_yes_no(int message_number) {
  messages_.message(message_number);
  screen_.show_cursor();
  bool answer;
  for (;;) {
    Key key = keyboard_.read_key();
    if (key.is(kCmdTab)) {
      answer = true;
      break;
    }
    if (key.is(kCmdShiftTab)) {
      answer = false;
      break;
    }
    // Other command keys must be skipped here, or their low byte would be looked up as a
    // character.
    if (key.is_command) continue;
    uint8_t c = keyboard_.tables().upper_case[key.code & 0xFF];
    if (c == keyboard_.yes_letter || c == '+') {
      answer = true;
      break;
    }
    if (c == keyboard_.no_letter || c == '-') {
      answer = false;
      break;
    }
  }
  windows_.message_window_close();
  return answer;
}

// Letters continue after 9, with A as 10. In base 16 an f is upper-cased and gives 15, while g
// would give 16 and the loop waits for another key.
int Dialogs::ask_digit(int message_number, int base) {
  messages_.message(message_number);
  for (;;) {
    uint8_t c = menu_key_to_digit(keyboard_.read_key());
    c = keyboard_.tables().upper_case[c];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
    if (digit >= 0 && digit < base) return digit;
  }
}

int Dialogs::run_line_editor(std::span<uint8_t> field, int row, int col,
                             const LineEditOptions& options, bool* changed,
                             Key* ending_key) {
  LineEditor editor(field, options);
  const int width = static_cast<int>(field.size());
  const std::vector<uint8_t> blanks(field.size(), ' ');
  // Both choices are views, so each redraw shows the current field, or blanks of the same width
  // when it is hidden.
  const std::span<const uint8_t> shown =
      options.hidden ? std::span<const uint8_t>(blanks) : std::span<const uint8_t>(field);
  for (;;) {
    screen_.set_position(row, col);
    screen_.put_text(shown);
    // The editor's cursor may stand past the field's end, so it is held at the last screen column.
    const int at = std::min(col + editor.cursor(), Screen::kLastColumn);
    screen_.set_position(row, at);
    screen_.set_cursor(row, at);
    const Key key = keyboard_.read_key();
    std::optional<int> result = editor.feed(key);
    if (result) {
      if (ending_key != nullptr) *ending_key = key;
      screen_.set_position(row, col);
      screen_.put_text(shown);
      screen_.set_position(row, col + std::min(editor.cursor(), width));
      if (changed != nullptr) *changed = editor.changed();
      return *result;
    }
  }
}

std::optional<std::string> Dialogs::edit_line() {
  const ScreenPosition start = screen_.get_position();
  // The field stops one column short of the screen edge, which leaves room for the cursor behind
  // it, and is at least one cell wide.
  const int width = std::max(1, Screen::kLastColumn - start.col);
  std::vector<uint8_t> field(width, ' ');
  std::copy_n(buffer_.begin(), std::min<size_t>(buffer_.size(), field.size()), field.begin());

  screen_.set_position(start.row, start.col);
  screen_.set_attributes(screen_.attributes().input, width);
  bool changed = false;
  run_line_editor(field, start.row, start.col, LineEditOptions{}, &changed);
  screen_.set_position(start.row, start.col);
  screen_.set_attributes(screen_.attributes().normal, width);
  // An unchanged line is nullopt and buffer_ stays as it was; a line edited to blanks comes back
  // as an empty string.
  if (!changed) return std::nullopt;

  size_t end = field.size();
  while (end > 0 && field[end - 1] == ' ') --end;
  end = std::min<size_t>(end, kMaxReturned);
  buffer_.assign(field.begin(), field.begin() + static_cast<long>(end));
  return buffer_;
}

std::optional<std::string> Dialogs::edit_line_with(std::optional<std::string_view> text) {
  // Absent text starts the editor with an empty line instead of the one left from the last edit.
  buffer_ = text ? std::string(text->substr(0, kLineBufferSize)) : std::string();
  return edit_line();
}

}  // namespace zq
