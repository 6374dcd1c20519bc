// What a database's menus do in this program: panels opened at a key
// through record work; reports and the utilities answered plainly until
// the program runs them from menus.

#ifndef ZQ_RUNTIME_PROGRAM_MENU_ACTIONS_H_
#define ZQ_RUNTIME_PROGRAM_MENU_ACTIONS_H_

#include <functional>

#include "console/messages.h"
#include "menus/menu_actions.h"
#include "records/panel_store.h"

namespace zq {

class ProgramMenuActions final : public MenuActions {
 public:
  // A function this version does not have from a menu yet.
  static constexpr int kNotBuiltText = 307;

  using OpenAtKey =
      std::function<bool(int panel, int index, const std::vector<uint8_t>& key)>;

  ProgramMenuActions(PanelStore& panels, Messages& messages, OpenAtKey open_at_key)
      : panels_(panels), messages_(messages), open_at_key_(std::move(open_at_key)) {}

  PanelOutcome open_panel(int panel, int index, int mode_bits,
                          const std::vector<uint8_t>& key) override {
    (void)mode_bits;  // record work has no modes of a menu's own yet
    if (!panels_.exists(panel)) return PanelOutcome::kNoSuchPanel;
    return open_at_key_(panel, index, key) ? PanelOutcome::kWorked
                                           : PanelOutcome::kKeyNotFound;
  }
  void run_report(uint32_t) override { messages_.message_and_wait(kNotBuiltText); }
  void report_list() override { messages_.message_and_wait(kNotBuiltText); }
  void maintenance() override { messages_.message_and_wait(kNotBuiltText); }

 private:
  PanelStore& panels_;
  Messages& messages_;
  OpenAtKey open_at_key_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_PROGRAM_MENU_ACTIONS_H_
