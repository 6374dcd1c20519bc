// What the report screens need from the record panels, which sit beside
// the reports: the indexes of a panel and the record selection of the
// search. The program implements it over the panel store.

#ifndef ZQ_REPORTS_REPORT_HOST_H_
#define ZQ_REPORTS_REPORT_HOST_H_

#include <vector>

namespace zq {

class ReportHost {
 public:
  virtual ~ReportHost() = default;
  // The numbers of the indexes of panel `panel`.
  virtual std::vector<int> index_numbers(int panel) = 0;
  // A record selection is in force on the record panels.
  virtual bool has_record_selection() = 0;
  // Lets the user define a record selection with the search of the
  // record panels; true when one was defined.
  virtual bool define_record_selection() = 0;
  // The resident shell's print interface takes the output instead of a
  // file.
  virtual bool shell_print_interface() = 0;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_HOST_H_
