// The reports' view of the record panels: a panel's indexes from its
// definition, and the record selections of the search of the record
// panels (panels/record_search.h). The resident shell's print interface
// does not exist in this program, so there is never one.

#ifndef ZQ_RUNTIME_PANEL_REPORT_HOST_H_
#define ZQ_RUNTIME_PANEL_REPORT_HOST_H_

#include <vector>

#include "panels/record_search.h"
#include "records/panel_store.h"
#include "records/record_selection.h"
#include "reports/report_host.h"

namespace zq {

class PanelReportHost final : public ReportHost {
 public:
  PanelReportHost(PanelStore& panels, RecordSearch& search)
      : panels_(panels), search_(search) {}

  std::vector<int> index_numbers(int panel) override {
    std::vector<int> numbers;
    if (std::optional<PanelDefinition> d = panels_.definition(panel)) {
      for (const PanelIndex& index : d->indexes()) numbers.push_back(index.number);
    }
    return numbers;
  }
  std::vector<uint8_t> record_selection(int panel) override {
    const RecordSelection* s = search_.current(panel);
    return s == nullptr || s->empty() ? std::vector<uint8_t>() : s->encode();
  }
  std::optional<std::vector<uint8_t>> define_record_selection(
      int panel, std::span<const uint8_t> start) override {
    const RecordSelection from =
        start.empty()
            ? RecordSelection()
            : RecordSelection::decode_or_abort(start, "the report's record selection");
    std::optional<RecordSelection> s = search_.define(panel, from);
    if (!s) return std::nullopt;
    return s->empty() ? std::vector<uint8_t>() : s->encode();
  }
  int selection_panel(std::span<const uint8_t> selection) override {
    if (selection.empty()) return 0;
    return RecordSelection::decode_or_abort(selection, "the report's record selection")
        .panel();
  }
  bool shell_print_interface() override { return false; }

 private:
  PanelStore& panels_;
  RecordSearch& search_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_PANEL_REPORT_HOST_H_
