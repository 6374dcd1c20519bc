// The text line editor: edits a fixed-width field in place.
//
// The field is w characters; blanks fill unused positions and the cursor
// runs from 0 to w. Editing ends on a command that is not an editing key,
// with a result code the caller acts on:
//
//   Enter, Tab        1
//   Shift+Tab         0
//   Esc               8 when the text was changed, else 0
//   Up (25)           35
//   Down (26)         36
//   other command c   c + 10
//
// The editor itself never restores the text on Esc: the caller decides
// (record entry undoes the field, a path prompt keeps what was typed).
//
// States: fresh (no key yet: a typed character first clears the field) ->
// editing (insert or overwrite; Ins toggles, insert first) -> ended.

#ifndef ZQ_CONSOLE_LINE_EDITOR_H_
#define ZQ_CONSOLE_LINE_EDITOR_H_

#include <cstdint>
#include <optional>
#include <span>

#include "console/commands.h"

namespace zq {

struct LineEditOptions {
  // Characters enter at the right end and the text moves left (numbers).
  bool right_aligned = false;
  // End with result 1 as soon as the field was changed and is full.
  bool auto_advance = false;
  // The text counts as changed from the start.
  bool pre_changed = false;
  // The field shows blanks instead of the typed characters (passwords).
  bool hidden = false;
};

class LineEditor {
 public:
  LineEditor(std::span<uint8_t> field, LineEditOptions options);

  // Applies one key; returns the result code when editing has ended.
  std::optional<int> feed(const Key& key);

  bool changed() const { return changed_; }
  int cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }
  int width() const { return static_cast<int>(field_.size()); }

 private:
  void type_char(uint8_t c, bool clear_first);
  void delete_at(int position);
  bool full() const;
  int text_end() const;  // after the last non-blank
  void word_left();
  void word_right();

  std::span<uint8_t> field_;
  LineEditOptions options_;
  int cursor_;
  bool insert_ = true;
  bool fresh_ = true;
  bool changed_;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_LINE_EDITOR_H_
