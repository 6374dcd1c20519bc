// What a database's menus do in this program: panels opened at a key
// through record work, reports run and the report list shown through the
// program's report functions, and the maintenance commands through the
// utilities menu.

#ifndef ZQ_RUNTIME_PROGRAM_MENU_ACTIONS_H_
#define ZQ_RUNTIME_PROGRAM_MENU_ACTIONS_H_

#include <functional>

#include "console/messages.h"
#include "menus/menu_actions.h"
#include "records/panel_store.h"
#include "reports/report_store.h"
#include "storage/object_store.h"

namespace zq {

class ProgramMenuActions final : public MenuActions {
 public:
  // The report an entry names no longer exists.
  static constexpr int kNoSuchReportText = 213;

  using OpenAtKey =
      std::function<bool(int panel, int index, const std::vector<uint8_t>& key)>;
  // Runs report n with its stored options.
  using RunReport = std::function<void(int report)>;
  using ShowReportList = std::function<void()>;
  // The utilities menu of the open database.
  using Maintenance = std::function<void()>;

  ProgramMenuActions(PanelStore& panels, Messages& messages, ObjectStore& structure,
                     OpenAtKey open_at_key, RunReport run_report,
                     ShowReportList report_list, Maintenance maintenance)
      : panels_(panels),
        messages_(messages),
        structure_(structure),
        open_at_key_(std::move(open_at_key)),
        run_report_(std::move(run_report)),
        report_list_(std::move(report_list)),
        maintenance_(std::move(maintenance)) {}

  PanelOutcome open_panel(int panel, int index, int mode_bits,
                          const std::vector<uint8_t>& key) override {
    (void)mode_bits;  // record work has no modes of a menu's own yet
    if (!panels_.exists(panel)) return PanelOutcome::kNoSuchPanel;
    return open_at_key_(panel, index, key) ? PanelOutcome::kWorked
                                           : PanelOutcome::kKeyNotFound;
  }
  void run_report(uint32_t definition) override {
    const int number = ReportStore(structure_).number_of(definition);
    if (number == 0) {
      messages_.message_and_wait(kNoSuchReportText);
      return;
    }
    run_report_(number);
  }
  void report_list() override { report_list_(); }
  void maintenance() override { maintenance_(); }

 private:
  PanelStore& panels_;
  Messages& messages_;
  ObjectStore& structure_;
  OpenAtKey open_at_key_;
  RunReport run_report_;
  ShowReportList report_list_;
  Maintenance maintenance_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_PROGRAM_MENU_ACTIONS_H_
