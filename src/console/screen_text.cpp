/*
 * Draws a content stream by taking items from the reader one at a time in run(): attribute codes
 * change the attribute in force, placeholders blank cells, and character runs go through
 * draw_run() to fit_run(), which decides where each line breaks. room_ and lines_left_ carry the
 * free space from item to item. When the lines run out, the undrawn rest of a run waits in
 * pending_ and the reader keeps its place, so draw_text_continue() can go on from there with the
 * same attributes.
 */
#include "console/screen_text.h"

#include <algorithm>

namespace zq {

std::span<const uint8_t> fit_run(std::span<const uint8_t> chars, int& room, int width,
                                 RunWriter& out) {
  const int r = room;
  const int n = static_cast<int>(chars.size());
  // With no room nothing is written and the run comes back whole, so the caller has to open a new
  // line before trying again.
  if (r <= 0 || n == 0) return chars;
  if (n <= r) {
    out.write(chars);
    room = r - n;
    return {};
  }
  room = 0;
  // The line ends exactly at a word end. "abcdefghij  xyz" with room 10 writes ten letters, drops
  // up to two blanks and returns "xyz".
  if (chars[r] == ' ') {
    out.write(chars.first(r));
    int skip = r + 1;
    if (skip < n && chars[skip] == ' ') ++skip;
    return chars.subspan(skip);
  }
  // Looks back for the last blank: "abcd efghij" with room 8 finds it at index 4, writes "abcd ",
  // reports 3 empty columns and returns "efghij". Index 0 is not tried, so a leading blank is no
  // place to break.
  for (int b = r - 1; b >= 1; --b) {
    if (chars[b] == ' ') {
      out.write(chars.first(b + 1));
      out.leave_empty(r - b - 1);
      return chars.subspan(b + 1);
    }
  }
  // On a fresh line a word this long would not fit on the next one either, so it is cut:
  // "abcdefgh" in width 5 gives "abcde" and "fgh". On a line already begun it moves down whole.
  if (r == width) {
    out.write(chars.first(r));
    return chars.subspan(r);
  }
  out.leave_empty(r);
  return chars;
}

// Writes characters at the write position in the attribute in force.
class ScreenText::CellWriter final : public RunWriter {
 public:
  CellWriter(Screen& screen, uint8_t attr) : screen_(screen), attr_(attr) {}
  void write(std::span<const uint8_t> chars) override {
    for (uint8_t c : chars) {
      // Must come before put_char(), which moves the position on.
      screen_.set_attributes(attr_, 1);
      screen_.put_char(c);
    }
  }

 private:
  Screen& screen_;
  uint8_t attr_;
};

void ScreenText::start(std::span<const uint8_t> text, const Window& window, WindowMode mode) {
  // The object keeps its own copy, so a later continuation does not depend on the caller's buffer.
  text_.assign(text.begin(), text.end());
  reader_ = ContentReader(text_);
  pending_.clear();
  finished_ = text_.empty();
  mode_ = mode;
  attribute_set_ = 0;
  // Taken once for the whole drawing; a continuation keeps this base even if the current attribute
  // has changed since.
  base_attribute_ = screen_.current_attribute();
  special_line_mode_ = 0;
  prompt_position_.reset();
  line_start_ = {window.row, window.col};
  window_width_ = std::max(window.width, 0);
  lines_left_ = window.lines;
  frame_row_ = window.row - 1;
  prompt_row_ = window.row + window.lines - 1;
}

void ScreenText::draw_screen_text(std::span<const uint8_t> text, const Window& window,
                                  bool in_message_window) {
  const uint8_t saved_attribute = screen_.current_attribute();
  draw(text, window, WindowMode::kFull, true, in_message_window ? 1 : 0, 255);
  special_line_mode_ = 0;
  // The body is drawn after the prompt, so the position has to be brought back to the prompt's
  // end.
  if (prompt_position_) {
    screen_.set_position(prompt_position_->row, prompt_position_->col);
    screen_.show_cursor();
  }
  screen_.set_current_attribute(saved_attribute);
}

void ScreenText::draw_text_box(std::span<const uint8_t> text, const Window& window,
                               WindowMode mode, bool user_text, int list_column_width) {
  draw(text, window, mode, !user_text, 0, list_column_width);
}

void ScreenText::draw(std::span<const uint8_t> text, const Window& window, WindowMode mode,
                      bool special_first_chars, int special_line_mode,
                      int list_column_width) {
  start(text, window, mode);
  special_first_chars_ = special_first_chars;
  special_line_mode_ = special_line_mode;
  if (mode == WindowMode::kFull) {
    for (int i = 0; i < window.lines; ++i) {
      screen_.set_position(window.row + i, window.col);
      screen_.set_attributes(screen_.current_attribute(), window_width_);
      screen_.repeat_char(' ', window_width_);
    }
  } else {
    // A single-line drawing clears nothing beforehand and never goes below its first row.
    lines_left_ = 1;
    window_width_ = std::min(window_width_, list_column_width);
  }
  screen_.set_position(line_start_.row, line_start_.col);
  room_ = window_width_;
  run();
  if (!finished_ && mode == WindowMode::kFull && window.lines > 0 && window_width_ > 0) {
    screen_.set_position(window.row + window.lines - 1, window.col + window_width_ - 1);
    screen_.put_char(kMoreArrow);
  }
}

void ScreenText::draw_text_continue(const Window& window) {
  if (finished_) return;
  line_start_ = {window.row, window.col};
  window_width_ = window.width;
  lines_left_ = window.lines;
  room_ = window_width_;
  for (int i = 0; i < window.lines; ++i) {
    screen_.set_position(window.row + i, window.col);
    screen_.repeat_char(' ', window_width_);
  }
  screen_.set_position(line_start_.row, line_start_.col);
  run();
}

uint8_t ScreenText::attribute_in_force() const {
  const uint8_t bits = attribute_set_ & 3;
  if (bits == 0) return base_attribute_;
  // Bold, underline and both are the screen attributes of national
  // settings bytes 1 to 3, as the open database set them.
  const ScreenAttributes& s = screen_.attributes();
  const uint8_t a = bits == 1 ? s.highlight : bits == 2 ? s.extra1 : s.extra2;
  // Keeps emphasis visible on an equal base: bold 0x0F over base 0x0F is drawn in the normal 0x07.
  return a == base_attribute_ ? s.normal : a;
}

void ScreenText::run() {
  while (!finished_) {
    // Tested before the line count, so a text that ends just as the window fills counts as
    // finished and gets no arrow.
    if (pending_.empty() && reader_.at_end()) {
      finished_ = true;
      break;
    }
    if (lines_left_ <= 0) break;
    if (!pending_.empty()) {
      // Moved out first because draw_run() may fill pending_ again. Passing false keeps a leftover
      // that begins with ";" from being taken for a special line.
      std::vector<uint8_t> chars = std::move(pending_);
      pending_.clear();
      draw_run(chars, false);
      continue;
    }
    ContentItem item = reader_.next();
    switch (item.kind) {
      case ContentItem::Kind::kEnd:
        finished_ = true;
        break;
      case ContentItem::Kind::kCode:
        if (!item.bytes.empty() && item.bytes[0] == kAttributeCodeKind) {
          attribute_code(item.bytes);
        } else {
          placeholder(item.bytes.size() >= 2 ? item.bytes[1] : 0);
        }
        break;
      case ContentItem::Kind::kLineBreak:
        line_break();
        break;
      case ContentItem::Kind::kRun:
        draw_run(item.bytes, true);
        break;
    }
  }
}

void ScreenText::attribute_code(std::span<const uint8_t> data) {
  const uint8_t bits = data.size() > 1 ? data[1] : 0;
  const bool on = data.size() > 4 && (data[4] & 1);
  // Codes add up: bit 1 on and then bit 2 on gives 3, and bit 1 off leaves 2. A code too short to
  // hold byte 4 switches off.
  attribute_set_ = on ? (attribute_set_ | bits) : (attribute_set_ & ~bits);
}

void ScreenText::placeholder(int columns) {
  // A field is not split: it moves to the next line if too wide for this one, and is cut only when
  // wider than the window.
  if (columns > room_) next_line();
  if (lines_left_ <= 0) return;
  columns = std::min(columns, room_);
  screen_.set_attributes(screen_.current_attribute(), columns);
  screen_.repeat_char(' ', columns);
  room_ -= columns;
}

void ScreenText::line_break() {
  // A title or prompt lies outside the normal flow, so its break returns to the first text row
  // without using up a line. Mode 1 lets another special line follow.
  if (special_line_mode_ == 2 || special_line_mode_ == 3) {
    if (special_line_mode_ == 3) prompt_position_ = screen_.get_position();
    screen_.set_position(line_start_.row, line_start_.col);
    room_ = window_width_;
    special_line_mode_ = 1;
    return;
  }
  next_line();
  special_line_mode_ = 0;
}

void ScreenText::next_line() {
  // After the last line position and room stay as they were, so callers must check lines_left_
  // before writing.
  --lines_left_;
  if (lines_left_ > 0) {
    ++line_start_.row;
    screen_.set_position(line_start_.row, line_start_.col);
    room_ = window_width_;
  }
}

bool ScreenText::special_start(std::span<const uint8_t>& chars) {
  if (!special_first_chars_ || room_ != window_width_ || chars.empty()) return false;
  const uint8_t first = chars[0];
  if (first == ';' && special_line_mode_ == 0) {
    // A separator rule across the window with the title over it.
    if (screen_.get_position().col != 0) {
      screen_.cursor_left();
      screen_.put_char(kRuleLeft);
    }
    screen_.repeat_char(kRule, window_width_);
    // Column 0 here means the rule ended at the screen's right edge, and the joint would land on
    // the row below. In a window at column 1 of width 20 the joints go to columns 0 and 21.
    if (screen_.get_position().col != 0) screen_.put_char(kRuleRight);
    screen_.set_position(line_start_.row, line_start_.col + 4);
  } else if (first == ';' && special_line_mode_ > 0) {
    special_line_mode_ = 2;
    screen_.set_position(frame_row_, line_start_.col + 4);
  } else if (first == ':' && special_line_mode_ > 0) {
    special_line_mode_ = 3;
    screen_.set_position(prompt_row_, line_start_.col + 4);
  } else {
    return false;
  }
  room_ -= 4;
  chars = chars.subspan(1);
  return true;
}

void ScreenText::draw_run(std::span<const uint8_t> chars, bool first_of_item) {
  if (first_of_item) special_start(chars);
  CellWriter writer(screen_, attribute_in_force());
  std::span<const uint8_t> rest = fit_run(chars, room_, window_width_, writer);
  while (!rest.empty()) {
    // A title or prompt too long for its row goes on as ordinary text on the window's first row,
    // again without using up a line.
    if (special_line_mode_ > 1) {
      screen_.set_position(line_start_.row, line_start_.col);
      room_ = window_width_;
      special_line_mode_ = 0;
    } else {
      next_line();
      if (lines_left_ <= 0) {
        pending_.assign(rest.begin(), rest.end());
        return;
      }
    }
    rest = fit_run(rest, room_, window_width_, writer);
  }
}

}  // namespace zq
