/*
 * Passes escaped text to the report's destinations byte by byte, through the output table while
 * translation is on.
 */
#include "reports/report_escaped_sink.h"

namespace zq {

void ReportEscapedSink::emit(uint8_t c) {
  const char out = static_cast<char>(on_ && table_ != nullptr ? (*table_)[c] : c);
  sink_.text(std::string_view(&out, 1), ReportText::kPlain);
}

}  // namespace zq
