#include "reports/stream_report_sink.h"

#include <string>

namespace zq {

void StreamReportSink::text(std::string_view bytes, ReportText) {
  if (on()) out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void StreamReportSink::raw_bytes(std::string_view bytes) {
  if (as_file_ && on())
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void StreamReportSink::line_end() {
  if (on()) out_ << (as_file_ ? "\r\n" : "\n");
}

void StreamReportSink::form_feed() {
  if (as_file_ && on()) out_ << '\f';
}

void StreamReportSink::screen_page_separator(bool) {
  if (!as_file_ && on()) out_ << std::string(kScreenWidth, '-') << '\n';
}

}  // namespace zq
