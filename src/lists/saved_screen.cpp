/*
 * Copies the screen's state on construction and writes it back on restore, which leaves the copy
 * intact.
 */
#include "lists/saved_screen.h"

#include "console/windows.h"

namespace zq {

SavedScreen::SavedScreen(Screen& screen)
    : screen_(screen),
      write_offset_(screen.write_offset()),
      cursor_(screen.cursor()),
      attribute_(screen.current_attribute()) {
  // Offset 0 makes the copy start at the top left cell; the interrupted work's offset is put back
  // at once.
  screen_.set_write_offset(0);
  cells_ = screen_.save_cells(Screen::kRows * Screen::kColumns);
  screen_.set_write_offset(write_offset_);
}

void SavedScreen::restore() {
  screen_.set_write_offset(0);
  screen_.restore_cells(cells_);
  screen_.set_write_offset(write_offset_);
  screen_.set_cursor(cursor_.row, cursor_.col);
  screen_.set_cursor_visible(cursor_.visible);
  screen_.set_current_attribute(attribute_);
}

int SavedScreen::message_window_top() const {
  // Uses the saved offset, not the current one: row 8 still gives the bottom window, row 9 the
  // top.
  const int row = write_offset_ / Screen::kColumns;
  return row <= 8 ? Windows::kBottomWindowTop : Windows::kTopWindowTop;
}

}  // namespace zq
