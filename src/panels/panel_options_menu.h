// The panel options menu of the panel designer (Alt+F8 in the design
// loop): screen 34 in the message window, with the state of the panel's
// flag options under it, and one digit per choice until 0:
//
//   1  the panel's window: its place and size asked through function 7
//      of group 3 (arguments: column, row, width, height now; the new
//      ones packed a byte each, or 0), refused with screen 224 when a
//      field would fall outside it, and with screen 64 once the panel
//      holds records
//   2  the colour dialog: "1".."3" picks a colour slot, then a letter
//      "A".."P" for its background and one for its foreground
//   3  storing on the last field (flag 0x01) on or off
//   4  the index key line (flag 0x08) on or off
//   5  the field order (screen 212): a field moved to another position
//      of the field table, and so of the record layout
//   6  the panel's second text (offset 29), through the caller
//   7  the stored and the recomputed record length (short text 261);
//      screen 64 once the panel holds records
//   8  typing into a viewed record: none -> 0x82 -> 0x80 -> none
//
// Every change goes through definition_options; the caller writes the
// definition back when run() says something changed.

#ifndef ZQ_PANELS_PANEL_OPTIONS_MENU_H_
#define ZQ_PANELS_PANEL_OPTIONS_MENU_H_

#include <functional>

#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "records/panel_definition.h"

namespace zq {

class PanelOptionsMenu {
 public:
  static constexpr int kMenuScreen = 34;
  static constexpr int kHasRecordsScreen = 64;
  static constexpr int kColourScreen = 106;
  static constexpr int kRecordLengthText = 261;
  static constexpr int kFlag01Text = 196;
  static constexpr int kFlag08Text = 197;
  static constexpr int kTypingNoneText = 310;  // 311: 0x82, 312: 0x80
  static constexpr int kWindowFunction = 7;
  static constexpr int kWindowGroup = 3;
  // A choice whose function this version does not have yet.
  static constexpr int kNotBuiltText = 307;

  static constexpr int kFieldOrderScreen = 212;

  struct Context {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    FunctionGroups& groups;
    // Choice 6: the panel's second text edited, offset 29 changed; true
    // when it changed. Without it the choice says it is not built.
    std::function<bool(PanelDefinition&)> edit_second_text = {};
    // Choice 5 reads its moves on the line editor.
    Dialogs* dialogs = nullptr;
  };

  explicit PanelOptionsMenu(const Context& context) : c_(context) {}

  // Runs the menu over `panel`, whose data file holds records when
  // `has_records`; true when an option changed.
  bool run(PanelDefinition& panel, bool has_records);
  // The colour dialog alone (all a fixed-database program may change);
  // true when a colour changed.
  bool colours(PanelDefinition& panel) { return colour_dialog(panel); }

 private:
  void show_menu(const PanelDefinition& panel);
  // A digit, or 255 for a key that is neither a digit nor a cancel.
  uint8_t read_choice();
  // A key and its upper-cased character; nothing for a command.
  char read_letter();
  bool colour_dialog(PanelDefinition& panel);
  void show_record_lengths(const PanelDefinition& panel);
  void refuse_with_records();
  // Choice 1; true when the window moved or changed its size.
  bool window_dialog(PanelDefinition& panel);
  // Choice 5: every field's position number at its place; each line
  // typed, "from to", moves a field, until an empty line.
  bool field_order_dialog(PanelDefinition& panel);

  Context c_;
};

}  // namespace zq

#endif  // ZQ_PANELS_PANEL_OPTIONS_MENU_H_
