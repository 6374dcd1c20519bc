// The shell hot key (Ctrl+F1, function 11 of group 9).
//
// The key opens the menu of a resident shell program: switching programs,
// its print interface and its settings. No such program runs beside ZQ on
// Linux, so the key always gets the answer for an absent shell: the error
// signal and short text 158 until a key is pressed, over the interrupted
// work, which is then as it was.

#ifndef ZQ_LISTS_SHELL_MENU_H_
#define ZQ_LISTS_SHELL_MENU_H_

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"

namespace zq {

class ShellMenu {
 public:
  static constexpr int kNoShellText = 158;

  ShellMenu(Screen& screen, Windows& windows, Keyboard& keyboard, Messages& messages)
      : screen_(screen), windows_(windows), keyboard_(keyboard), messages_(messages) {}

  // Returns whether a key was left for the caller: never without a shell.
  bool run();

 private:
  Screen& screen_;
  Windows& windows_;
  Keyboard& keyboard_;
  Messages& messages_;
};

}  // namespace zq

#endif  // ZQ_LISTS_SHELL_MENU_H_
