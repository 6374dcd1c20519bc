// The link dialog of the panel designer (F5 on a field, Shift+F8 on a
// link marker). A field without a link gets one first: the target panel
// from the panel list, the number of one of its indexes (screen 434) and
// the key fields of this panel whose values make the key (screen 220);
// property 7 is made with options 1 and the field becomes linked (a link
// marker stays one). Then the link is shown (screen 52 on a link marker,
// 58 on a linked field, its summary under it) and one digit a choice
// until 0:
//
//   1  the key fields typed again
//   2  on a link marker: the link removed; on a linked field the list
//      window on the calling panel on (placed through function 31) or off
//   4  on a linked field: the list window off
//   5  on a linked field: hidden on or off (entry byte 2, 0x40)
//   7  the order options: none -> 0x20 -> 0x60 -> none
//   3, 4, 5, 6 on a link marker: the link style (3: 0, 5: 1, 6: 3, 4: 2,
//      or 4 when it is 2 already)
//
// The list window's search text (3) and the list columns (6) of a linked
// field are not built yet: they say so.

#ifndef ZQ_PANELS_LINK_DIALOG_H_
#define ZQ_PANELS_LINK_DIALOG_H_

#include <optional>
#include <string>

#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "records/panel_definition.h"
#include "records/panel_store.h"

namespace zq {

class LinkDialog {
 public:
  static constexpr int kMarkerScreen = 52;
  static constexpr int kLinkedFieldScreen = 58;
  static constexpr int kIndexNumberScreen = 434;
  static constexpr int kKeyFieldsScreen = 220;
  static constexpr int kNotBuiltText = 307;
  // The panel list for choosing only.
  static constexpr int kPanelListGroup = 11;
  static constexpr int kPanelListFunction = 6;
  // The field designer's tools in the same group: where a list window
  // sits (arguments: column, row and width now, the panel's width and
  // height; the place packed, or 0) and the summary line of a link
  // (arguments: target panel, start field, index, key fields).
  static constexpr int kListPlaceFunction = 31;
  static constexpr int kLinkSummaryFunction = 32;

  struct Context {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    FunctionGroups& groups;
    PanelStore& panels;
  };

  explicit LinkDialog(const Context& context) : c_(context) {}

  // Runs the dialog over field `field` of `panel`; true when the link or
  // the field's options changed.
  bool run(PanelDefinition& panel, int field);

 private:
  bool make_link(PanelDefinition& panel, int field);
  // The dialog's screen with the link's summary line (function 32).
  void show(const FieldEntry& field, const LinkDefinition& link);
  // Digit 2 (and 4 to switch it off) on a linked field: the list window
  // on the calling panel, placed with function 31.
  bool toggle_list_window(PanelDefinition& panel, int field, LinkDefinition link);
  std::optional<std::string> ask_line(int screen, const std::string& text);
  bool retype_keys(PanelDefinition& panel, int field, LinkDefinition link);
  void not_built();

  Context c_;
};

}  // namespace zq

#endif  // ZQ_PANELS_LINK_DIALOG_H_
