// The panel designer (functions 3 and 4 of group 4): the user draws the
// panel's screen text in the screen-text editor, and every field marker
// in the text is a field of the panel.
//
//   function 3: the designer, when the panel is not laid out yet (a new
//               panel, entered from the panel list)
//   function 4: the designer on request (the F8 keys on the record
//               screen), with the scan code of the key
//
// A design session holds the structure lock from start to end (another
// station asking for it meanwhile is told the structure is in use), and
// works on a copy of the definition:
//   loop: the editor over the panel's window in designer mode (the text
//         may not grow past the window); the field table follows the text
//         (a field off the window or over another sends the user back to
//         the text with screen 224); Alt+F8 opens the panel options,
//         Shift+F3 changes the picture of the current field
//   leave: the laid-out test; the copy is committed through the data-file
//         conversion (records converted to a changed layout, indexes
//         built, with the progress line); texts this session replaced are
//         freed once the new definition is stored.
//
// A fixed-database program lets only the colours change, through Alt+F8.

#ifndef ZQ_PANELS_PANEL_DESIGNER_H_
#define ZQ_PANELS_PANEL_DESIGNER_H_

#include <cstdint>
#include <set>
#include <vector>

#include "console/access_checks.h"
#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "panels/field_options_menu.h"
#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

class PanelDesigner {
 public:
  static constexpr int kGroup = 4;
  static constexpr int kWhenNotLaidOutFunction = 3;
  static constexpr int kOnRequestFunction = 4;
  // Shown when the designer is left with a panel that is still not laid
  // out.
  static constexpr int kNotLaidOutScreen = 429;
  static constexpr int kPictureScreen = 430;
  static constexpr int kSecondTextScreen = 431;
  static constexpr uint8_t kScanAltF8 = 111;
  static constexpr uint8_t kScanShiftF8 = 91;
  static constexpr uint8_t kScanCtrlF8 = 101;

  struct Parts {
    Storage& storage;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    ScreenText& text;
    PanelStore& panels;
    FunctionGroups& groups;
    const Collation& collation;
    const NationalSettings& national;
    AccessChecks& access;
    // The database was opened read-only.
    const bool& read_only;
    // A fixed-database program: only the colours may change.
    const bool& fixed_database;
    // The calculation editor of the field options; empty: not offered.
    FieldOptionsMenu::CalculationWriter write_calculation = {};
  };

  explicit PanelDesigner(const Parts& parts) : p_(parts) {}

  // Function 3: the designer over `panel` unless it is laid out.
  void design_unless_laid_out(int panel);
  // Function 4: the designer over `panel`, opened by the key `scan`;
  // Shift+F8 opens the field options of `field` (the record screen's
  // current field) alone, Ctrl+F8 the index definitions alone.
  void design(int panel, uint8_t scan, int field = 0);
  // The definition being designed, while a design session runs (the
  // field information page shows it, not the stored one).
  const PanelDefinition* in_design() const { return in_design_; }

 private:
  void colours_only(int panel, uint8_t scan);
  // The design loop: the editor, the field table made to follow the
  // text, and the requests of the keys that ended the editor, until the
  // editor is simply left.
  void design_loop(PanelDefinition& design, bool has_records);
  void change_picture_of(PanelDefinition& design, int field, bool has_records);
  // The laid-out test and the commit; false when nothing changed.
  bool leave(const PanelDefinition& before, PanelDefinition& design);
  bool has_records(const PanelDefinition& panel);
  void free_text(uint32_t pointer);
  // Shift+F8: the field options, or on a link marker the link dialog.
  void field_options(PanelDefinition& design, int field);
  // F5: the link dialog.
  void link_dialog(PanelDefinition& design, int field);
  // Choice 6 of the panel options: the second text (a counted line at
  // offset 29); `stored` is the one the stored definition names, freed
  // only after the commit.
  bool edit_second_text(PanelDefinition& design, uint32_t stored);

  Parts p_;
  uint32_t first_second_text_ = 0;
  // The objects of calculations and checks that the stored definition
  // names: a replaced one is freed only once the design is stored.
  std::set<uint32_t> stored_objects_;
  const PanelDefinition* in_design_ = nullptr;
};

}  // namespace zq

#endif  // ZQ_PANELS_PANEL_DESIGNER_H_
