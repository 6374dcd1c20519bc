// The reports' view of the record panels: a panel's indexes from its
// definition. The search that makes a record selection, and the resident
// shell's print interface, do not exist in this program, so there is
// never a selection to keep and never a print interface.

#ifndef ZQ_RUNTIME_PANEL_REPORT_HOST_H_
#define ZQ_RUNTIME_PANEL_REPORT_HOST_H_

#include <vector>

#include "records/panel_store.h"
#include "reports/report_host.h"

namespace zq {

class PanelReportHost final : public ReportHost {
 public:
  explicit PanelReportHost(PanelStore& panels) : panels_(panels) {}

  std::vector<int> index_numbers(int panel) override {
    std::vector<int> numbers;
    if (std::optional<PanelDefinition> d = panels_.definition(panel)) {
      for (const PanelIndex& index : d->indexes()) numbers.push_back(index.number);
    }
    return numbers;
  }
  bool has_record_selection() override { return false; }
  bool define_record_selection() override { return false; }
  bool shell_print_interface() override { return false; }

 private:
  PanelStore& panels_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_PANEL_REPORT_HOST_H_
