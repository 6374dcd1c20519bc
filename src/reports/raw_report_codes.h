// The byte codes of a raw report file (the report's raw-file flag, and
// kinds 3 and 4 always). Such a file is read by other programs, which
// take these codes instead of plain characters:
//
//   written                  meaning
//   225 c 225                a character c below 32 or above 126
//   157 / 156                bold starts / ends
//   149 / 148                underline starts / ends
//   142 col ... 143          a value placed at column col (0-based)
//   206 m m 206 192 L 255    the start of a file whose printer output goes
//     L 255 192              through the resident shell's print interface:
//                            m twice the top margin when the page gap is 0
//                            (else 0), L the left margin
//
// Verbatim text (included files, values written as they stand), line
// ends, form feeds and raw printer bytes are written unchanged.

#ifndef ZQ_REPORTS_RAW_REPORT_CODES_H_
#define ZQ_REPORTS_RAW_REPORT_CODES_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "reports/report_sink.h"

namespace zq {

inline constexpr uint8_t kRawCharacterMark = 225;
inline constexpr uint8_t kRawBoldOn = 157;
inline constexpr uint8_t kRawBoldOff = 156;
inline constexpr uint8_t kRawUnderlineOn = 149;
inline constexpr uint8_t kRawUnderlineOff = 148;
inline constexpr uint8_t kRawPlaceStart = 142;
inline constexpr uint8_t kRawPlaceEnd = 143;
inline constexpr size_t kShellPrintHeaderBytes = 10;

// Appends `text` to `out` as a raw file receives it; `column` is the
// file's column before the text (placed values name it, up to 255).
void append_raw_text(std::string& out, std::string_view text, ReportText kind,
                     int column);

// Appends the codes for a change of attributes from (bold, underline) to
// (new_bold, new_underline): only what changed, bold first.
void append_raw_attributes(std::string& out, bool bold, bool underline, bool new_bold,
                           bool new_underline);

// The first bytes of a raw file printed through the shell's interface.
std::array<uint8_t, kShellPrintHeaderBytes> shell_print_header(int top_margin,
                                                               int page_gap,
                                                               int left_margin);

}  // namespace zq

#endif  // ZQ_REPORTS_RAW_REPORT_CODES_H_
