// Escaped text written into a report run: plain report text for every
// character, the run's own line end for a long text's line breaks.

#include "reports/report_escaped_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq {
namespace {

// Keeps what the run would write, line ends as "|".
class RecordingSink final : public ReportSink {
 public:
  int destinations() const override { return kReportScreen; }
  void set_destinations(int) override {}
  void text(std::string_view bytes, ReportText kind) override {
    written.append(bytes);
    if (kind != ReportText::kPlain) written += "?";
  }
  void attributes(bool, bool) override { written += "?"; }
  void raw_bytes(std::string_view) override { written += "?"; }
  void line_end() override { written += "?"; }
  void printer_margin(int) override {}
  void form_feed() override {}
  void screen_page_separator(bool) override {}
  void progress(uint32_t) override {}
  bool stop_requested() override { return false; }
  std::string written;
};

TEST(ReportEscapedSink, MarkupGoesToTheRunAsPlainTextWithItsLineEnds) {
  RecordingSink sink;
  int line_ends = 0;
  ReportEscapedSink escaped(sink, [&] {
    ++line_ends;
    sink.written += "|";
  });
  EscapedText text(escaped, 'u');
  // "a<b", a bold start, "c", a line break, "d".
  const std::vector<uint8_t> stream = {3, 'a', '<', 'b', 254, 5, 'B', 1, 0,
                                       0, 1,   1,   'c', 255, 1, 'd', 0};
  text.markup_long_text(stream);
  EXPECT_EQ(sink.written, "a&lt;b<b>c<br />|d");
  EXPECT_EQ(line_ends, 1);
}

TEST(ReportEscapedSink, TheOutputTableAppliesWhileTranslationIsOn) {
  RecordingSink sink;
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  table[0x82] = 'e';
  ReportEscapedSink escaped(
      sink, [] {}, &table);
  EscapedText text(escaped, 'u');
  const std::vector<uint8_t> value = {'x', 0x82};
  text.quoted_string(value);  // not translated
  text.markup_string(value);  // translated for its own duration
  EXPECT_EQ(sink.written, "\"x\x82\"xe");
  EXPECT_FALSE(escaped.translation_on());
}

}  // namespace
}  // namespace zq
