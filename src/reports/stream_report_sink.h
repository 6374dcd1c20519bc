// A report sink that writes plain text to one stream: the screen form for
// standard output (page separators as a line of hyphens) or the file form
// (form feeds). Attributes, raw printer bytes and the printer margin are
// left out. For `zqtool report` and the tests of the run.
//
// A run writes many short pieces, so the sink gathers them and hands the
// stream a few kilobytes at a time, and what is left when the run ends
// (finished) or the sink goes.

#ifndef ZQ_REPORTS_STREAM_REPORT_SINK_H_
#define ZQ_REPORTS_STREAM_REPORT_SINK_H_

#include <functional>
#include <ostream>
#include <string>

#include "reports/report_sink.h"

namespace zq {

class StreamReportSink final : public ReportSink {
 public:
  static constexpr int kScreenWidth = 80;

  // `as_file`: the file form, else the screen form. `stop` (may be empty)
  // is asked after every record.
  StreamReportSink(std::ostream& out, bool as_file, std::function<bool()> stop = {})
      : out_(out),
        as_file_(as_file),
        stop_(std::move(stop)),
        bits_(as_file ? kReportFile : kReportScreen) {}
  ~StreamReportSink() override { flush(); }
  StreamReportSink(const StreamReportSink&) = delete;
  StreamReportSink& operator=(const StreamReportSink&) = delete;

  int destinations() const override { return bits_; }
  void set_destinations(int bits) override { bits_ = bits; }
  void text(std::string_view bytes, ReportText) override;
  void attributes(bool, bool) override {}
  void raw_bytes(std::string_view bytes) override;
  void line_end() override;
  void printer_margin(int) override {}
  void form_feed() override;
  void screen_page_separator(bool gap_zero) override;
  void progress(uint32_t records) override { records_ = records; }
  bool stop_requested() override { return stop_ && stop_(); }
  void finished() override { flush(); }

  uint32_t records() const { return records_; }

 private:
  static constexpr size_t kHeldBytes = 16 * 1024;

  void put(std::string_view bytes);
  void flush();
  bool on() const { return (bits_ & (as_file_ ? kReportFile : kReportScreen)) != 0; }

  std::ostream& out_;
  bool as_file_;
  std::function<bool()> stop_;
  int bits_;
  uint32_t records_ = 0;
  std::string held_;
};

}  // namespace zq

#endif  // ZQ_REPORTS_STREAM_REPORT_SINK_H_
