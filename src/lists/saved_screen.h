// The screen of interrupted work, kept while a hot key's window is over it:
// every cell, the write position, the cursor and the current attribute.

#ifndef ZQ_LISTS_SAVED_SCREEN_H_
#define ZQ_LISTS_SAVED_SCREEN_H_

#include <cstdint>
#include <vector>

#include "console/screen.h"

namespace zq {

class SavedScreen {
 public:
  explicit SavedScreen(Screen& screen);
  // Puts everything back as it was when saved.
  void restore();

  // The side the message window takes for this screen: away from the
  // write position, as other messages. Returns its first text row.
  int message_window_top() const;

 private:
  Screen& screen_;
  std::vector<Cell> cells_;
  int write_offset_;
  CursorState cursor_;
  uint8_t attribute_;
};

}  // namespace zq

#endif  // ZQ_LISTS_SAVED_SCREEN_H_
