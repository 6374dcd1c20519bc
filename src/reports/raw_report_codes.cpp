/*
 * Appends the byte codes of a raw report file to a string the caller owns. Nothing is remembered
 * between calls, so the caller must track the column and the attributes in force and pass them in.
 * Text goes out by kind: verbatim text is copied, while plain and positioned text share the helper
 * that wraps unprintable characters.
 */
#include "reports/raw_report_codes.h"

#include <algorithm>

namespace zq {
namespace {

constexpr uint8_t kFirstPlain = 32;
constexpr uint8_t kLastPlain = 126;

// The mark 225 is itself above 126, so a 225 in the text is wrapped too and comes out as 225 225
// 225.
void append_marked(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < kFirstPlain || c > kLastPlain) {
      out.push_back(static_cast<char>(kRawCharacterMark));
      out.push_back(ch);
      out.push_back(static_cast<char>(kRawCharacterMark));
    } else {
      out.push_back(ch);
    }
  }
}

// Clamps instead of truncating: column 300 becomes 255, where a bare cast would wrap to 44.
uint8_t low_byte(int n) { return static_cast<uint8_t>(std::clamp(n, 0, 255)); }

}  // namespace

void append_raw_text(std::string& out, std::string_view text, ReportText kind,
                     int column) {
  switch (kind) {
    case ReportText::kVerbatim:
      out.append(text);
      return;
    case ReportText::kPositioned:
      out.push_back(static_cast<char>(kRawPlaceStart));
      out.push_back(static_cast<char>(low_byte(column)));
      append_marked(out, text);
      out.push_back(static_cast<char>(kRawPlaceEnd));
      return;
    case ReportText::kPlain:
      append_marked(out, text);
      return;
  }
}

void append_raw_attributes(std::string& out, bool bold, bool underline, bool new_bold,
                           bool new_underline) {
  if (bold != new_bold)
    out.push_back(static_cast<char>(new_bold ? kRawBoldOn : kRawBoldOff));
  if (underline != new_underline)
    out.push_back(
        static_cast<char>(new_underline ? kRawUnderlineOn : kRawUnderlineOff));
}

std::array<uint8_t, kShellPrintHeaderBytes> shell_print_header(int top_margin,
                                                               int page_gap,
                                                               int left_margin) {
  // The doubling comes before the clamp, so top margins from 128 up give 255.
  const uint8_t m = page_gap == 0 ? low_byte(2 * top_margin) : 0;
  const uint8_t l = low_byte(left_margin);
  return {206, m, m, 206, 192, l, 255, l, 255, 192};
}

}  // namespace zq
