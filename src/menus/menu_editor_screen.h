// The screens of the menu editor (Alt+F8 in a database's menus): the used
// entries of one menu listed with a short description each, and a menu of
// choices below them that changes the menu through MenuEditor, so every
// change is stored at once.
//
// Choices (screen 288, one digit):
//   0  leave (Esc and F1 too)
//   1  edit the menu's screen text in the long-text editor
//   2  where the entry number is typed (row and column)
//   3  one entry, asked by number (screen 317): its type, its values, its
//      password; Esc at any question leaves the entry as it was
//   4  move an entry to another place (those between move one place)
//   5  delete an entry
//   6  the entries of a submenu (an entry of type 5), with the same screens
//
// An entry's description: "P" and the panel number for types 1 and 6, then
// the key or "F:" and the field number (type 1), "I:" and the index number
// (type 6); a short text for the other types.

#ifndef ZQ_MENUS_MENU_EDITOR_SCREEN_H_
#define ZQ_MENUS_MENU_EDITOR_SCREEN_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "menus/menu_editor.h"
#include "menus/menu_store.h"

namespace zq {

class MenuEditorScreen {
 public:
  static constexpr int kChoicesScreen = 288;
  static constexpr int kChoices = 7;
  // Each question is an even screen with its help the odd one after it.
  static constexpr int kEntryNumberScreen = 317;
  static constexpr int kTypeScreen = 374;
  static constexpr int kTypes = 9;
  static constexpr int kPanelScreen = 376;
  static constexpr int kIndexScreen = 378;
  static constexpr int kKeyScreen = 380;
  static constexpr int kReportScreen = 382;
  static constexpr int kCommandScreen = 384;
  static constexpr int kPasswordScreen = 386;
  static constexpr int kMoveToScreen = 388;
  static constexpr int kPositionScreen = 390;
  static constexpr int kTitleScreen = 373;
  // The description of a submenu entry (a screen, as the short text the
  // entry once had is taken).
  static constexpr int kSubmenuScreen = 393;
  // Short texts describing entries of types 2, 3, 4, 7 and 8.
  static constexpr int kReportText = 209;
  static constexpr int kStandardWorkText = 203;
  static constexpr int kReportListText = 27;
  static constexpr int kProgramText = 33;
  static constexpr int kMaintenanceText = 34;

  // The list of used entries: columns of kColumnWidth characters from
  // row kFirstRow, kListRows rows each (the choices take the rows below).
  static constexpr int kFirstRow = 3;
  static constexpr int kListRows = 14;
  static constexpr int kColumnWidth = 20;
  static constexpr int kReportListRoot = 7;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    MenuStore& menus;
    MenuEditor& editor;
    ObjectStore& structure;
    // Edits a screen text (object of the structure file, 0 for a new
    // one) in the long-text editor; the new content stream when it was
    // saved.
    std::function<std::optional<std::vector<uint8_t>>(uint32_t)> edit_text;
  };

  explicit MenuEditorScreen(const Parts& parts) : p_(parts) {}

  // Edits `menu` (0: the first menu, created when the database has none)
  // until the user leaves; returns where the menu now is.
  uint32_t run(uint32_t menu);

  // The short description of a used entry, as the list shows it.
  std::string describe(const MenuEntry& entry);

 private:
  void draw(const UserMenu& menu);
  // The number typed at screen n; nothing for Esc, an empty or a wrong
  // answer.
  std::optional<int> ask_number(int screen);
  std::optional<std::string> ask_text(int screen, int width, bool hidden = false);
  // An entry number 1..99 asked with screen 317 (a beep for a wrong one).
  std::optional<int> ask_entry_number();
  uint32_t edit_entry(uint32_t menu, int n);
  // The values of an entry of `type` (a program entry's command in
  // `command`); nothing when the user gave up.
  std::optional<MenuEntry> ask_values(MenuEntryType type, const MenuEntry& old,
                                      std::string& command);
  uint32_t edit_position(uint32_t menu);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_MENUS_MENU_EDITOR_SCREEN_H_
