// The national settings editor of the utilities menu (screen 26): the
// date and time orders, the decimal point, the thousands separator and
// the month names of the database, on one screen.
//
//   1, 2  a digit 1..6 chooses the date (time) order: 1, 2, 3, 5, 6 or 7
//         (a command key ends the choice, other keys beep)
//   3, 4  "," or "." becomes the decimal point (thousands separator)
//   5     the month names edited on their line, three letters each
//   0     leave: the settings record and the month names are written back
//
// Every change is in force at once: the screen is drawn from the live
// settings after each key.

#ifndef ZQ_UTILITIES_NATIONAL_SETTINGS_EDITOR_H_
#define ZQ_UTILITIES_NATIONAL_SETTINGS_EDITOR_H_

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

class NationalSettingsEditor {
 public:
  static constexpr int kScreen = 26;

  struct Parts {
    Storage& storage;
    Screen& screen;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    // The settings the program runs with.
    NationalSettings& live;
  };

  explicit NationalSettingsEditor(const Parts& parts) : p_(parts) {}

  // REQUIRES: the structure file may be written.
  void run();

 private:
  void draw();
  void choose_order(bool dates);
  void choose_separator(bool decimal_point);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_NATIONAL_SETTINGS_EDITOR_H_
