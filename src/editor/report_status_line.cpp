/*
 * Redraws the left part of row 0 with the section name and cursor column, then restores the write
 * position.
 */
#include "editor/report_status_line.h"

#include <algorithm>
#include <string>

namespace zq {

void draw_report_status(Screen& screen, const ShortTexts& texts, int section,
                        int column) {
  const int saved = screen.write_offset();
  screen.clear_window(0, 0, kReportStatusWidth - 1, 0, screen.attributes().normal);
  std::string name = section != 0 ? texts(kFirstSectionNameText + section) : "";
  // Cut to 21 characters, so a blank stays before the column number.
  name.resize(std::min<size_t>(name.size(), kReportStatusColumnAt - 1));
  screen.set_position(0, 0);
  screen.put_text(name);
  const std::string number = std::to_string(column);
  // Column 137 starts at 22 + 6 - 3 = 25.
  screen.set_position(0, kReportStatusColumnAt + kReportStatusColumnWidth -
                             static_cast<int>(number.size()));
  screen.put_text(number);
  screen.set_write_offset(saved);
}

}  // namespace zq
