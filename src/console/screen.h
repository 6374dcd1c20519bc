// The 80 x 25 text screen: a cell array with a write position.
//
// All drawing of the system writes into these cells; the console shows
// them when the program waits for input. The write position is separate
// from the hardware cursor. Characters are written without touching the
// attribute of their cell; cleared and scrolled-in cells take the current
// attribute. Row 0 is the status line and never scrolls: scrolling moves
// rows 1..24 only.
//
// Cell i is at row i / 80, column i % 80. The write position runs from 0 to
// 2000; 2000 means "past the last cell", and the next character written
// scrolls first.

#ifndef ZQ_CONSOLE_SCREEN_H_
#define ZQ_CONSOLE_SCREEN_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace zq {

struct ScreenPosition {
  int row = 0;
  int col = 0;
  bool operator==(const ScreenPosition&) const = default;
};

// Attributes the program draws with; the open database can replace them.
struct ScreenAttributes {
  uint8_t normal = 0x07;
  uint8_t highlight = 0x0F;
  uint8_t extra1 = 0x01;
  uint8_t extra2 = 0x09;
  uint8_t input = 0x70;
};

class Screen {
 public:
  static constexpr int kRows = kScreenRows;
  static constexpr int kColumns = kScreenColumns;
  static constexpr int kLastRow = kRows - 1;
  static constexpr int kLastColumn = kColumns - 1;
  static constexpr int kScrollTop = 1;
  static constexpr int kEndOfScreen = kScreenCells - 1;

  explicit Screen(Console& console);

  // Positions.
  void set_position(int row, int col);
  void set_row(int row) { set_position(row, 0); }
  ScreenPosition get_position() const;
  int write_offset() const { return position_; }
  void set_write_offset(int offset);
  void cursor_left();
  void cursor_right();

  // Characters and attributes at the write position.
  void put_char(uint8_t c);
  void put_text(std::span<const uint8_t> text);
  void put_text(std::string_view text);
  void repeat_char(uint8_t c, int n);
  void set_attributes(uint8_t attr, int n);
  void replace_attribute(uint8_t new_attr, uint8_t old_attr, int n);
  uint8_t read_char() const;
  uint8_t read_attribute() const;
  // Writes c when packed (row * 256 + col, both counted from 1) is not 0
  // and lies on the screen.
  void put_char_clipped(uint8_t c, int packed);

  // Saving and restoring cells from the write position.
  std::vector<Cell> save_cells(int n) const;
  void restore_cells(std::span<const Cell> cells);

  // Rectangles: columns c0..c1, rows r0..r1, inclusive.
  void shift_right(int c0, int r0, int c1, int r1);
  void shift_left(int c0, int r0, int c1, int r1);
  void scroll_up_one(int c0, int r0, int c1, int r1);
  void scroll_down_one(int c0, int r0, int c1, int r1);
  void clear_window(int c0, int r0, int c1, int r1);
  void clear_window(int c0, int r0, int c1, int r1, uint8_t attr);

  // Moves to the start of the next line; idempotent right after a
  // character that filled the last column.
  void new_line();

  // Attributes.
  uint8_t current_attribute() const { return current_attribute_; }
  void set_current_attribute(uint8_t a) { current_attribute_ = a; }
  ScreenAttributes& attributes() { return attributes_; }
  const ScreenAttributes& attributes() const { return attributes_; }
  uint8_t start_attribute() const { return start_attribute_; }
  void set_start_attribute(uint8_t a) { start_attribute_ = a; }

  // The hardware cursor.
  void show_cursor();
  void set_cursor(int row, int col);
  void set_cursor_visible(bool visible);
  const CursorState& cursor() const { return cursor_; }

  // Blinking attributes (on) or bright backgrounds (off).
  void set_blink(bool on);

  // Shows the cells on the console.
  void present();

  const CellGrid& cells() const { return cells_; }
  Cell cell(int row, int col) const { return cells_[row * kColumns + col]; }
  // The text of one row, for tests and snapshots.
  std::string row_text(int row) const;

 private:
  Cell& at(int row, int col) { return cells_[row * kColumns + col]; }
  void scroll_screen_up();

  Console& console_;
  CellGrid cells_{};
  int position_ = 0;
  bool newline_done_ = false;
  uint8_t current_attribute_ = 0x07;
  uint8_t start_attribute_ = 0x07;
  ScreenAttributes attributes_;
  CursorState cursor_;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_SCREEN_H_
