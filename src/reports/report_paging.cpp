/*
 * Turns a stream of text and line ends into pages, passing them to the sink and calling the
 * sections for headers and footers. A page break only marks a new page as pending; the next line
 * started prints the top margin and header, so no header follows the last page. While capturing,
 * text is collected in memory and touches neither sink nor line count.
 */
#include "reports/report_paging.h"

#include <algorithm>

namespace zq {

void ReportPaging::start_first_page() {
  if (new_page_pending_) new_page();
}

void ReportPaging::new_page() {
  // Cleared first, since header text coming back through start_line would otherwise begin the page
  // again.
  new_page_pending_ = false;
  margin_lines();
  sections_.page_header();
}

// The top margin goes to the printer, and to the file only when pages
// end with blank lines: after a form feed the printer's own top is used.
void ReportPaging::margin_lines() {
  if (layout_.top_margin == 0 || layout_.kind >= 3) return;
  const int bits = sink_.destinations();
  const int margin_bits =
      bits & (kReportPrinter | (layout_.page_gap != 0 ? kReportFile : 0));
  if (margin_bits == 0) return;
  sink_.set_destinations(margin_bits);
  for (int i = 0; i < layout_.top_margin; ++i) sink_.line_end();
  sink_.set_destinations(bits);
}

void ReportPaging::start_line() {
  if (capturing_) return;
  if (new_page_pending_) new_page();
  if (!line_started_) {
    line_started_ = true;
    if (layout_.left_margin != 0 && (sink_.destinations() & kReportPrinter)) {
      sink_.printer_margin(layout_.left_margin);
    }
  }
}

void ReportPaging::text(std::string_view bytes, ReportText kind) {
  if (bytes.empty()) return;
  if (capturing_) {
    captured_.back().append(bytes);
    column_ += static_cast<int>(bytes.size());
    return;
  }
  start_line();
  sink_.text(bytes, kind);
  column_ += static_cast<int>(bytes.size());
}

void ReportPaging::tab_to(int column) {
  if (column > column_) text(std::string(static_cast<size_t>(column - column_), ' '));
}

void ReportPaging::line_end() {
  if (capturing_) {
    captured_.emplace_back();
    column_ = 0;
    return;
  }
  start_line();
  sink_.line_end();
  column_ = 0;
  line_started_ = false;
  if (layout_.kind >= 3) return;
  ++line_;
  // With page length 60 and 3 footer lines, the footer starts once line_ reaches 57. in_footer_
  // keeps the footer's own line ends from breaking the page again.
  if (paged() && !in_footer_ && line_ + layout_.footer_lines >= layout_.page_length) {
    if (sections_.has_page_footer()) {
      in_footer_ = true;
      sections_.page_footer();
      in_footer_ = false;
    }
    page_break();
  }
}

void ReportPaging::page_break() {
  if (layout_.page_gap != 0) {
    // At line_ 58 of 60 with gap 4, three line ends complete the page and four more make the gap.
    int ends = std::max(0, layout_.page_length - line_) + 1;
    if (layout_.page_gap < kLargestGap) ends += layout_.page_gap;
    for (int i = 0; i < ends; ++i) sink_.line_end();
  } else {
    sink_.form_feed();
  }
  sink_.screen_page_separator(layout_.page_gap == 0);
  ++page_;
  line_ = 1;
  column_ = 0;
  line_started_ = false;
  new_page_pending_ = true;
}

void ReportPaging::end_page() {
  if (new_page_pending_ || !paged()) return;
  if (column_ != 0 || line_started_) line_end();
  // Ending the open line may already have broken the page.
  if (new_page_pending_) return;
  if (sections_.has_page_footer()) {
    while (line_ + layout_.footer_lines < layout_.page_length) {
      sink_.line_end();
      ++line_;
    }
    in_footer_ = true;
    sections_.page_footer();
    in_footer_ = false;
  }
  page_break();
}

bool ReportPaging::would_fill(int lines) const {
  if (!paged() || lines < 2) return false;
  return line_ + (lines - 1) + layout_.footer_lines >= layout_.page_length;
}

// Must not be nested: a second call before resume would keep the length 0 set here.
void ReportPaging::suspend() {
  kept_ = Kept{line_, column_, layout_.page_length};
  layout_.page_length = 0;
}

void ReportPaging::resume() {
  if (!kept_) return;
  line_ = kept_->line;
  column_ = kept_->column;
  layout_.page_length = kept_->page_length;
  kept_.reset();
}

void ReportPaging::begin_capture() {
  capturing_ = true;
  captured_.assign(1, std::string());
  column_ = 0;
}

std::vector<std::string> ReportPaging::end_capture() {
  capturing_ = false;
  column_ = 0;
  // The last line end leaves an empty entry behind, which is not a line.
  if (!captured_.empty() && captured_.back().empty()) captured_.pop_back();
  return std::move(captured_);
}

}  // namespace zq
