/*
 * Gathers the text of one destination in a buffer and writes it to the stream in larger blocks;
 * the output methods all go through put, which keeps their order.
 */
#include "reports/stream_report_sink.h"

#include <string>

namespace zq {

void StreamReportSink::put(std::string_view bytes) {
  held_.append(bytes);
  // The limit is tested after appending, so a large piece is never split.
  if (held_.size() >= kHeldBytes) flush();
}

void StreamReportSink::flush() {
  if (held_.empty()) return;
  out_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
  held_.clear();
}

void StreamReportSink::text(std::string_view bytes, ReportText) {
  if (on()) put(bytes);
}

void StreamReportSink::raw_bytes(std::string_view bytes) {
  if (as_file_ && on()) put(bytes);
}

void StreamReportSink::line_end() {
  if (on()) put(as_file_ ? "\r\n" : "\n");
}

void StreamReportSink::form_feed() {
  if (as_file_ && on()) put("\f");
}

void StreamReportSink::screen_page_separator(bool) {
  if (!as_file_ && on()) put(std::string(kScreenWidth, '-') + '\n');
}

}  // namespace zq
