/*
 * Draws a countdown on one screen row: start() clears the row, writes the label and notes the
 * column where the count begins, and update() rewrites only from that column on. The conversion's
 * reports of done and total become a remaining count, and the row is started afresh only when the
 * kind of work or the index changes.
 */
#include "panels/progress_line.h"

#include <string>

#include "storage/index_maintenance.h"

namespace zq {

void ProgressLine::start(int index_number, uint32_t remaining) {
  screen_.clear_window(0, kRow, Screen::kLastColumn, kRow, screen_.attributes().normal);
  screen_.set_position(kRow, 1);
  if (index_number != 0) {
    messages_.show_text(MaintenanceDisplay::kIndexWordText);
    // The column comes from the length of the plain text: a five-letter word from column 1 puts "
    // 3 " at column 6 and the count at 9.
    screen_.set_position(
        kRow,
        1 + static_cast<int>(
                messages_.short_text_plain(MaintenanceDisplay::kIndexWordText).size()));
    screen_.put_text(" " + std::to_string(index_number) + " ");
  }
  count_at_ = screen_.get_position().col;
  update(remaining);
}

void ProgressLine::update(uint32_t remaining) {
  screen_.set_position(kRow, count_at_);
  screen_.put_text(std::to_string(remaining));
  messages_.show_text(MaintenanceDisplay::kRecordsToGoText);
  // Blanks over what a longer count left.
  screen_.put_text("   ");
  screen_.present();
}

void ConversionProgressLine::converted(uint32_t done, uint32_t total) {
  // The counts are unsigned, so a `done` beyond `total` would wrap to a huge number; it shows 0
  // instead.
  show(0, total > done ? total - done : 0);
}

void ConversionProgressLine::indexed(int index_number, uint32_t done, uint32_t total) {
  show(index_number, total > done ? total - done : 0);
}

void ConversionProgressLine::show(int work, uint32_t remaining) {
  // The initial -1 matches no work, so the first report goes through start(), which update()
  // relies on for its column.
  if (work != shown_) {
    line_.start(work, remaining);
    shown_ = work;
  } else {
    line_.update(remaining);
  }
}

}  // namespace zq
