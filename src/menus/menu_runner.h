// The runner of a database's own menus.
//
// Shows the current menu (the first one, or the submenu the user went
// into), reads an entry number and carries out the entry, until the user
// leaves the menus. States:
//   first menu   a number: its entry; F1, Esc or Enter alone: leave
//   submenu      a number: its entry; F1 or Enter alone: the menu before;
//                Esc: the first menu
// Alt+F8 in any menu opens the menu editor on that menu (when the database
// may be changed; a beep otherwise).
// An entry with a password asks for it first (never shown as typed); a
// wrong one, or Esc or F1 there, does nothing. Entries of type 5 go into a
// submenu (at most 20 levels are remembered: deeper, the submenu is shown
// but going back skips it). An entry that would start an outside program
// gets the answer for an absent shell: a database file never runs
// commands.

#ifndef ZQ_MENUS_MENU_RUNNER_H_
#define ZQ_MENUS_MENU_RUNNER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "menus/menu_actions.h"
#include "menus/menu_store.h"

namespace zq {

class MenuRunner {
 public:
  static constexpr int kMaxLevels = 20;
  // Texts and screens.
  static constexpr int kHelpScreen = 63;
  static constexpr int kPasswordScreen = 149;
  static constexpr int kTypedKeyText = 13;
  static constexpr int kNoSuchPanelScreen = 313;
  static constexpr int kKeyNotFoundScreen = 312;
  static constexpr int kNoShellText = 158;
  // The panel mode that asks for no notice when the key finds nothing.
  static constexpr int kQuietPanelMode = 3;
  static constexpr int kNumberDigits = 2;
  // Where the password is typed on the bottom row, after its prompt.
  static constexpr int kPasswordColumn = 12;
  // Alt+F8, the key of the menu editor.
  static constexpr uint8_t kEditMenusScan = 111;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    ScreenText& text;
    MenuStore& menus;
    MenuActions& actions;
    // The menu editor on a menu; empty when the menus may not be changed.
    std::function<void(uint32_t menu)> edit_menus = {};
  };

  enum class Outcome {
    kLeft,               // the user left the menus (the database is left)
    kStandardPanelWork,  // an entry asked for the standard panel work
  };

  explicit MenuRunner(const Parts& parts) : p_(parts) {}

  // Runs the menus from the first one. REQUIRES: menus().has_first_menu().
  Outcome run();

 private:
  void draw(const UserMenu& menu);
  // The entry number typed, 0 for Enter alone or F1, -1 for Esc,
  // kEditMenus for the menu editor's key.
  static constexpr int kEditMenus = -2;
  int read_number();
  bool password_given(const MenuEntry& entry);
  void open_panel(const MenuEntry& entry, const std::vector<uint8_t>& key);
  void notice_screen(int screen, const std::string& tail = {});

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_MENUS_MENU_RUNNER_H_
