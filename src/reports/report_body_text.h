// A report body written as plain text, for schemas and tests: the
// characters as they stand (code page 437), a newline for a line break,
// and braces for codes:
//
//   {report-header} {page-header} {group-header} {record}
//   {group-footer} {page-footer} {report-footer}
//                        the section markers (code types 3 to 9)
//   {F PICTURE [TOTAL]}  field F of the report's panel written through
//                        PICTURE; TOTAL is sum, avg, min, max or sd
//   {A.B.C PICTURE ...}  a field reached through the link fields A, B
//   {F}                  a field code without a picture
//   {rvN PICTURE [TOTAL]} report variable N (the path 0, N)
//   {date PICTURE} {time PICTURE} {page PICTURE} {count PICTURE}
//                        today's date, the time, the page number, the
//                        record count of the section's set (in the record
//                        section the number of the record written): a
//                        field code with no path and 1, 2, 3 or 4 in the
//                        total kind byte, as the editor inserts them
//   {count SET PICTURE}  the records of the group, page or report so far
//                        (the path 0, 0, and 1, 2 or 3)
//   {calc N SOURCE}      report variable N set by the calculation SOURCE,
//                        written as calc/source_text.h reads it ({F} is
//                        field F; braces inside pair up): the code type
//                        20, N, two bytes 0, then the source's stream
//   {b} {/b} {u} {/u}    bold and underline on and off, as the editor
//                        writes them: 66, the attribute bit, its number,
//                        the two state numbers (bold 0 1 / 1 0, underline
//                        2 3 / 3 2); an underline with the bold code's
//                        state numbers (66 2 1 0 1 / 66 2 1 1 0), which
//                        bodies written before kept, reads as {u} {/u}
//   {code D D ...}       any other code, by its data bytes
//   {{                   a "{"
//
// A field code's data: the type 2, the width its picture shows, the total
// kind (0 none, 1 sum, 2 average, 3 minimum, 4 maximum, 5 standard
// deviation), the length of the path, the path (1 and the field for a
// field of the report's panel), then the picture as a counted text.

#ifndef ZQ_REPORTS_REPORT_BODY_TEXT_H_
#define ZQ_REPORTS_REPORT_BODY_TEXT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/national_settings.h"

namespace zq {

struct ReportBody {
  std::vector<uint8_t> stream;  // the content stream, with its end byte
  std::string error;            // why the text is no body; empty when it is
};

ReportBody report_body_from_text(std::string_view text,
                                 const NationalSettings& national);
std::string report_body_to_text(std::span<const uint8_t> stream);

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_BODY_TEXT_H_
