// Renders the 80 x 25 cell screen as ANSI output, by difference against
// the last frame sent.
//
// Output used (CSI = ESC [):
//
//   CSI r;c H / CSI r H   move to row r, column c (1-based)
//   CSI n C               move n columns right
//   CR, CR LF             to column 0 of this row / of the next row
//   CSI a;b;... m         colours: foreground 30..37 (attribute colours
//                         0..7) and 90..97 (8..15); background 40..47, or
//                         100..107 while blinking is off and attribute bit 7
//                         is set; 5 / 25 blink on / off while blinking is on
//   CSI ?25h / CSI ?25l   cursor shown / hidden
//   UTF-8                 the cells' characters (cp437.h: never a control)
//
// The attribute's colour numbers are the PC's (0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey; +8 bright); ANSI orders them
// black, red, green, yellow, blue, magenta, cyan, white.
//
// The terminal is expected to have autowrap off (CSI ?7l): writing the last
// column leaves the cursor there. Only changed cells are written, with the
// cheapest move that reaches them; colours are sent only when they change.

#ifndef ZQ_PLATFORM_TERMINAL_RENDERER_H_
#define ZQ_PLATFORM_TERMINAL_RENDERER_H_

#include <bitset>
#include <string>

#include "platform/console.h"

namespace zq {

class TerminalRenderer {
 public:
  // Appends the bytes that turn the terminal's picture of the last frame
  // into this one, ending with the cursor.
  void render(const CellGrid& cells, const CursorState& cursor, std::string& out);

  // Blinking on: attribute bit 7 blinks; off: it selects a bright background.
  void set_blink(bool on);
  bool blink() const { return blink_; }

  // The terminal no longer shows the last frame (cleared, resized): the
  // next render writes every cell.
  void invalidate();

 private:
  // A cell's look on the terminal: foreground, background, blinking.
  struct Style {
    uint8_t fg = 0;
    uint8_t bg = 0;
    bool blinking = false;
    bool operator==(const Style&) const = default;
  };
  Style style_of(uint8_t attr) const;
  void set_style(const Style& style, std::string& out);
  void move_to(int row, int col, const CellGrid& cells, std::string& out);

  CellGrid shown_{};
  std::bitset<kScreenCells> stale_;  // cells whose look changed with set_blink
  bool valid_ = false;
  bool blink_ = true;

  // What our output left the terminal in; -1 when unknown.
  int row_ = -1;
  int col_ = -1;  // kScreenColumns: at the right margin after writing it
  bool style_known_ = false;
  Style style_;
  int cursor_visible_ = -1;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_TERMINAL_RENDERER_H_
