// The grid of the 256-entry table editor: 16 screen rows of 4 columns,
// screen row r showing the entries t, t + 64, t + 128 and t + 192 where
// t = top + r (top 0..48). Each entry is its index in three digits, a
// blank, the character of that code, then its value in three digits, a
// blank and the character of the value; five blanks between the columns.
//
// The cursor is on one entry. Up and down move one row, scrolling the grid
// at its edges; left and right move one column (64 entries) when there is
// one; page up and down move grid and cursor 16 rows, within the table.

#ifndef ZQ_UTILITIES_BYTE_TABLE_GRID_H_
#define ZQ_UTILITIES_BYTE_TABLE_GRID_H_

#include <cstdint>
#include <span>
#include <string>

namespace zq {

class ByteTableGrid {
 public:
  static constexpr int kRows = 16;
  static constexpr int kColumns = 4;
  static constexpr int kColumnEntries = 64;
  static constexpr int kLastTop = kColumnEntries - kRows;  // 48
  static constexpr int kFirstScreenRow = 9;

  enum class Move { kUp, kDown, kLeft, kRight, kPageUp, kPageDown };

  void move(Move m);

  int top() const { return top_; }
  int cursor() const { return cursor_; }
  // The screen row (9..24) and the column of the entry under the cursor.
  int cursor_screen_row() const {
    return kFirstScreenRow + cursor_ % kColumnEntries - top_;
  }
  int cursor_screen_column() const;

  // Screen row r (0..15) of the grid for `table`, as CP437 bytes.
  std::string row_text(std::span<const uint8_t, 256> table, int r) const;

  // A value typed for an entry: 0..255, nothing else.
  static bool takes_value(int value) { return value >= 0 && value <= 255; }

 private:
  int top_ = 0;
  int cursor_ = 0;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_BYTE_TABLE_GRID_H_
