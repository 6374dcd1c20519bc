// The field options menu of the panel designer (Shift+F8 on a field): a
// menu whose message and number of choices follow the field (80 with 3
// for link markers and derived fields, 260 with 3 for automatically
// numbered ones, 76 with 10 for other numbers of 4 bytes and more, 332
// with 9 for 2-byte numbers, 78 with 8 for the rest), one digit a choice
// until 0:
//
//   2  the field's calculation (property 3: kind 3, the compiled code's
//      object, the source's object) written in the calculation editor;
//      emptied, the property goes
//   3  a constant initial value (property 3: kind 1, a counted text's
//      object; screen 440), asking 441 before it replaces a calculation
//   4  the calculation timing: 0 -> 1 -> 2 -> 3 -> 0 (entry byte 2, bits 0-1)
//   5  the check (property 4), chosen on screen 442: a range (kind 2,
//      the object of the low and the high value in the field's own
//      form; screens 443, 444, 446 for a bad value; 441 asked before it
//      replaces a condition) or a condition (kind 3, as a calculation)
//   6  the validation timing: 0 -> 4 -> 8 -> 0 (bits 2-3)
//   7  the field's description (property 6, screen 221); byte 2's 0x10
//      follows whether there is one
//   8  on a 2-byte number: its year window (property 13, 0..99)
//      other number fields: a posting target added (property 1: mode 0
//      add or 1 subtract, the link field, the target field in the
//      linked panel; screens 447, 448, 446 for a bad pair), with field
//      option 0x20 and panel flag 0x20
//   9  the last posting target removed
//
// On an automatically numbered field choice 2 is its counter (property
// 8), typed on screen 449 as a value of the field: what the field cannot
// hold (screen 446) leaves it as it was.

#ifndef ZQ_PANELS_FIELD_OPTIONS_MENU_H_
#define ZQ_PANELS_FIELD_OPTIONS_MENU_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/windows.h"
#include "panels/designer_lines.h"
#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/object_store.h"
#include "values/national_settings.h"

namespace zq {

class FieldOptionsMenu {
 public:
  static constexpr int kDescriptionScreen = 221;
  static constexpr int kYearWindowScreen = 432;
  static constexpr int kNotBuiltText = 307;
  static constexpr int kInitialValueScreen = 440;
  static constexpr int kReplaceCalculationScreen = 441;
  static constexpr int kCheckKindScreen = 442;
  static constexpr int kLowestValueScreen = 443;
  static constexpr int kHighestValueScreen = 444;
  static constexpr int kListColumnsScreen = 445;
  static constexpr int kNoValueScreen = 446;
  static constexpr int kPostingModeScreen = 447;
  static constexpr int kPostingFieldsScreen = 448;
  static constexpr int kCounterScreen = 449;

  // A calculation as the editor gives it back: its source and the code
  // compiled from it (both empty when the user emptied it).
  struct Written {
    std::vector<uint8_t> source;
    std::vector<uint8_t> code;
  };
  // The calculation editor over the fields of `panel`, opened on `source`
  // (empty: none yet); it shows a refused source again until it compiles.
  // Nothing when the user left it unsaved.
  using CalculationWriter =
      std::function<std::optional<Written>(int panel, std::span<const uint8_t> source)>;
  // Lets go of an object a replaced property named: the designer frees
  // only those no stored definition names.
  using Release = std::function<void(uint32_t pointer)>;

  struct Context {
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    // The structure file's objects: sources, codes, constants, ranges.
    ObjectStore* objects = nullptr;
    CalculationWriter write_calculation;
    Release release;
    // How typed range bounds are read.
    const NationalSettings* national = nullptr;
    // The other panels, for the targets of postings.
    PanelStore* panels = nullptr;
  };

  explicit FieldOptionsMenu(const Context& context) : c_(context) {}

  // Runs the menu over field `field` of `panel`; true when an option
  // changed. The field is found again by its number after each change.
  bool run(PanelDefinition& panel, int field);

  // The objects the calculations, constants and checks of `panel` name.
  static std::set<uint32_t> named_objects(const PanelDefinition& panel);

 private:
  // A digit below `choices`, 0 for a key that leaves, -1 for another key.
  int read_choice(int choices);
  // Property `tag` (3 or 4) as a calculation written in the editor.
  bool edit_calculation(PanelDefinition& panel, int field, uint8_t tag);
  bool edit_initial_value(PanelDefinition& panel, int field);
  bool edit_check(PanelDefinition& panel, int field);
  bool edit_range(PanelDefinition& panel, int field);
  bool add_posting(PanelDefinition& panel, int field);
  bool edit_list_columns(PanelDefinition& panel, int field);
  bool edit_counter(PanelDefinition& panel, int field);
  // Property `tag` as `kind` and the pointer of an object holding `data`.
  bool store_object_property(PanelDefinition& panel, int field, uint8_t tag,
                             uint8_t kind, std::span<const uint8_t> data);
  // The kind byte of property `tag`, 0 when there is none.
  static uint8_t property_kind(const PanelDefinition& panel, int field, uint8_t tag);
  // Replaces property `tag` by `data` (none: removes it), letting go of
  // the objects the old one named. False, and nothing changed, when the
  // definition has no room for it.
  bool replace_stored_property(PanelDefinition& panel, int field, uint8_t tag,
                               std::optional<std::vector<uint8_t>> data);
  bool edit_description(PanelDefinition& panel, int field);
  bool edit_year_window(PanelDefinition& panel, int field);
  DesignerPrompt prompt();
  void not_built();
  // Screen `screen` until a key.
  void notice(int screen);

  Context c_;
};

}  // namespace zq

#endif  // ZQ_PANELS_FIELD_OPTIONS_MENU_H_
