// The panel list of the open database, and the choice of the first panel
// when a database has been opened (functions 1, 6 and 7 of group 11).
//
// The list shows 16 panels at a time, one a row from row 8. Up and Down
// move by one (the list scrolls at its edges), PgUp and PgDn by 16, Home
// and End to the ends; Enter or Tab chooses. When the database may be
// changed, "R" (or command 51) makes a new panel and Del deletes the one
// under the cursor. Esc, F1 and F7 leave with no panel.

#ifndef ZQ_PANELS_PANEL_LIST_H_
#define ZQ_PANELS_PANEL_LIST_H_

#include <vector>

#include "console/access_checks.h"
#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "records/panel_store.h"

namespace zq {

class PanelList {
 public:
  static constexpr int kFirstRow = 8;
  static constexpr int kRows = 16;
  static constexpr int kNewPanelScreen = 32;
  static constexpr int kDeletePanelScreen = 130;
  static constexpr int kPanelMenuScreen = 112;
  static constexpr int kHelpRoot = 10;
  static constexpr int kNewEntryCommand = 51;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    ScreenText& text;
    PanelStore& panels;
    Storage& storage;
    // Asked before a panel is made or deleted.
    AccessChecks& access;
  };

  explicit PanelList(const Parts& parts) : p_(parts) {}

  // Function 1: the start panel when one was asked for and exists, else
  // the list with the database's help text (or screen 112). Returns the
  // chosen panel or 0.
  int start_up_choice(int& start_panel, bool may_change);
  // Function 6: the list for choosing only; the cursor starts on
  // `preselected` when that panel exists.
  int choose(bool may_change = false, bool offer_changes = false, int preselected = 0);

  // Where the cursor is among `count` entries after a movement command,
  // with the first entry shown; a pure step, for tests.
  struct Cursor {
    int selected = 0;
    int first_shown = 0;
  };
  static Cursor move(Cursor c, uint16_t command, int count);

 private:
  void draw(const std::vector<int>& numbers, const Cursor& c);
  int new_panel();
  void delete_panel(int number);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_PANELS_PANEL_LIST_H_
