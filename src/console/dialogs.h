// Questions and line input: yes/no, a digit menu, and the one-line editor
// used for paths, directory names and file names.

#ifndef ZQ_CONSOLE_DIALOGS_H_
#define ZQ_CONSOLE_DIALOGS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"

namespace zq {

class Dialogs {
 public:
  static constexpr int kLineBufferSize = 79;
  static constexpr int kMaxReturned = 78;

  Dialogs(Screen& screen, Windows& windows, Keyboard& keyboard, Messages& messages);

  // Shows message n and reads keys until one answers: yes for the yes
  // letter, '+' or Tab; no for the no letter, '-' or Shift+Tab.
  bool ask_yes_no(int message_number);
  // Shows message n and reads keys until one is a digit below `base`
  // (cancel keys count as '0'); returns the digit.
  int ask_digit(int message_number, int base);

  // Edits the common text buffer in a field from the write position to
  // column 78. Returns the text without trailing blanks when the user
  // changed it, nothing otherwise (whichever key ended the editing).
  std::optional<std::string> edit_line();
  // edit_line on the given text (an empty buffer when none).
  std::optional<std::string> edit_line_with(std::optional<std::string_view> text);

  // Runs the text line editor over `field` shown at (row, col) in `attr`;
  // returns its result code, and the key that ended the editing in
  // `ending_key` when one is given.
  int run_line_editor(std::span<uint8_t> field, int row, int col,
                      const LineEditOptions& options, bool* changed = nullptr,
                      Key* ending_key = nullptr);

  const std::string& line_buffer() const { return buffer_; }

 private:
  Screen& screen_;
  Windows& windows_;
  Keyboard& keyboard_;
  Messages& messages_;
  std::string buffer_;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_DIALOGS_H_
