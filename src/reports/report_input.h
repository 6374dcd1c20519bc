// Run-time input of a report (code 21): a prompt shown and a value typed
// while the report runs.

#ifndef ZQ_REPORTS_REPORT_INPUT_H_
#define ZQ_REPORTS_REPORT_INPUT_H_

#include <optional>
#include <string>
#include <string_view>

namespace zq {

class ReportInput {
 public:
  virtual ~ReportInput() = default;
  // The value typed after `prompt` (code page 437); nothing when no one
  // can answer or the user gave up, which ends the run.
  virtual std::optional<std::string> ask(std::string_view prompt) = 0;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_INPUT_H_
