// The byte codes of a raw report file, byte for byte from the file's
// table.

#include "reports/raw_report_codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace zq {
namespace {

// Converts to unsigned bytes, so that expected values such as 225 compare equal even where char is
// signed.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(RawReportCodes, TextKinds) {
  struct Case {
    std::string text;
    ReportText kind;
    int column;
    std::vector<uint8_t> want;
  };
  // A string with a zero byte needs its explicit length, because construction from the bare
  // literal would stop at the zero. The positioned case at column 300 checks the clamp to 255, and
  // the one holding 0x81 checks that marks are nested inside the place codes.
  const Case cases[] = {
      {"Ab ~", ReportText::kPlain, 0, {'A', 'b', ' ', '~'}},
      // Below 32 and above 126, each on its own between two 225s.
      {std::string("a\x1f\x7f\x80\xe1z"),
       ReportText::kPlain,
       0,
       {'a', 225, 31, 225, 225, 127, 225, 225, 128, 225, 225, 225, 225, 'z'}},
      {std::string("\x00\x0d\x0a", 3),
       ReportText::kPlain,
       0,
       {225, 0, 225, 225, 13, 225, 225, 10, 225}},
      {std::string("x\x01\xff", 3), ReportText::kVerbatim, 0, {'x', 1, 255}},
      {"12", ReportText::kPositioned, 17, {142, 17, '1', '2', 143}},
      {std::string("\x81", 1),
       ReportText::kPositioned,
       0,
       {142, 0, 225, 0x81, 225, 143}},
      {"w", ReportText::kPositioned, 300, {142, 255, 'w', 143}},
      {"", ReportText::kPlain, 0, {}},
  };
  for (const Case& c : cases) {
    // The leading '<' checks that the function appends: a version that cleared or replaced the
    // string would lose it.
    std::string out = "<";
    append_raw_text(out, c.text, c.kind, c.column);
    std::vector<uint8_t> want{'<'};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(bytes(out), want) << c.text;
  }
}

TEST(RawReportCodes, AttributeChangesWriteOnlyWhatChanged) {
  struct Case {
    bool bold, underline, new_bold, new_underline;
    std::vector<uint8_t> want;
  };
  // The rows that change both attributes fix the order, bold before underline, even when one goes
  // off as the other comes on: 156 then 149. The last row has both on before and after and expects
  // no bytes.
  const Case cases[] = {
      {false, false, true, false, {157}},     {true, false, false, false, {156}},
      {false, false, false, true, {149}},     {false, true, false, false, {148}},
      {false, false, true, true, {157, 149}}, {true, true, false, false, {156, 148}},
      {true, false, false, true, {156, 149}}, {true, true, true, true, {}},
  };
  for (const Case& c : cases) {
    std::string out;
    append_raw_attributes(out, c.bold, c.underline, c.new_bold, c.new_underline);
    EXPECT_EQ(bytes(out), c.want)
        << c.bold << c.underline << c.new_bold << c.new_underline;
  }
}

TEST(RawReportCodes, ShellPrintHeader) {
  // Gap 0: m is twice the top margin; otherwise 0. L the left margin.
  EXPECT_EQ(shell_print_header(3, 0, 5),
            (std::array<uint8_t, 10>{206, 6, 6, 206, 192, 5, 255, 5, 255, 192}));
  // The top margin is still 3 here, so the two zeros come from the page gap alone.
  EXPECT_EQ(shell_print_header(3, 2, 0),
            (std::array<uint8_t, 10>{206, 0, 0, 206, 192, 0, 255, 0, 255, 192}));
}

}  // namespace
}  // namespace zq
