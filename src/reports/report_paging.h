// Lines and pages of a report run: the current line (from 1), column and
// page number, the line end that fills pages and the page break that ends
// them.
//
//   line end    kinds 3 and up: carriage return and line feed only.
//               Kinds 0-2: the line counts; when the page length is not
//               0 and the line plus the page footer's lines reaches it,
//               the page footer is written and the page broken.
//   page break  gap not 0: (page length - line) line ends, the gap (when
//               below 99) and one more; gap 0: a form feed. The screen
//               gets its separator; the page number moves on, the line is
//               1, and the next output first writes the top margin
//               (printer, and the file when the gap is not 0) and the
//               page header.
//   line start  the left margin's blanks to the printer only.
//
// While a capture is on (the columns of a record section), text and line
// ends are collected as lines instead, for the run to lay side by side.

#ifndef ZQ_REPORTS_REPORT_PAGING_H_
#define ZQ_REPORTS_REPORT_PAGING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_sink.h"

namespace zq {

// The sections the paging writes at the edges of a page.
class PageSections {
 public:
  virtual ~PageSections() = default;
  virtual void page_header() = 0;
  // Writes the page footer; the page totals are reset after it.
  virtual void page_footer() = 0;
  virtual bool has_page_footer() const = 0;
};

struct PageLayout {
  int kind = 0;
  int page_length = 0;  // 0: no paging
  int page_gap = 0;     // 0: form feeds
  int top_margin = 0;
  int left_margin = 0;
  int footer_lines = 0;  // reserved on every page for the page footer
};

class ReportPaging {
 public:
  static constexpr int kLargestGap = 99;  // a gap of 99 and up adds none

  ReportPaging(ReportSink& sink, const PageLayout& layout, PageSections& sections)
      : sink_(sink), layout_(layout), sections_(sections) {}

  // The first page: its top margin and page header, once.
  void start_first_page();

  void text(std::string_view bytes, ReportText kind = ReportText::kPlain);
  // report_line_end.
  void line_end();
  // report_page_break: ends the page where it stands.
  void page_break();
  // A page ended on request (code 11) or at the end of the run: a paged
  // report is filled up to its page footer, which is written, then the
  // page broken. Nothing when the page ended already, nor without pages
  // (page length 0, kinds 3 and up).
  void end_page();
  // Blanks up to `column` (0-based).
  void tab_to(int column);

  // Whether writing `lines` more line ends would fill the page before
  // the last of them (keep together).
  bool would_fill(int lines) const;
  bool paged() const { return layout_.kind < 3 && layout_.page_length != 0; }
  bool at_page_start() const { return new_page_pending_; }

  int column() const { return column_; }
  int line() const { return line_; }
  int page() const { return page_; }
  void set_page(int n) { page_ = n; }

  // Code 29: the page state (line, column, page length) kept and paging
  // suspended, and the kept state taken back.
  void suspend();
  void resume();

  void begin_capture();
  std::vector<std::string> end_capture();
  bool capturing() const { return capturing_; }

 private:
  void start_line();
  void new_page();
  void margin_lines();

  ReportSink& sink_;
  PageLayout layout_;
  PageSections& sections_;
  int line_ = 1;
  int column_ = 0;
  int page_ = 1;
  bool line_started_ = false;
  bool new_page_pending_ = true;
  bool in_footer_ = false;
  bool capturing_ = false;
  struct Kept {
    int line;
    int column;
    int page_length;
  };
  std::optional<Kept> kept_;
  std::vector<std::string> captured_;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_PAGING_H_
