// The screen side of a report run: the lines are shown as they are
// written (rows 1..24, scrolling under the status line) and kept, and
// when the run has ended the user pages through them.
//
//   key                  in the viewer
//   PgUp / PgDn          a screen (24 lines) back / on
//   Up / Down            a line back / on
//   Home / End           the first / the last screen
//   Left / Right         ten columns left / right, for lines wider than
//                        the screen
//   Esc, the exit key    leave
//
// A character below 32 is shown as ^ and its letter (byte 18 as ^R), so
// the separators of an export stay visible.

#ifndef ZQ_REPORTS_REPORT_VIEWER_H_
#define ZQ_REPORTS_REPORT_VIEWER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"

namespace zq {

class ReportViewer {
 public:
  static constexpr int kTopRow = 1;
  static constexpr int kRows = Screen::kRows - kTopRow;
  // The screen pause comes after this many lines.
  static constexpr int kPauseLines = Screen::kRows - 2;
  static constexpr int kSideStep = 10;
  static constexpr uint8_t kSeparator = '-';

  ReportViewer(Screen& screen, Keyboard& keyboard)
      : screen_(screen), keyboard_(keyboard) {}

  // Clears rows 1..24 and forgets the lines; `pause` waits for a key
  // after every kPauseLines lines.
  void start(bool pause);

  // Text at the current column in display attribute `attr`.
  void put(std::string_view bytes, uint8_t attr);
  // Ends the line. False when the user pressed Esc or F1 at the screen
  // pause: the run is to stop.
  bool line_end();
  // The line of hyphens between two pages, on a line of its own (after
  // what the current line holds, which `clear_rest` blanks on the screen
  // first).
  bool page_separator(bool clear_rest);

  // Pages through the lines until Esc or the exit key.
  void view();

  // The lines written, the unfinished one last when it holds anything.
  size_t line_count() const;
  std::string line_text(size_t i) const;

 private:
  void draw(size_t top, size_t left);
  bool count_line();

  Screen& screen_;
  Keyboard& keyboard_;
  std::vector<std::vector<Cell>> lines_{{}};
  int row_ = kTopRow;
  bool pause_ = false;
  int lines_since_pause_ = 0;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_VIEWER_H_
