// The field options menu of the panel designer (Shift+F8 on a field): a
// menu whose message and number of choices follow the field (80 with 3
// for link markers and derived fields, 260 with 3 for automatically
// numbered ones, 76 with 10 for other numbers of 4 bytes and more, 332
// with 9 for 2-byte numbers, 78 with 8 for the rest), one digit a choice
// until 0:
//
//   4  the calculation timing: 0 -> 1 -> 2 -> 3 -> 0 (entry byte 2, bits 0-1)
//   6  the validation timing: 0 -> 4 -> 8 -> 0 (bits 2-3)
//   7  the field's description (property 6, screen 221); byte 2's 0x10
//      follows whether there is one
//   8  on a 2-byte number: its year window (property 13, 0..99)
//   9  the last posting target removed
//
// The list columns (1), the calculation or counter (2), the initial value
// (3), the checks (5) and adding a posting target (8 on other fields) are
// not built yet: they say so.

#ifndef ZQ_PANELS_FIELD_OPTIONS_MENU_H_
#define ZQ_PANELS_FIELD_OPTIONS_MENU_H_

#include <cstdint>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/windows.h"
#include "panels/designer_lines.h"
#include "records/panel_definition.h"

namespace zq {

class FieldOptionsMenu {
 public:
  static constexpr int kDescriptionScreen = 221;
  static constexpr int kYearWindowScreen = 432;
  static constexpr int kNotBuiltText = 307;

  struct Context {
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
  };

  explicit FieldOptionsMenu(const Context& context) : c_(context) {}

  // Runs the menu over field `field` of `panel`; true when an option
  // changed. The field is found again by its number after each change.
  bool run(PanelDefinition& panel, int field);

 private:
  // A digit below `choices`, 0 for a key that leaves, -1 for another key.
  int read_choice(int choices);
  bool edit_description(PanelDefinition& panel, int field);
  bool edit_year_window(PanelDefinition& panel, int field);
  DesignerPrompt prompt();
  void not_built();

  Context c_;
};

}  // namespace zq

#endif  // ZQ_PANELS_FIELD_OPTIONS_MENU_H_
