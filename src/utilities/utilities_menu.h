// The utilities menu of an open database (message 186): a digit or
// letter chooses the command. While the database keeps a journal, short
// text 306 and the journal's name stand at row 6, column 4.
//
//   0  leave
//   1  index maintenance (screen 188): 1 the current panel's indexes
//      rebuilt, 2 the full maintenance pass over every panel; as a
//      change of records it may ask the data password
//   2  the national settings (national_settings_editor.h), while the
//      database may be changed
//   3  the collating table edited (title 228); when it is saved, every
//      index is rebuilt, since they are all ordered by it
//   4  the upper-case table edited (title 230)
//   5  the settings menu (settings_menu.h)
//   6  the journal named; 7 the journal ended (journal_commands.h)
//   8  a transaction file applied (apply_window.h)
//   9  every index that has no tree yet built, in every panel
//   A  records exported as transactions (export_command.h)
//   B  a fresh full maintenance pass, even over an unfinished one
//
// Keys 2, 3 and 4 change the definitions: they may ask the master
// password, and hold the structure lock, before anything is shown to
// change. Keys 2, 6, 7, 9 and B need a database that may be changed.

#ifndef ZQ_UTILITIES_UTILITIES_MENU_H_
#define ZQ_UTILITIES_UTILITIES_MENU_H_

#include <array>
#include <cstdint>
#include <functional>

#include "console/access_checks.h"
#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "exchange/transaction_apply.h"
#include "panels/index_upkeep.h"
#include "panels/panel_list.h"
#include "panels/record_screen.h"
#include "platform/env.h"
#include "records/panel_store.h"
#include "storage/storage.h"
#include "utilities/file_prompt.h"
#include "values/national_settings.h"

namespace zq {

class UtilitiesMenu {
 public:
  static constexpr int kMenuMessage = 186;
  static constexpr int kMaintenanceScreen = 188;
  static constexpr int kCollatingTitle = 228;
  static constexpr int kUpperCaseTitle = 230;
  static constexpr int kJournalText = 306;
  static constexpr int kJournalRow = 6;
  static constexpr int kJournalColumn = 4;

  struct Parts {
    Storage& storage;
    Screen& screen;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    PanelStore& panels;
    IndexUpkeep& upkeep;
    // The live tables the program runs with.
    std::array<uint8_t, 256>& collating;
    std::array<uint8_t, 256>& upper_case;
    NationalSettings& national;
    const bool& read_only;
    AccessChecks& access;
    // Runs the settings menu.
    std::function<void()> settings_menu;
    // The record layer and the screens the journal, apply and export
    // commands use.
    Env& env;
    Windows& windows;
    RecordScreen& records;
    PanelList& panel_list;
    // The options of an apply run (the log, reports, the lock retry),
    // asked for when one starts.
    std::function<ApplyOptions()> apply_options;
    // Waits the given delay units.
    std::function<void(int units)> pause;
  };

  explicit UtilitiesMenu(const Parts& parts) : p_(parts) {}

  // Runs the menu until it is left; 0.
  int run();

 private:
  // The menu shown and a key read; the digit, 10 for A, 11 for B.
  int choose();
  void index_maintenance();
  void apply_file(FilePrompt& prompt);
  void build_missing_indexes();
  // The 256-entry table editor over `live`; true when it was saved.
  bool edit_byte_table(std::array<uint8_t, 256>& live, int root, int element,
                       int title);
  bool structure_writable();
  void clear_below_status_line();

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_UTILITIES_MENU_H_
