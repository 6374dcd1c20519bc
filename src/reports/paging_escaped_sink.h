// The escaped forms of text values (escaped_text.h) written through a
// report run's paging: characters at the current column, line breaks of
// long texts as the run's own line ends.

#ifndef ZQ_REPORTS_PAGING_ESCAPED_SINK_H_
#define ZQ_REPORTS_PAGING_ESCAPED_SINK_H_

#include <functional>
#include <string_view>

#include "reports/escaped_text.h"
#include "reports/report_paging.h"

namespace zq {

class PagingEscapedSink final : public EscapedSink {
 public:
  PagingEscapedSink(ReportPaging& paging, std::function<void()> end_line)
      : paging_(paging), end_line_(std::move(end_line)) {}
  void emit(uint8_t c) override {
    const char ch = static_cast<char>(c);
    paging_.text(std::string_view(&ch, 1));
  }
  void end_line() override { end_line_(); }
  // The output table is the destinations' business: the flag is kept for
  // the writers that save and restore it.
  bool translation_on() const override { return translation_; }
  void set_translation_on(bool on) override { translation_ = on; }

 private:
  ReportPaging& paging_;
  std::function<void()> end_line_;
  bool translation_ = false;
};

}  // namespace zq

#endif  // ZQ_REPORTS_PAGING_ESCAPED_SINK_H_
