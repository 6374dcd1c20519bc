// The escaped forms of text values (escaped_text.h) written through a
// report run's paging: characters at the current column, line breaks of
// long texts as the run's own line ends.
//
// While the output translation is on the characters pass through the
// output character table, when there is one. The markup writers turn it
// on for their own duration; the start-up option W turns it on for the
// whole run, and then the program's output path translates already, so
// the sink leaves the characters as they are.

#ifndef ZQ_REPORTS_PAGING_ESCAPED_SINK_H_
#define ZQ_REPORTS_PAGING_ESCAPED_SINK_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "reports/escaped_text.h"
#include "reports/report_paging.h"

namespace zq {

class PagingEscapedSink final : public EscapedSink {
 public:
  using Table = std::array<uint8_t, 256>;

  // `table` is the output character table, nullptr for none;
  // `whole_run` tells that option W translates all the output.
  PagingEscapedSink(ReportPaging& paging, std::function<void()> end_line,
                    const Table* table = nullptr, bool whole_run = false)
      : paging_(paging),
        end_line_(std::move(end_line)),
        table_(table),
        whole_run_(whole_run),
        on_(whole_run) {}

  void emit(uint8_t c) override {
    const bool translate = on_ && !whole_run_ && table_ != nullptr;
    const char ch = static_cast<char>(translate ? (*table_)[c] : c);
    paging_.text(std::string_view(&ch, 1));
  }
  void end_line() override { end_line_(); }
  bool translation_on() const override { return on_; }
  void set_translation_on(bool on) override { on_ = on; }

 private:
  ReportPaging& paging_;
  std::function<void()> end_line_;
  const Table* table_;
  bool whole_run_;
  bool on_;
};

}  // namespace zq

#endif  // ZQ_REPORTS_PAGING_ESCAPED_SINK_H_
