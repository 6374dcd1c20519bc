/*
 * Checks the renderer by replaying its bytes on a small terminal model and comparing the resulting
 * picture with one computed straight from the cells. apply parses the bytes and hands CSI
 * sequences to csi, and expect_shows compares the model's screen and cursor with what
 * expected_look gives. A model must receive all output of its renderer in order, because each
 * frame builds on the state the last one left. Other tests look at the bytes directly, for exact
 * sequences or limits on length.
 */
#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace zq {
namespace {

// A model of the terminal, reading exactly the output the renderer may
// use; anything else (a control byte as a character above all) fails.
class ModelTerminal {
 public:
  // The default -1 matches no SGR code, so a cell never written, or written before any colour was
  // sent, cannot pass for a correct one.
  struct Look {
    char32_t ch = U' ';
    int fg = -1;  // ANSI SGR code in effect, -1 for the default
    int bg = -1;
    bool blink = false;
    bool operator==(const Look&) const = default;
  };

  // Returns void because the ASSERT macros need it. A failed one leaves only this function, or
  // only csi, and marks the test as failed; the caller goes on.
  void apply(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are expected";
        size_t j = i + 2;
        bool question = j < bytes.size() && bytes[j] == '?';
        if (question) ++j;
        // The list starts as one 0 and each semicolon adds another, so an empty field reads as 0;
        // with no digit at all csi gets an empty list.
        std::vector<int> params{0};
        bool any = false;
        for (; j < bytes.size() && (isdigit(bytes[j]) || bytes[j] == ';'); ++j) {
          if (bytes[j] == ';') {
            params.push_back(0);
          } else {
            params.back() = params.back() * 10 + (bytes[j] - '0');
            any = true;
          }
        }
        ASSERT_LT(j, bytes.size());
        csi(question, any ? params : std::vector<int>{}, bytes[j]);
        i = j + 1;
      } else if (b == '\r') {
        col_ = 0;
        ++i;
      } else if (b == '\n') {
        ASSERT_LT(row_, kScreenRows - 1) << "a line feed on the last row scrolls";
        ++row_;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int{b} << " sent as a character";
        ASSERT_NE(b, 0x7F);
        Utf8Decode d = decode_utf8(std::string_view(bytes).substr(i));
        ASSERT_EQ(d.status, Utf8Decode::kComplete);
        // Code points 80..9F can be well-formed UTF-8 (C2 80 to C2 9F), yet a terminal may act on
        // them as controls.
        ASSERT_FALSE(d.code_point >= 0x80 && d.code_point < 0xA0) << "C1 control";
        ASSERT_GE(col_, 0);
        ASSERT_LT(col_, kScreenColumns);
        ++characters_;
        screen_[row_ * kScreenColumns + col_] = {d.code_point, fg_, bg_, blink_};
        // The model stays at column 79 where the renderer counts 80; they agree again at the next
        // move, which from there is a CR, CR LF or absolute position.
        if (col_ < kScreenColumns - 1) ++col_;  // autowrap is off
        i += d.length;
      }
    }
  }

  const Look& at(int row, int col) const { return screen_[row * kScreenColumns + col]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  int characters() const { return characters_; }

 private:
  void csi(bool question, const std::vector<int>& p, char final_byte) {
    // A missing or zero parameter means the default, so CSI H goes to row 0, column 0 and CSI C
    // moves by one.
    auto param = [&](size_t k, int dflt) { return k < p.size() && p[k] ? p[k] : dflt; };
    switch (final_byte) {
      case 'H':
        ASSERT_FALSE(question);
        row_ = param(0, 1) - 1;
        col_ = param(1, 1) - 1;
        break;
      case 'C':
        col_ = std::min(col_ + param(0, 1), kScreenColumns - 1);
        break;
      case 'm':
        for (int code : p.empty() ? std::vector<int>{0} : p) {
          if (code == 0) {
            fg_ = bg_ = -1;
            blink_ = false;
          } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
            fg_ = code;
          } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
            bg_ = code;
          } else if (code == 5 || code == 25) {
            blink_ = code == 5;
          } else {
            FAIL() << "unexpected SGR " << code;
          }
        }
        break;
      case 'h':
      case 'l':
        ASSERT_TRUE(question);
        ASSERT_EQ(p, std::vector<int>{25});
        cursor_visible_ = final_byte == 'h';
        break;
      default:
        FAIL() << "unexpected CSI final " << final_byte;
    }
  }

  std::vector<Look> screen_ = std::vector<Look>(kScreenCells);
  int row_ = 0;
  int col_ = 0;
  int fg_ = -1;
  int bg_ = -1;
  bool blink_ = false;
  bool cursor_visible_ = true;
  int characters_ = 0;
};

// Has its own colour table, so an error in the renderer's shows up as a mismatch. Attribute 0xC7
// gives foreground 37 and background 41 with blinking; with blink off the background is 4 + 8 =
// 12, code 101.
ModelTerminal::Look expected_look(const Cell& cell, bool blink) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = cell.attr & 0x0F;
  int bg = (cell.attr >> 4) & 0x07;
  bool blinking = false;
  if (cell.attr & 0x80) {
    if (blink) {
      blinking = true;
    } else {
      bg += 8;
    }
  }
  return {cp437_to_unicode(cell.ch), (fg < 8 ? 30 : 90) + kAnsi[fg & 7],
          (bg < 8 ? 40 : 100) + kAnsi[bg & 7], blinking};
}

void expect_shows(const ModelTerminal& t, const CellGrid& cells,
                  const CursorState& cursor, bool blink) {
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const auto want = expected_look(cells[r * kScreenColumns + c], blink);
      if (t.at(r, c) == want) continue;
      ASSERT_EQ(t.at(r, c), want) << "row " << r << " col " << c;
    }
  }
  EXPECT_EQ(t.cursor_visible(), cursor.visible);
  // The renderer does not move a hidden cursor, so its position is compared only when it shows.
  if (cursor.visible) {
    EXPECT_EQ(t.row(), cursor.row);
    EXPECT_EQ(t.col(), cursor.col);
  }
}

CellGrid filled(uint8_t ch, uint8_t attr) {
  CellGrid g;
  g.fill(Cell{ch, attr});
  return g;
}

// The fixed seed gives the same 300 frames each run. Renderer and model live through all of them,
// so a wrong record of the cursor or colours after one frame can show in a later one.
TEST(TerminalRenderer, RandomFramesAreShownExactly) {
  std::mt19937 rng(7);
  TerminalRenderer renderer;
  ModelTerminal terminal;
  CellGrid cells = filled(' ', 0x07);
  CursorState cursor;
  bool blink = true;
  for (int frame = 0; frame < 300; ++frame) {
    const int kind = rng() % 10;
    if (kind == 0) {  // a new screen
      for (Cell& c : cells)
        c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    } else if (kind == 1) {
      // The cells stay the same here, so only the stale marks from set_blink get the affected ones
      // repainted.
      blink = !blink;
      renderer.set_blink(blink);
    } else {  // a few runs of text in one attribute, as screens change
      const int runs = 1 + rng() % 4;
      for (int k = 0; k < runs; ++k) {
        const int start = rng() % kScreenCells;
        const int length = 1 + rng() % 12;
        const uint8_t attr = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : 0x07;
        for (int i = start; i < std::min(start + length, kScreenCells); ++i) {
          cells[i] = {static_cast<uint8_t>(rng()), attr};
        }
      }
    }
    cursor = {static_cast<int>(rng() % kScreenRows),
              static_cast<int>(rng() % kScreenColumns), rng() % 4 != 0};
    std::string out;
    renderer.render(cells, cursor, out);
    terminal.apply(out);
    // A fatal failure inside expect_shows only leaves that function; this wrapper ends the test at
    // the first bad frame.
    ASSERT_NO_FATAL_FAILURE(expect_shows(terminal, cells, cursor, blink))
        << "frame " << frame;
  }
}

TEST(TerminalRenderer, EveryCharacterIsSentAsItsGlyph) {
  CellGrid cells = filled(' ', 0x07);
  // Codes 0..255 fill rows 0 to 2 and 16 cells of row 3; the model rejects control bytes, so codes
  // such as 0x07 and 0x7F must arrive as glyphs.
  for (int c = 0; c < 256; ++c) cells[c] = {static_cast<uint8_t>(c), 0x1E};
  TerminalRenderer renderer;
  ModelTerminal terminal;
  std::string out;
  renderer.render(cells, {}, out);
  terminal.apply(out);
  expect_shows(terminal, cells, {}, true);
}

// The first case with blinking on: CSI 25;80 H takes 8 bytes, the colours 97;47;5 take 10, the
// block glyph 3 and the cursor's return to row 3, column 5 takes 6, 27 in all.
TEST(TerminalRenderer, OneChangedCellCostsFewerThan40Bytes) {
  struct Case {
    int row, col;
    Cell before, after;
  };
  const Case cases[] = {
      {24, 79, {' ', 0x07}, {0xDB, 0xFF}},  // farthest cell, every colour changes
      {0, 0, {' ', 0x07}, {0x01, 0x70}},
      {12, 40, {'a', 0x1F}, {'b', 0x1F}},
      {24, 0, {' ', 0x07}, {0xCD, 0x8C}},
  };
  for (bool blink : {true, false}) {
    for (const Case& c : cases) {
      TerminalRenderer renderer;
      renderer.set_blink(blink);
      CellGrid cells = filled(' ', 0x07);
      cells[c.row * kScreenColumns + c.col] = c.before;
      const CursorState cursor{3, 5, true};
      std::string out;
      renderer.render(cells, cursor, out);
      cells[c.row * kScreenColumns + c.col] = c.after;
      out.clear();
      renderer.render(cells, cursor, out);
      EXPECT_LT(out.size(), 40u) << "row " << c.row << " col " << c.col;
      EXPECT_GT(out.size(), 0u);
    }
  }
}

TEST(TerminalRenderer, UnchangedFrameSendsNothing) {
  TerminalRenderer renderer;
  CellGrid cells = filled('x', 0x17);
  std::string out;
  renderer.render(cells, {2, 2, true}, out);
  out.clear();
  renderer.render(cells, {2, 2, true}, out);
  EXPECT_EQ(out, "");
  renderer.render(cells, {2, 2, false}, out);
  EXPECT_EQ(out, "\x1b[?25l");
}

TEST(TerminalRenderer, ColoursInAnsiOrderAndBrightBackgrounds) {
  struct Case {
    uint8_t attr;
    bool blink;
    const char* sgr;
  };
  const Case cases[] = {
      {0x01, true, "\x1b[0;34;40m"},   {0x04, true, "\x1b[0;31;40m"},
      {0x06, true, "\x1b[0;33;40m"},   {0x03, true, "\x1b[0;36;40m"},
      {0x0E, true, "\x1b[0;93;40m"},   {0x1F, true, "\x1b[0;97;44m"},
      {0xC7, true, "\x1b[0;37;41;5m"}, {0xC7, false, "\x1b[0;37;101m"},
      {0xF0, false, "\x1b[0;30;107m"}, {0x70, false, "\x1b[0;30;47m"},
  };
  for (const Case& c : cases) {
    TerminalRenderer renderer;
    renderer.set_blink(c.blink);
    std::string out;
    // The first frame starts at home with no known colours, so what precedes the first A is CSI H
    // and one complete colour sequence. For 0x06 the PC's brown 6 becomes ANSI 3, code 33.
    renderer.render(filled('A', c.attr), {0, 0, false}, out);
    EXPECT_EQ(out.substr(0, out.find('A')), std::string("\x1b[H") + c.sgr)
        << std::hex << int{c.attr};
  }
}

TEST(TerminalRenderer, BlinkChangeRepaintsOnlyBlinkingCells) {
  TerminalRenderer renderer;
  ModelTerminal terminal;
  CellGrid cells = filled(' ', 0x07);
  // Only these ten have bit 7 set. characters() also counts cells rewritten as a cheap move, so
  // the exact 10 rules those out too.
  for (int c = 0; c < 10; ++c) cells[500 + c] = {'#', 0xCE};
  std::string out;
  renderer.render(cells, {}, out);
  terminal.apply(out);
  const int before = terminal.characters();
  out.clear();
  renderer.set_blink(false);
  renderer.render(cells, {}, out);
  terminal.apply(out);
  EXPECT_EQ(terminal.characters() - before, 10);
  expect_shows(terminal, cells, {}, false);
}

TEST(TerminalRenderer, FullScreenChangeAfterInvalidate) {
  TerminalRenderer renderer;
  ModelTerminal terminal;
  CellGrid cells = filled(0xB0, 0x1F);
  std::string out;
  renderer.render(cells, {24, 0, true}, out);
  terminal.apply(out);
  renderer.invalidate();
  out.clear();
  // Besides glyphs and line changes this sends CSI H (3 bytes), the colours (10), a CR back to
  // column 0 (1) and the cursor shown again (6): 20 of the 40 allowed.
  renderer.render(cells, {24, 0, true}, out);
  terminal.apply(out);
  expect_shows(terminal, cells, {24, 0, true}, true);
  // One colour change, 2000 three-byte glyphs, 24 line changes and the
  // moves at both ends.
  EXPECT_LT(out.size(), 2000u * 3 + 24 * 2 + 40);
}

}  // namespace
}  // namespace zq
