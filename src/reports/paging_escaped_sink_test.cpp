// Escaped text written into a report run: plain report text at the
// paging's column, the run's own line end for a long text's line breaks,
// and the output table while the translation is on.

#include "reports/paging_escaped_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq {
namespace {

// Keeps what the run would write, line ends as "|"; anything but plain
// text shows as "?".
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
  void line_end() override { written += "|"; }
  void printer_margin(int) override {}
  void form_feed() override {}
  void screen_page_separator(bool) override {}
  void progress(uint32_t) override {}
  bool stop_requested() override { return false; }
  std::string written;
};

class NoSections final : public PageSections {
 public:
  void page_header() override {}
  void page_footer() override {}
  bool has_page_footer() const override { return false; }
};

class PagingEscapedSinkTest : public ::testing::Test {
 protected:
  PagingEscapedSinkTest() {
    for (int i = 0; i < 256; ++i) table_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    table_[0x82] = 'e';
  }

  RecordingSink sink_;
  NoSections sections_;
  PageLayout layout_;
  ReportPaging paging_{sink_, layout_, sections_};
  PagingEscapedSink::Table table_{};
};

TEST_F(PagingEscapedSinkTest, MarkupGoesToThePagingWithTheRunsLineEnds) {
  int line_ends = 0;
  PagingEscapedSink escaped(paging_, [&] {
    ++line_ends;
    paging_.line_end();
  });
  EscapedText text(escaped, 'u');
  // "a<b", a bold start, "c", a line break, "d".
  const std::vector<uint8_t> stream = {3, 'a', '<', 'b', 254, 5, 'B', 1, 0,
                                       0, 1,   1,   'c', 255, 1, 'd', 0};
  text.markup_long_text(stream);
  EXPECT_EQ(sink_.written, "a&lt;b<b>c<br />|d");
  EXPECT_EQ(line_ends, 1);
  EXPECT_EQ(paging_.column(), 1) << "the column counts from the line end";
}

TEST_F(PagingEscapedSinkTest, TheOutputTableAppliesWhileTranslationIsOn) {
  const std::vector<uint8_t> value = {'x', 0x82};
  {
    PagingEscapedSink escaped(paging_, [] {}, &table_);
    EscapedText text(escaped, 'u');
    text.quoted_string(value);  // not translated
    text.markup_string(value);  // translated for its own duration
    EXPECT_FALSE(escaped.translation_on());
  }
  EXPECT_EQ(sink_.written, "\"x\x82\"xe");
  sink_.written.clear();
  {
    // Option W: the output path translates everything, so not here too.
    PagingEscapedSink escaped(paging_, [] {}, &table_, /*whole_run=*/true);
    EscapedText(escaped, 'u').markup_string(value);
    EXPECT_TRUE(escaped.translation_on());
  }
  EXPECT_EQ(sink_.written, "x\x82");
}

}  // namespace
}  // namespace zq
