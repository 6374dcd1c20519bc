// The index definitions dialog of the panel designer (Ctrl+F8): screen 36
// with the panel's indexes listed under it, one digit a choice until 0:
//
//   1  a new index: the lowest free number 1..199, its key fields typed
//      as a list of field numbers (screen 219)
//   2  an index's key fields changed (its number asked with screen 434);
//      a changed index is emptied, to be built again from the records
//   3  an index's condition fields (screen 218, at most 8); a changed
//      list empties the index too, since other records now belong in it
//   4  an index deleted (its tree freed once the definition is stored)
//
// A panel without fields is refused with screen 429; a panel with 199
// indexes refuses a new one with short text 210. A list naming a field
// the panel does not have changes nothing.

#ifndef ZQ_PANELS_INDEX_DIALOG_H_
#define ZQ_PANELS_INDEX_DIALOG_H_

#include <optional>
#include <string>
#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "records/panel_definition.h"

namespace zq {

class IndexDialog {
 public:
  static constexpr int kMenuScreen = 36;
  static constexpr int kIndexNumberScreen = 434;
  static constexpr int kConditionFieldsScreen = 218;
  static constexpr int kKeyFieldsScreen = 219;
  static constexpr int kNoFieldsScreen = 429;
  static constexpr int kAllIndexesUsedText = 210;

  struct Context {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
  };

  explicit IndexDialog(const Context& context) : c_(context) {}

  // Runs the dialog over `panel`, whose data file holds records when
  // `has_records`; true when an index changed.
  bool run(PanelDefinition& panel, bool has_records);

 private:
  void show_menu(const PanelDefinition& panel);
  // A line typed after screen `screen`, prefilled with `text`; nothing
  // when it was left unchanged or with Esc.
  std::optional<std::string> ask_line(int screen, const std::string& text);
  // The number of one of the panel's indexes; nothing otherwise.
  std::optional<int> ask_index(const PanelDefinition& panel);
  bool new_index(PanelDefinition& panel);
  bool change_keys(PanelDefinition& panel, bool has_records);
  bool change_conditions(PanelDefinition& panel, bool has_records);
  bool remove_index(PanelDefinition& panel);

  Context c_;
};

}  // namespace zq

#endif  // ZQ_PANELS_INDEX_DIALOG_H_
