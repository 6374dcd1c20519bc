/*
 * Turns a screen of cells into the bytes that update the terminal from the previous frame. render
 * compares the new cells with shown_, and for each cell to write goes through move_to, then
 * set_style, then the glyph. Both helpers work from a record of where earlier output left the
 * cursor and colours, and update it. That record goes wrong if other output moves the cursor or
 * changes colours, so invalidate must then run before the next render.
 */
#include "platform/terminal_renderer.h"

#include <algorithm>
#include <charconv>

#include "platform/cp437.h"

namespace zq {
namespace {

// PC colour number (0..7) -> ANSI colour number.
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) {
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

int fg_code(uint8_t fg) { return (fg < 8 ? 30 : 90) + kAnsiColour[fg & 7]; }
int bg_code(uint8_t bg) { return (bg < 8 ? 40 : 100) + kAnsiColour[bg & 7]; }

}  // namespace

TerminalRenderer::Style TerminalRenderer::style_of(uint8_t attr) const {
  Style s;
  s.fg = attr & 0x0F;
  s.bg = (attr >> 4) & 0x07;
  if (attr & 0x80) {
    if (blink_) {
      s.blinking = true;
    } else {
      s.bg += 8;
    }
  }
  return s;
}

void TerminalRenderer::set_style(const Style& style, std::string& out) {
  if (style_known_ && style == style_) return;
  out += "\x1b[";
  if (!style_known_) {
    out += "0;";
    append_number(out, fg_code(style.fg));
    out += ';';
    append_number(out, bg_code(style.bg));
    if (style.blinking) out += ";5";
  } else {
    // The styles differ here, so at least one part is sent; an empty CSI m would reset everything.
    // From 0x1F to 0x1E only the foreground changes, giving CSI 93 m.
    bool first = true;
    auto part = [&](int code) {
      if (!first) out += ';';
      append_number(out, code);
      first = false;
    };
    if (style.fg != style_.fg) part(fg_code(style.fg));
    if (style.bg != style_.bg) part(bg_code(style.bg));
    if (style.blinking != style_.blinking) part(style.blinking ? 5 : 25);
  }
  out += 'm';
  style_ = style;
  style_known_ = true;
}

void TerminalRenderer::move_to(int row, int col, const CellGrid& cells,
                               std::string& out) {
  if (row == row_ && col == col_) return;

  // Candidates, cheapest wins: rewrite the unchanged cells in between,
  // CR, CR LF, cursor forward, absolute position.
  const bool home = row == 0 && col == 0;
  // Bytes of the CSI H form: row 25, column 80 costs 3 + 2 + 1 + 2 = 8; home, sent without
  // numbers, costs 3.
  const int absolute =
      home ? 3 : 3 + digits(row + 1) + (col == 0 ? 0 : 1 + digits(col + 1));
  int best = absolute;
  enum { kAbsolute, kRewrite, kReturn, kNextLine, kForward } how = kAbsolute;

  if (row == row_ && col == 0 && best > 1) {
    best = 1;
    how = kReturn;
  }
  // row_ is -1 when unknown; without the row_ >= 0 test a move to row 0 would then pass for the
  // next line.
  if (row == row_ + 1 && row_ >= 0 && col == 0 && best > 2) {
    best = 2;
    how = kNextLine;
  }
  if (row == row_ && col_ >= 0 && col_ < col && col_ < kScreenColumns) {
    const int gap = col - col_;
    const int forward = 2 + (gap == 1 ? 0 : digits(gap)) + 1;
    if (forward < best) {
      best = forward;
      how = kForward;
    }
    if (valid_ && gap <= 8) {
      int bytes = 0;
      // Each glyph counts its UTF-8 bytes: a gap of two ASCII characters costs 2 against 4 for CSI
      // 2 C, while a single three-byte glyph only ties with CSI C and is not used.
      for (int c = col_; c < col && bytes < best; ++c) {
        const Cell& cell = cells[row * kScreenColumns + c];
        if (!style_known_ || !(style_of(cell.attr) == style_)) {
          bytes = best;  // would need a colour change
          break;
        }
        bytes += static_cast<int>(cp437_glyph_utf8(cell.ch).size());
      }
      if (bytes < best) {
        best = bytes;
        how = kRewrite;
      }
    }
  }

  switch (how) {
    case kAbsolute:
      out += "\x1b[";
      if (!home) append_number(out, row + 1);
      if (col != 0) {
        out += ';';
        append_number(out, col + 1);
      }
      out += 'H';
      break;
    case kRewrite:
      // The cells in between are unchanged and already in the current
      // colours, so writing them again is invisible.
      for (int c = col_; c < col; ++c) {
        out += cp437_glyph_utf8(cells[row * kScreenColumns + c].ch);
      }
      break;
    case kReturn:
      out += '\r';
      break;
    case kNextLine:
      out += "\r\n";
      break;
    case kForward:
      out += "\x1b[";
      if (col - col_ != 1) append_number(out, col - col_);
      out += 'C';
      break;
  }
  row_ = row;
  col_ = col;
}

void TerminalRenderer::render(const CellGrid& cells, const CursorState& cursor,
                              std::string& out) {
  const bool any_stale = stale_.any();
  for (int row = 0; row < kScreenRows; ++row) {
    const auto first = cells.begin() + row * kScreenColumns;
    // Equal cells can still need writing after set_blink, so a stale cell anywhere turns this
    // shortcut off.
    if (valid_ && !any_stale &&
        std::equal(first, first + kScreenColumns,
                   shown_.begin() + row * kScreenColumns)) {
      continue;  // the common case: an unchanged row
    }
    for (int col = 0; col < kScreenColumns; ++col) {
      const int i = row * kScreenColumns + col;
      if (valid_ && !stale_[i] && cells[i] == shown_[i]) continue;
      // Move before changing colours: move_to may rewrite skipped cells, and does so only in the
      // colours still in effect.
      move_to(row, col, cells, out);
      set_style(style_of(cells[i].attr), out);
      out += cp437_glyph_utf8(cells[i].ch);
      col_ = col + 1;  // at the margin after the last column
    }
  }
  shown_ = cells;
  stale_.reset();
  // Set before the cursor move, so that this move too may rewrite cells, which now match the
  // screen.
  valid_ = true;

  if (cursor.visible) {
    const int row = cursor.row < 0              ? 0
                    : cursor.row >= kScreenRows ? kScreenRows - 1
                                                : cursor.row;
    const int col = cursor.col < 0                 ? 0
                    : cursor.col >= kScreenColumns ? kScreenColumns - 1
                                                   : cursor.col;
    move_to(row, col, cells, out);
  }
  if (cursor_visible_ != static_cast<int>(cursor.visible)) {
    out += cursor.visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = cursor.visible;
  }
}

void TerminalRenderer::set_blink(bool on) {
  if (on == blink_) return;
  blink_ = on;
  // Marks by the cells last shown; a cell whose attribute differs in the next frame is written by
  // comparison anyway.
  for (int i = 0; i < kScreenCells; ++i) {
    if (shown_[i].attr & 0x80) stale_[i] = true;
  }
}

// shown_ and stale_ may keep old contents: with valid_ false, render writes every cell and then
// replaces both.
void TerminalRenderer::invalidate() {
  valid_ = false;
  row_ = -1;
  col_ = -1;
  style_known_ = false;
  cursor_visible_ = -1;
}

}  // namespace zq
