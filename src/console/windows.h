// Frames, the pop-up box, the message window and whole-row drawing.
//
// The pop-up box is three rows (a framed text row) used for printer
// problems and operating-system errors: rows 14..16 when the write position
// is in rows 0..7, else rows 2..4. The message window is eight rows at the
// top (rows 0..7, text rows 1..6) or at the bottom (rows 17..24, text rows
// 18..23) with a frame around columns 1..78. Both save the rows they cover
// and put them back when closed; a pop-up may open over a message window.

#ifndef ZQ_CONSOLE_WINDOWS_H_
#define ZQ_CONSOLE_WINDOWS_H_

#include <cstdint>
#include <vector>

#include "console/output.h"
#include "console/screen.h"
#include "console/status_line.h"

namespace zq {

enum class WindowSide : uint8_t { kNone = 0, kTop = 1, kBottom = 2 };

class Windows {
 public:
  static constexpr int kTopWindowTop = 1;
  static constexpr int kBottomWindowTop = 18;
  static constexpr int kWindowTextRows = 6;

  Windows(Screen& screen, Output& output, StatusLine& status_line);

  // Single-line frame just outside columns c0..c1 and rows r0..r1; parts
  // that fall outside the screen are skipped.
  void draw_frame(int c0, int r0, int c1, int r1);

  void popup_open();
  void popup_close();
  bool popup_is_open() const { return popup_top_ >= 0; }

  // Opens the message window: on the side `side` names, else on the side
  // set for the panel being worked in, else at the bottom when the write
  // position is in rows 0..8 and at the top otherwise. Leaves the write
  // position at column 3 of the third text row. Returns the first text row.
  int message_window_open(WindowSide side = WindowSide::kNone);
  // While a panel is worked in its messages keep off it: the side away
  // from the panel's half of the screen (kNone: no panel).
  void set_panel_side(WindowSide side) { panel_side_ = side; }
  void message_window_close();
  WindowSide message_window_side() const { return side_; }
  int message_window_top() const;
  // While locked, opening and closing save and restore nothing.
  void set_message_window_locked(bool locked) { locked_ = locked; }

  void clear_from_row(int row);
  void clear_screen() { clear_from_row(0); }
  // Character c in columns 2..78 of the row; position back at column 2.
  void line_across(int row, uint8_t c);
  // Row 0: style 0 blanks, 1 a rule, 2 a frame top from `left` over
  // `width` columns.
  void title_line(int style, int left = 0, int width = 0);
  // A rule under the message window's text rows.
  void message_rule();

  // Forgets any open window without restoring (the screen was cleared).
  void forget();

 private:
  Screen& screen_;
  Output& output_;
  StatusLine& status_line_;

  // Pop-up state.
  int popup_top_ = -1;
  std::vector<Cell> popup_saved_;
  Routing popup_routing_;
  uint8_t popup_attribute_ = 0;
  int popup_position_ = 0;

  // Message window state.
  WindowSide side_ = WindowSide::kNone;
  WindowSide panel_side_ = WindowSide::kNone;
  bool locked_ = false;
  std::vector<Cell> window_saved_;
  int window_position_ = 0;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_WINDOWS_H_
