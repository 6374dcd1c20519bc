/*
 * Edits one line of text in place, in a blank-padded field of fixed width that the caller owns.
 * Each key goes through feed, which returns nothing while editing goes on and a result code when
 * the key ends it. The text is changed as the keys arrive and no copy is kept, so Esc reports the
 * change but does not restore the old text.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace zq {

LineEditor::LineEditor(std::span<uint8_t> field, LineEditOptions options)
    : field_(field),
      options_(options),
      cursor_(options.right_aligned ? static_cast<int>(field.size()) : 0),
      changed_(options.pre_changed) {}

// Looks at the column from which a shift would push a character out: the first when right-aligned,
// the last otherwise. A field of no width counts as full.
bool LineEditor::full() const {
  if (field_.empty()) return true;
  return options_.right_aligned ? field_.front() != ' ' : field_.back() != ' ';
}

int LineEditor::text_end() const {
  int end = width();
  while (end > 0 && field_[end - 1] == ' ') --end;
  return end;
}

void LineEditor::type_char(uint8_t c, bool clear_first) {
  const int w = width();
  if (clear_first) {
    std::fill(field_.begin(), field_.end(), ' ');
    cursor_ = options_.right_aligned ? w : 0;
  }
  if (options_.right_aligned) {
    if (w == 0 || field_.front() != ' ') return;
    // Text up to the cursor moves left; the character enters before it.
    std::rotate(field_.begin(), field_.begin() + 1, field_.begin() + cursor_);
    field_[cursor_ - 1] = c;
  } else if (insert_) {
    if (cursor_ >= w || full()) return;
    // The blank in the last column is brought round to the cursor: with "abc  " and the cursor at
    // 1, typing x gives "axbc ".
    std::rotate(field_.begin() + cursor_, field_.end() - 1, field_.end());
    field_[cursor_++] = c;
  } else {
    if (cursor_ >= w) return;
    field_[cursor_++] = c;
  }
  changed_ = true;
}

// A position outside the field changes nothing and leaves changed_ alone. Deleting the b of "abc
// " gives "ac   "; right-aligned, "  abc" becomes "   ac".
void LineEditor::delete_at(int position) {
  const int w = width();
  if (position < 0 || position >= w) return;
  if (options_.right_aligned) {
    // Keep the text against the right end: what stands left of the
    // deleted character moves right.
    std::rotate(field_.begin(), field_.begin() + position, field_.begin() + position + 1);
    field_[0] = ' ';
  } else {
    std::rotate(field_.begin() + position, field_.begin() + position + 1, field_.end());
    field_[w - 1] = ' ';
  }
  changed_ = true;
}

void LineEditor::word_left() {
  int p = cursor_;
  while (p > 0 && field_[p - 1] == ' ') --p;
  while (p > 0 && field_[p - 1] != ' ') --p;
  cursor_ = p;
}

void LineEditor::word_right() {
  const int w = width();
  const int end = text_end();
  int p = cursor_;
  while (p < w && field_[p] != ' ') ++p;
  while (p < w && field_[p] == ' ') ++p;
  // Past the last word the cursor stops at the end of the text, not of the field: in "ab cd   " it
  // goes from 0 to 3 and then to 5.
  cursor_ = p >= end ? (options_.right_aligned ? w : end) : p;
}

std::optional<int> LineEditor::feed(const Key& key) {
  // Any key ends the fresh state, so old text is cleared only when the first key is a character;
  // after End or an arrow, typing edits it.
  const bool was_fresh = fresh_;
  fresh_ = false;
  const int w = width();
  if (!key.is_command) {
    type_char(static_cast<uint8_t>(key.code), was_fresh);
    // Filling the field acts like Enter. Once the text has changed, a character refused by a full
    // field ends the editing too.
    if (options_.auto_advance && changed_ && full()) return 1;
    return std::nullopt;
  }
  switch (key.code) {
    case kCmdBackspace:
      if (options_.right_aligned) {
        // The cursor stays put, because the text to its left moves right to close the gap.
        if (cursor_ > 0) delete_at(cursor_ - 1);
      } else if (cursor_ > 0) {
        --cursor_;
        delete_at(cursor_);
      }
      return std::nullopt;
    case kCmdDel:
      delete_at(cursor_);
      // The text before the cursor has moved one column right, so the cursor follows to keep its
      // place between the same characters.
      if (options_.right_aligned && cursor_ < w) ++cursor_;
      return std::nullopt;
    case kCmdLeft:
      if (cursor_ > 0) --cursor_;
      return std::nullopt;
    case kCmdRight:
      if (cursor_ < w) ++cursor_;
      return std::nullopt;
    case kCmdWordLeft:
      word_left();
      return std::nullopt;
    case kCmdWordRight:
      word_right();
      return std::nullopt;
    case kCmdHome:
      cursor_ = 0;
      return std::nullopt;
    case kCmdEnd:
      cursor_ = options_.right_aligned ? w : text_end();
      return std::nullopt;
    case kCmdClearToEnd:
      if (cursor_ < w) {
        std::fill(field_.begin() + cursor_, field_.end(), ' ');
        changed_ = true;
      }
      return std::nullopt;
    case kCmdIns:
      insert_ = !insert_;
      return std::nullopt;
    case kCmdEscape:
      return changed_ ? 8 : 0;
    case kCmdEnter:
    case kCmdTab:
      return 1;
    case kCmdShiftTab:
      return 0;
    case kCmdUp:
      return 35;
    case kCmdDown:
      return 36;
    case kCmdNone:
      return std::nullopt;
    default:
      // Other commands end the editing and are passed on as code + 10: Page Up, 29, returns 39.
      return key.code + 10;
  }
}

}  // namespace zq
