// The status line of the report editor (function 5 of group 9): while a
// report text is edited, row 0 shows before each key the section the
// cursor stands in and its column, since the codes that start sections
// and move the column are easy to lose among the text. The clock and the
// lock keys keep their places at the right (console/status_line.h).
//
//   columns   content
//   0..21     in a report body, the section's name (short text 160 +
//             section)
//   22..27    the cursor's column, counted from 1, right-aligned

#ifndef ZQ_EDITOR_REPORT_STATUS_LINE_H_
#define ZQ_EDITOR_REPORT_STATUS_LINE_H_

#include "console/screen.h"
#include "editor/code_display.h"

namespace zq {

inline constexpr int kFirstSectionNameText = 160;
inline constexpr int kReportStatusColumnAt = 22;
inline constexpr int kReportStatusColumnWidth = 6;
// The columns left of the lock-key indicators.
inline constexpr int kReportStatusWidth = 47;

// Draws the line (`section` 0: a text without sections); the write
// position is left where it was.
void draw_report_status(Screen& screen, const ShortTexts& texts, int section,
                        int column);

}  // namespace zq

#endif  // ZQ_EDITOR_REPORT_STATUS_LINE_H_
