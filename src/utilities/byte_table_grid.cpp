/*
 * Keeps the place in the table as one entry number, split into a column (number / 64) and a row
 * (number % 64): entry 130 is row 2 of column 2. The four columns scroll together through the
 * single `top_`, which move changes and the drawing functions read.
 */
#include "utilities/byte_table_grid.h"

#include <algorithm>
#include <cstdio>

namespace zq {

namespace {

constexpr int kEntryWidth = 11;  // "iii c vvv c"
constexpr int kColumnGap = 5;

// The code and the value go out as raw bytes, zero included, so the text must be used by its size
// and not as a C string.
void append_entry(std::string& out, int index, uint8_t value) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", index);
  out += digits;
  out += ' ';
  out += static_cast<char>(index);
  out += ' ';
  std::snprintf(digits, sizeof digits, "%03d", value);
  out += digits;
  out += ' ';
  out += static_cast<char>(value);
}

}  // namespace

void ByteTableGrid::move(Move m) {
  int row = cursor_ % kColumnEntries;
  const int column = cursor_ / kColumnEntries;
  switch (m) {
    case Move::kUp:
      if (row == 0) return;
      --row;
      if (row < top_) top_ = row;
      break;
    case Move::kDown:
      if (row == kColumnEntries - 1) return;
      ++row;
      // Scrolls just far enough to make the row the last one shown: row 16 with top 0 gives top 1.
      if (row >= top_ + kRows) top_ = row - kRows + 1;
      break;
    // A sideways step keeps the row, so `top_` still fits and the code below is not needed.
    case Move::kLeft:
      if (column > 0) cursor_ -= kColumnEntries;
      return;
    case Move::kRight:
      if (column < kColumns - 1) cursor_ += kColumnEntries;
      return;
    case Move::kPageUp:
      row = std::max(0, row - kRows);
      top_ = std::max(0, top_ - kRows);
      break;
    case Move::kPageDown:
      row = std::min(kColumnEntries - 1, row + kRows);
      top_ = std::min(kLastTop, top_ + kRows);
      break;
  }
  // The cursor stays on the grid.
  top_ = std::clamp(top_, std::max(0, row - kRows + 1), std::min(kLastTop, row));
  cursor_ = column * kColumnEntries + row;
}

int ByteTableGrid::cursor_screen_column() const {
  return (cursor_ / kColumnEntries) * (kEntryWidth + kColumnGap);
}

std::string ByteTableGrid::row_text(std::span<const uint8_t, 256> table, int r) const {
  std::string out;
  const int t = top_ + r;
  for (int c = 0; c < kColumns; ++c) {
    if (c > 0) out.append(kColumnGap, ' ');
    // At most 48 + 15 + 192 = 255, provided r is 0..15.
    const int index = t + c * kColumnEntries;
    append_entry(out, index, table[index]);
  }
  return out;
}

}  // namespace zq
