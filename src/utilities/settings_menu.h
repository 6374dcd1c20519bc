// The settings menu of an open database (screen 22, key 5 of the
// utilities menu): a digit chooses the command,
// and the on/off settings are shown beside it (screen 401, with short
// texts 147 "on" and 151 "off"). F3 shows screen 403.
//
//   0  leave
//   1  the clock on the status line, on or off; stored in the database
//      settings (byte 9), so it is a change of the definitions
//   2  the database passwords (function 7 of group 8)
//   3  the Ctrl and Alt letter tables (letter_table_editor.h)
//   4  letters typed as capitals (the keyboard's upper-case input)
//   6  the printer translation table (title 262)
//   7  the grey - and + keys as page keys
//   8  keys typed during long work kept for afterwards
//
// Keys 4, 7 and 8 are settings of this run only: the database keeps no
// place for them. Keys 1, 3 and 6 change the definitions and may ask the
// master password first; key 2's dialog guards itself. Key 9 (a further
// settings command) is not built: it beeps, as 5 does.

#ifndef ZQ_UTILITIES_SETTINGS_MENU_H_
#define ZQ_UTILITIES_SETTINGS_MENU_H_

#include "console/access_checks.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/running_settings.h"
#include "console/screen.h"
#include "console/status_line.h"
#include "storage/storage.h"

namespace zq {

class SettingsMenu {
 public:
  static constexpr int kMenuScreen = 22;
  static constexpr int kDisplayScreen = 401;
  static constexpr int kOnText = 147;
  static constexpr int kOffText = 151;
  static constexpr int kPrinterTitleScreen = 262;
  static constexpr int kHelpScreen = 403;
  static constexpr int kPasswordsGroup = 8;
  static constexpr int kPasswordsFunction = 7;
  // Where the settings display stands, and the column of its states.
  static constexpr int kDisplayRow = 9;
  static constexpr int kDisplayRows = 4;
  static constexpr int kStateColumn = 48;

  struct Parts {
    Storage& storage;
    Screen& screen;
    Keyboard& keyboard;
    Messages& messages;
    StatusLine& status_line;
    FunctionGroups& groups;
    AccessChecks& access;
    RunningSettings& settings;
    const bool& read_only;
  };

  explicit SettingsMenu(const Parts& parts) : p_(parts) {}

  // Runs the menu until it is left; 0.
  int run();

 private:
  void draw_settings();
  // The menu, and the digit chosen (0 for the cancel keys).
  int choose();
  void toggle_clock();
  void edit_letter_tables();
  void edit_printer_table();
  void clear_below_status_line();

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_SETTINGS_MENU_H_
