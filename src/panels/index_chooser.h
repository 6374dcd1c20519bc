// Choosing one index of a panel (function 9 of group 8): a prompt screen
// in the message window above a list of the panel's indexes, one a row
// from row 8 with its key fields. Up, Down, PgUp, PgDn, Home and End move;
// Enter or Tab chooses; Esc, F1 and F7 choose none.

#ifndef ZQ_PANELS_INDEX_CHOOSER_H_
#define ZQ_PANELS_INDEX_CHOOSER_H_

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "records/panel_definition.h"

namespace zq {

class IndexChooser {
 public:
  static constexpr int kFirstRow = 8;
  static constexpr int kRows = 16;
  // "Index", then the index number; "keys", then the key field numbers.
  static constexpr int kIndexText = 37;
  static constexpr int kKeysText = 40;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
  };

  explicit IndexChooser(const Parts& parts) : p_(parts) {}

  // The number of the index chosen from `panel`'s indexes with screen
  // `prompt` shown; 0 when none (or the panel has none).
  int choose(const PanelDefinition& panel, int prompt);

 private:
  Parts p_;
};

}  // namespace zq

#endif  // ZQ_PANELS_INDEX_CHOOSER_H_
