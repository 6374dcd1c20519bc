// What the report screens need from the record panels, which sit beside
// the reports: the indexes of a panel and the record selection of the
// search. The program implements it over the panel store.

#ifndef ZQ_REPORTS_REPORT_HOST_H_
#define ZQ_REPORTS_REPORT_HOST_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zq {

class ReportHost {
 public:
  virtual ~ReportHost() = default;
  // The numbers of the indexes of panel `panel`.
  virtual std::vector<int> index_numbers(int panel) = 0;
  // Record selections travel between the reports and the record panels
  // in their stored form (records/record_selection.h); an empty one has
  // no conditions.
  //
  // The record panels' current selection for `panel` (empty: none).
  virtual std::vector<uint8_t> record_selection(int panel) = 0;
  // Lets the user define a selection for `panel` with the search of the
  // record panels, starting from `start`; it becomes the panel's current
  // one. Nothing when the user cancelled.
  virtual std::optional<std::vector<uint8_t>> define_record_selection(
      int panel, std::span<const uint8_t> start) = 0;
  // The panel a stored selection was made for; 0 when it has no
  // conditions. A damaged one is error 187.
  virtual int selection_panel(std::span<const uint8_t> selection) = 0;
  // The resident shell's print interface takes the output instead of a
  // file.
  virtual bool shell_print_interface() = 0;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_HOST_H_
