// The designers' small tools, reached by number through the function
// groups so that every dialog that needs one shows the same thing:
//
//   link summary    one line: short text 48 and the target panel, short
//                   text 35 and the start field, short text 37 and the
//                   index, short text 40 and the key field numbers
//   list window     where a linked field's list window sits on its
//                   panel: column, row and width typed on one line
//                   (screen 450), inside the panel's window
//   panel window    the panel's window: column, row, width and height
//                   typed on one line (screen 451), on the screen
//
// The typed places are checked here; whether the fields still fit is for
// the caller, which holds the definition.

#ifndef ZQ_PANELS_FIELD_DESIGNER_TOOLS_H_
#define ZQ_PANELS_FIELD_DESIGNER_TOOLS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "records/panel_definition.h"

namespace zq {

struct ListWindowPlace {
  int col = 0, row = 0, width = 0;
  bool operator==(const ListWindowPlace&) const = default;
};

struct PanelWindowPlace {
  int col = 0, row = 0, width = 0, height = 0;
  bool operator==(const PanelWindowPlace&) const = default;
};

// Packed into one number for the group calls: a byte each, column
// lowest; 0 for nothing chosen (no window starts at column 0 with width
// 0).
int32_t pack_place(const ListWindowPlace& place);
std::optional<ListWindowPlace> unpack_list_place(int32_t packed);
int32_t pack_place(const PanelWindowPlace& place);
std::optional<PanelWindowPlace> unpack_panel_place(int32_t packed);

// The arguments of the link summary function: target panel, start field,
// index, then the key fields.
std::vector<int32_t> link_summary_args(const LinkDefinition& link);

// A typed "column row width" inside a panel window of `panel_width` by
// `panel_height` (positions from 0 inside the window); nothing when it is
// not three numbers or the window would leave the panel's.
std::optional<ListWindowPlace> parse_list_place(const std::string& typed,
                                                int panel_width, int panel_height);
// A typed "column row width height" of a window whose frame stays on the
// 80 by 25 screen; nothing otherwise.
std::optional<PanelWindowPlace> parse_panel_place(const std::string& typed);

class FieldDesignerTools {
 public:
  static constexpr int kListPlaceScreen = 450;
  static constexpr int kPanelPlaceScreen = 451;
  static constexpr int kPanelText = 48;
  static constexpr int kStartFieldText = 35;
  static constexpr int kIndexText = 37;
  static constexpr int kKeyFieldsText = 40;

  struct Context {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
  };

  explicit FieldDesignerTools(const Context& context) : c_(context) {}

  // The summary at the screen's current position.
  void show_link_summary(int target_panel, int start_field, int index,
                         std::span<const int32_t> key_fields);
  // Asked until the answer is a place or the user gives up (Esc or an
  // unchanged line).
  std::optional<ListWindowPlace> place_list_window(const ListWindowPlace& now,
                                                   int panel_width, int panel_height);
  std::optional<PanelWindowPlace> place_panel_window(const PanelWindowPlace& now);

 private:
  Context c_;
};

}  // namespace zq

#endif  // ZQ_PANELS_FIELD_DESIGNER_TOOLS_H_
