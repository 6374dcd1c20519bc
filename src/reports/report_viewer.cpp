/*
 * Shows report lines on the screen as they are written and keeps all their cells for paging
 * afterwards. A run begins with start, then put adds to the current line and line_end closes it,
 * both working on the screen and on lines_ together; view later redraws from lines_ alone. The
 * last entry of lines_ is the line being written, so lines_ must hold at least one entry, if only
 * an empty one.
 */
#include "reports/report_viewer.h"

#include <algorithm>

namespace zq {
namespace {

constexpr uint8_t kFirstShown = 32;
constexpr uint8_t kControlLetterOffset = 64;

void put_cell(Screen& screen, int row, int col, Cell cell) {
  screen.set_position(row, col);
  screen.set_attributes(cell.attr, 1);
  screen.put_char(cell.ch);
}

}  // namespace

void ReportViewer::start(bool pause) {
  screen_.clear_window(0, kTopRow, Screen::kLastColumn, Screen::kLastRow,
                       screen_.attributes().normal);
  lines_.assign(1, {});
  row_ = kTopRow;
  pause_ = pause;
  lines_since_pause_ = 0;
}

void ReportViewer::put(std::string_view bytes, uint8_t attr) {
  std::vector<Cell>& line = lines_.back();
  auto add = [&](uint8_t ch) {
    const Cell cell{ch, attr};
    // The length of the kept line is also the screen column. Cells beyond the right edge are kept
    // but not drawn, so view can still reach them sideways.
    const int col = static_cast<int>(line.size());
    if (col < Screen::kColumns) put_cell(screen_, row_, col, cell);
    line.push_back(cell);
  };
  for (char ch : bytes) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < kFirstShown) {
      add('^');
      // Byte 5 gives 5 + 64 = 69, the letter E. Such a byte takes two cells, which counts in the
      // line's width.
      add(static_cast<uint8_t>(c + kControlLetterOffset));
    } else {
      add(c);
    }
  }
}

bool ReportViewer::line_end() {
  lines_.emplace_back();
  if (row_ < Screen::kLastRow) {
    ++row_;
  } else {
    const uint8_t saved = screen_.current_attribute();
    // The scroll runs under the normal attribute; the caller's own is put back so that later
    // output keeps its look.
    screen_.set_current_attribute(screen_.attributes().normal);
    screen_.scroll_up_one(0, kTopRow, Screen::kLastColumn, Screen::kLastRow);
    screen_.set_current_attribute(saved);
  }
  return count_line();
}

bool ReportViewer::count_line() {
  // Without the pause the counter stands still. With it, the 23rd line resets the count and waits
  // for a key.
  if (!pause_ || ++lines_since_pause_ < kPauseLines) return true;
  lines_since_pause_ = 0;
  const Key key = keyboard_.read_key();
  return !(key.is(kCmdEscape) || key.is(kCmdHelp));
}

bool ReportViewer::page_separator(bool clear_rest) {
  const int col = static_cast<int>(lines_.back().size());
  if (clear_rest && col < Screen::kColumns) {
    screen_.set_position(row_, col);
    screen_.set_attributes(screen_.attributes().normal, Screen::kColumns - col);
    screen_.repeat_char(' ', Screen::kColumns - col);
  }
  // Ending the unfinished line may itself reach the pause; if the user stops there, no separator
  // is written.
  if (col > 0 && !line_end()) return false;
  // Going through put keeps the hyphens in lines_, so they show again when paging.
  put(std::string(Screen::kColumns, static_cast<char>(kSeparator)),
      screen_.attributes().normal);
  return line_end();
}

size_t ReportViewer::line_count() const {
  // An empty last entry is only the place for the next line and is not counted.
  return lines_.size() - (lines_.back().empty() ? 1 : 0);
}

std::string ReportViewer::line_text(size_t i) const {
  std::string text;
  for (const Cell& c : lines_[i]) text.push_back(static_cast<char>(c.ch));
  return text;
}

void ReportViewer::draw(size_t top, size_t left) {
  const Cell blank{' ', screen_.attributes().normal};
  for (int r = 0; r < kRows; ++r) {
    const size_t i = top + static_cast<size_t>(r);
    // Rows past the last line and cells past a line's end are drawn blank, which wipes the
    // previous screen without clearing it first.
    const std::vector<Cell>* line = i < line_count() ? &lines_[i] : nullptr;
    for (int col = 0; col < Screen::kColumns; ++col) {
      const size_t at = left + static_cast<size_t>(col);
      put_cell(screen_, kTopRow + r, col,
               line != nullptr && at < line->size() ? (*line)[at] : blank);
    }
  }
}

void ReportViewer::view() {
  const size_t count = line_count();
  // The highest index allowed on the top row: 30 lines on 24 rows give 6, and as indexes start at
  // 0 that is the seventh line.
  const size_t last_top = count > static_cast<size_t>(kRows) ? count - kRows : 0;
  size_t widest = 0;
  for (const auto& line : lines_) widest = std::max(widest, line.size());
  const size_t last_left =
      widest > static_cast<size_t>(Screen::kColumns) ? widest - Screen::kColumns : 0;
  size_t top = last_top;
  size_t left = 0;
  const size_t page = kRows;
  for (;;) {
    draw(top, left);
    const Key key = keyboard_.read_key();
    if (key.is(kCmdEscape) || key.is(kCmdExit)) return;
    // The comparison comes before the subtraction because top is unsigned and would wrap below
    // zero.
    if (key.is(kCmdPageUp)) top = top > page ? top - page : 0;
    if (key.is(kCmdPageDown)) top = std::min(top + page, last_top);
    if (key.is(kCmdUp) && top > 0) --top;
    if (key.is(kCmdDown) && top < last_top) ++top;
    if (key.is(kCmdHome) || key.is(kCmdCtrlHome)) top = 0;
    if (key.is(kCmdEnd) || key.is(kCmdClearToEnd)) top = last_top;
    if (key.is(kCmdLeft)) left = left > kSideStep ? left - kSideStep : 0;
    // With a widest line of 95 on 80 columns, last_left is 15, so Right moves to 10 and then to
    // 15.
    if (key.is(kCmdRight)) left = std::min(left + kSideStep, last_left);
  }
}

}  // namespace zq
