/*
 * Draws boxes and rules over the text screen and takes the boxes away again. Opening the pop-up or
 * the message window picks a place, saves the covered cells and the write offset, then clears and
 * frames the area; closing puts cells and offset back. Each box has its own saved state, so a
 * pop-up opened over a message window has to be closed before that window is.
 */
#include "console/windows.h"

namespace zq {
namespace {

constexpr uint8_t kVertical = 0xB3;
constexpr uint8_t kLowerLeft = 0xC0;
constexpr uint8_t kHorizontal = 0xC4;
constexpr uint8_t kLowerRight = 0xD9;
constexpr uint8_t kUpperRight = 0xBF;
constexpr uint8_t kUpperLeft = 0xDA;

// Row and column are each raised by one, so cell (0, 0) becomes 0x0101 and 0 stays free to mean
// off the screen. Row 17, column 79 gives 0x1250.
int packed(int row, int col) {
  if (row < 0 || col < 0) return 0;
  return ((row + 1) << 8) | (col + 1);
}

int top_for(WindowSide side) {
  return side == WindowSide::kTop ? Windows::kTopWindowTop : Windows::kBottomWindowTop;
}

}  // namespace

Windows::Windows(Screen& screen, Output& output, StatusLine& status_line)
    : screen_(screen), output_(output), status_line_(status_line) {}

void Windows::draw_frame(int c0, int r0, int c1, int r1) {
  const int top = r0 - 1, bottom = r1 + 1, left = c0 - 1, right = c1 + 1;
  screen_.put_char_clipped(kUpperLeft, packed(top, left));
  screen_.put_char_clipped(kUpperRight, packed(top, right));
  screen_.put_char_clipped(kLowerLeft, packed(bottom, left));
  screen_.put_char_clipped(kLowerRight, packed(bottom, right));
  for (int c = c0; c <= c1; ++c) {
    screen_.put_char_clipped(kHorizontal, packed(top, c));
    screen_.put_char_clipped(kHorizontal, packed(bottom, c));
  }
  for (int r = r0; r <= r1; ++r) {
    screen_.put_char_clipped(kVertical, packed(r, left));
    screen_.put_char_clipped(kVertical, packed(r, right));
  }
}

void Windows::popup_open() {
  // Read before anything is changed: the calls below replace routing and attribute and move the
  // write position, and popup_close needs the earlier values.
  popup_routing_ = output_.routing();
  popup_attribute_ = screen_.current_attribute();
  popup_position_ = screen_.write_offset();
  screen_.set_current_attribute(screen_.attributes().normal);
  output_.set_routing(Routing{});

  popup_top_ = screen_.get_position().row <= 7 ? 14 : 2;
  screen_.set_row(popup_top_);
  popup_saved_ = screen_.save_cells(3 * Screen::kColumns);
  screen_.clear_window(0, popup_top_, Screen::kLastColumn, popup_top_ + 2,
                       screen_.current_attribute());
  draw_frame(1, popup_top_ + 1, 78, popup_top_ + 1);
  screen_.set_position(popup_top_ + 1, 1);
}

void Windows::popup_close() {
  if (popup_top_ < 0) return;
  screen_.set_row(popup_top_);
  screen_.restore_cells(popup_saved_);
  popup_top_ = -1;
  screen_.set_write_offset(popup_position_);
  screen_.set_current_attribute(popup_attribute_);
  output_.set_routing(popup_routing_);
}

int Windows::message_window_top() const {
  return side_ == WindowSide::kNone ? -1 : top_for(side_);
}

int Windows::message_window_open(WindowSide side) {
  if (side == WindowSide::kNone) side = panel_side_;
  if (side == WindowSide::kNone) {
    side = screen_.get_position().row <= 8 ? WindowSide::kBottom : WindowSide::kTop;
  }
  const int top = top_for(side);
  // A window already open on this side is not saved again, as the cells would be its own and
  // closing would restore those instead of the text beneath. On a change of side the old window
  // closes first, which also brings back the write offset saved next.
  if (!locked_) {
    if (side_ != WindowSide::kNone && side_ != side) message_window_close();
    if (side_ == WindowSide::kNone) {
      window_position_ = screen_.write_offset();
      screen_.set_row(top - 1);
      window_saved_ = screen_.save_cells(8 * Screen::kColumns);
    }
  }
  side_ = side;
  // With top at 18 this clears rows 17 to 24, frames rows 18 to 23 and starts writing at row 20.
  screen_.clear_window(0, top - 1, Screen::kLastColumn, top + kWindowTextRows,
                       screen_.attributes().normal);
  draw_frame(1, top, 78, top + kWindowTextRows - 1);
  status_line_.reset();
  screen_.set_position(top + 2, 3);
  return top;
}

void Windows::message_window_close() {
  if (side_ == WindowSide::kNone) return;
  if (!locked_) {
    screen_.set_row(top_for(side_) - 1);
    screen_.restore_cells(window_saved_);
    screen_.set_write_offset(window_position_);
  }
  side_ = WindowSide::kNone;
}

void Windows::forget() {
  side_ = WindowSide::kNone;
  popup_top_ = -1;
}

void Windows::clear_from_row(int row) {
  if (output_.console_via_dos()) return;
  screen_.clear_window(0, row, Screen::kLastColumn, Screen::kLastRow,
                       screen_.attributes().normal);
  if (row == 0) status_line_.reset();
}

void Windows::line_across(int row, uint8_t c) {
  screen_.set_position(row, 2);
  screen_.repeat_char(c, 77);
  screen_.set_position(row, 2);
}

void Windows::title_line(int style, int left, int width) {
  switch (style) {
    case 0:
      line_across(0, ' ');
      break;
    case 1:
      line_across(0, kHorizontal);
      break;
    default:
      screen_.set_position(0, left);
      screen_.put_char(kUpperLeft);
      // The width counts both corners: 10 gives eight rule characters, 2 or less gives the corners
      // alone.
      screen_.repeat_char(kHorizontal, width > 2 ? width - 2 : 0);
      screen_.put_char(kUpperRight);
      break;
  }
}

void Windows::message_rule() {
  const int top = message_window_top();
  // With no window open the rule goes where the bottom window would have it, row 18 + 6 = 24.
  line_across((top < 0 ? kBottomWindowTop : top) + kWindowTextRows, kHorizontal);
}

}  // namespace zq
