// Escaped text (format letters Q and W) written into a report run: every
// character goes to the run's destinations as plain report text, and a
// long text's line break ends the report line through the run, which
// counts lines and pages.
//
// While the output translation is on (set by the markup writers for their
// own duration, or for the whole run by the start-up option W) the
// characters pass through the program's output character table first,
// when there is one.

#ifndef ZQ_REPORTS_REPORT_ESCAPED_SINK_H_
#define ZQ_REPORTS_REPORT_ESCAPED_SINK_H_

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "reports/escaped_text.h"
#include "reports/report_sink.h"

namespace zq {

class ReportEscapedSink final : public EscapedSink {
 public:
  using LineEnd = std::function<void()>;

  // `line_end` is the run's own line end. `table` is the output character
  // table, nullptr for none.
  ReportEscapedSink(ReportSink& sink, LineEnd line_end,
                    const std::array<uint8_t, 256>* table = nullptr,
                    bool translation_on = false)
      : sink_(sink),
        line_end_(std::move(line_end)),
        table_(table),
        on_(translation_on) {}

  void emit(uint8_t c) override;
  void end_line() override { line_end_(); }
  bool translation_on() const override { return on_; }
  void set_translation_on(bool on) override { on_ = on; }

 private:
  ReportSink& sink_;
  LineEnd line_end_;
  const std::array<uint8_t, 256>* table_;
  bool on_;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_ESCAPED_SINK_H_
