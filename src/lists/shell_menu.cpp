#include "lists/shell_menu.h"

#include "lists/saved_screen.h"

namespace zq {

bool ShellMenu::run() {
  keyboard_.error_signal();
  SavedScreen saved(screen_);
  const int top = saved.message_window_top();
  screen_.clear_window(0, top - 1, Screen::kLastColumn, top + Windows::kWindowTextRows,
                       screen_.attributes().normal);
  windows_.draw_frame(1, top, 78, top + Windows::kWindowTextRows - 1);
  screen_.set_position(top + 2, 3);
  screen_.put_text(messages_.short_text_plain(kNoShellText));
  // The key only closes the notice; a hot key pressed now means nothing.
  {
    HeldHotKeys held(keyboard_);
    keyboard_.read_key();
  }
  saved.restore();
  return false;
}

}  // namespace zq
