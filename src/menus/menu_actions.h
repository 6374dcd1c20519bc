// What the menus ask of the rest of the program: the seam through which
// the menu runner opens panels and runs reports without knowing how.

#ifndef ZQ_MENUS_MENU_ACTIONS_H_
#define ZQ_MENUS_MENU_ACTIONS_H_

#include <cstdint>
#include <vector>

namespace zq {

class MenuActions {
 public:
  enum class PanelOutcome {
    kWorked,       // the panel was worked in and left
    kNoSuchPanel,  // the database has no such panel
    kKeyNotFound,  // no record has the key; nothing was opened
  };

  virtual ~MenuActions() = default;
  // Record work on `panel` through `index` (0: its first) with the mode
  // bits of the entry, starting at the first record whose key begins with
  // `key` (upper-cased; empty: the first record).
  virtual PanelOutcome open_panel(int panel, int index, int mode_bits,
                                  const std::vector<uint8_t>& key) = 0;
  // Runs the report whose definition object is `definition`, with its
  // stored options.
  virtual void run_report(uint32_t definition) = 0;
  // The report list of the current panel.
  virtual void report_list() = 0;
  // A maintenance command of the utilities.
  virtual void maintenance() = 0;
};

}  // namespace zq

#endif  // ZQ_MENUS_MENU_ACTIONS_H_
