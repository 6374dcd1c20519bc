/*
 * Keeps one linear write position over a flat array of cells and does its character and attribute
 * work relative to it, while the rectangle functions address cells by row and column. Cells and
 * cursor reach the console together when present() is called. Character writers and new_line()
 * share newline_done_, which decides whether a line end at column 0 still has to move down.
 * Position 2000 is a legal resting place, so code that touches a cell tests for it first.
 */
#include "console/screen.h"

#include <algorithm>
#include <string>

namespace zq {

Screen::Screen(Console& console) : console_(console) {}

// The limit applies to the linear offset, not to row and column apart: row 3, column 80 gives 320,
// which is row 4, column 0.
void Screen::set_position(int row, int col) {
  position_ = std::clamp(row * kColumns + col, 0, kScreenCells);
}

void Screen::set_write_offset(int offset) {
  position_ = std::clamp(offset, 0, kScreenCells);
}

ScreenPosition Screen::get_position() const {
  return {position_ / kColumns, position_ % kColumns};
}

void Screen::cursor_left() {
  if (position_ > 0) --position_;
}

void Screen::cursor_right() {
  if (position_ < kEndOfScreen) ++position_;
}

// The position follows its text up one row, so 2000 becomes 1920, the start of the last row. It
// must be at least 80 on entry or it would turn negative.
void Screen::scroll_screen_up() {
  scroll_up_one(0, kScrollTop, kLastColumn, kLastRow);
  position_ -= kColumns;
}

void Screen::put_char(uint8_t c) {
  if (position_ > kEndOfScreen) scroll_screen_up();
  cells_[position_].ch = c;
  ++position_;
  newline_done_ = false;
}

void Screen::put_text(std::span<const uint8_t> text) {
  if (text.empty()) return;
  // One scroll test for the whole run, made on its last cell.
  // (A run longer than the screen is clipped at its end.)
  if (position_ + static_cast<int>(text.size()) - 1 > kEndOfScreen &&
      position_ >= kColumns) {
    // Ten characters at 1995 would end at 2004, so the position drops to 1915 first and the run
    // fills the end of row 23 and the start of row 24.
    scroll_screen_up();
  }
  for (uint8_t c : text) {
    if (position_ > kEndOfScreen) break;
    cells_[position_++].ch = c;
  }
  newline_done_ = false;
}

void Screen::put_text(std::string_view text) {
  put_text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                    text.size()));
}

void Screen::repeat_char(uint8_t c, int n) {
  for (int i = 0; i < n; ++i) put_char(c);
}

// The position stays put, so a caller colours the cells first and then writes the characters over
// them.
void Screen::set_attributes(uint8_t attr, int n) {
  for (int i = 0; i < n && position_ + i <= kEndOfScreen; ++i) {
    cells_[position_ + i].attr = attr;
  }
}

void Screen::replace_attribute(uint8_t new_attr, uint8_t old_attr, int n) {
  for (int i = 0; i < n && position_ + i <= kEndOfScreen; ++i) {
    Cell& c = cells_[position_ + i];
    if (c.attr == old_attr) c.attr = new_attr;
  }
}

uint8_t Screen::read_char() const {
  return position_ <= kEndOfScreen ? cells_[position_].ch : ' ';
}

uint8_t Screen::read_attribute() const {
  return position_ <= kEndOfScreen ? cells_[position_].attr : current_attribute_;
}

// For example 0x0350 is row 3, column 80 counted from 1, which is cell (2, 79). The write position
// is neither used nor moved.
void Screen::put_char_clipped(uint8_t c, int packed) {
  if (packed == 0) return;
  int row = packed >> 8;
  int col = packed & 0xFF;
  if (row < 1 || row > kRows || col < 1 || col > kColumns) return;
  at(row - 1, col - 1).ch = c;
}

// Near the end of the screen the copy is shorter than n, and at 2000 it is empty. The position is
// not stored with it, so the caller must return there before restore_cells().
std::vector<Cell> Screen::save_cells(int n) const {
  n = std::clamp(n, 0, kScreenCells - std::min(position_, kScreenCells));
  return {cells_.begin() + position_, cells_.begin() + position_ + n};
}

void Screen::restore_cells(std::span<const Cell> cells) {
  size_t n = std::min<size_t>(cells.size(), kScreenCells - std::min(position_, kScreenCells));
  std::copy_n(cells.begin(), n, cells_.begin() + position_);
}

void Screen::shift_right(int c0, int r0, int c1, int r1) {
  for (int r = r0; r <= r1; ++r) {
    // Working from the right reads each cell before it is overwritten; the old content of column
    // c1 is lost.
    for (int c = c1; c > c0; --c) at(r, c) = at(r, c - 1);
    at(r, c0) = Cell{' ', current_attribute_};
  }
}

void Screen::shift_left(int c0, int r0, int c1, int r1) {
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c < c1; ++c) at(r, c) = at(r, c + 1);
    at(r, c1) = Cell{' ', current_attribute_};
  }
}

void Screen::scroll_up_one(int c0, int r0, int c1, int r1) {
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c <= c1; ++c) at(r, c) = at(r + 1, c);
  }
  for (int c = c0; c <= c1; ++c) at(r1, c) = Cell{' ', current_attribute_};
}

void Screen::scroll_down_one(int c0, int r0, int c1, int r1) {
  // Goes bottom up, the reverse of scroll_up_one(), or row r0 would be copied into the whole
  // rectangle.
  for (int r = r1; r > r0; --r) {
    for (int c = c0; c <= c1; ++c) at(r, c) = at(r - 1, c);
  }
  for (int c = c0; c <= c1; ++c) at(r0, c) = Cell{' ', current_attribute_};
}

void Screen::clear_window(int c0, int r0, int c1, int r1) {
  clear_window(c0, r0, c1, r1, current_attribute_);
}

void Screen::clear_window(int c0, int r0, int c1, int r1, uint8_t attr) {
  for (int r = std::max(r0, 0); r <= std::min(r1, kLastRow); ++r) {
    for (int c = std::max(c0, 0); c <= std::min(c1, kLastColumn); ++c) {
      at(r, c) = Cell{' ', attr};
    }
  }
}

void Screen::new_line() {
  // Past the last cell the position reads as row 25, column 0.
  const int row = position_ / kColumns;
  const int col = position_ % kColumns;
  // A character in the last column has already carried the position to the next row, so the first
  // new line there is only noted. The second one really moves.
  if (col == 0 && !newline_done_) {
    newline_done_ = true;
    return;
  }
  if (row < kLastRow) {
    position_ = (row + 1) * kColumns;
  } else {
    // Also reached from 2000, which counts as row 25: the full last row moves up and the position
    // returns to 1920.
    scroll_up_one(0, kScrollTop, kLastColumn, kLastRow);
    position_ = kLastRow * kColumns;
  }
  newline_done_ = true;
}

void Screen::show_cursor() {
  ScreenPosition p = get_position();
  // The cursor has no place past the last cell, so it rests on that cell.
  if (position_ > kEndOfScreen) p = {kLastRow, kLastColumn};
  cursor_.row = p.row;
  cursor_.col = p.col;
}

void Screen::set_cursor(int row, int col) {
  cursor_.row = std::clamp(row, 0, kLastRow);
  cursor_.col = std::clamp(col, 0, kLastColumn);
}

void Screen::set_cursor_visible(bool visible) { cursor_.visible = visible; }

void Screen::set_blink(bool on) { console_.set_blink(on); }

void Screen::present() { console_.present(cells_, cursor_); }

std::string Screen::row_text(int row) const {
  std::string out;
  for (int c = 0; c < kColumns; ++c) out += static_cast<char>(cells_[row * kColumns + c].ch);
  return out;
}

}  // namespace zq
