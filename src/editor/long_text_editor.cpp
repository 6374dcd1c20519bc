/*
 * Runs the edit of one long text in a window: it opens the text in the buffer, applies keys one by
 * one until the edit is done, then saves if the exit code asks for it. The line table lines_ holds
 * kept_ lines above the window, then the window's rows, then the line below it; rows_ holds the
 * layouts of the window's rows, and row_ and col_ place the cursor in them. Positions shift when
 * text changes or when a layout merges runs, so they are carried across such steps as buffer
 * marks. An edit therefore picks the row to lay out from, sets the saved-cursor mark, changes the
 * buffer, lays the window out again and brings the cursor to the mark.
 */
#include "editor/long_text_editor.h"

#include <algorithm>

#include "editor/attribute_codes.h"
#include "editor/code_display.h"
#include "editor/code_templates.h"
#include "editor/report_status_line.h"
#include "platform/control.h"

namespace zq {

namespace {

constexpr uint8_t kScanShiftF6 = 89;
constexpr uint8_t kScanCtrlF4 = 97;
constexpr uint8_t kScanCtrlF7 = 100;
constexpr uint8_t kScanAltF3 = 106;
constexpr uint8_t kScanAltF4 = 107;
constexpr uint8_t kScanCtrlPgDn = 118;
constexpr uint16_t kCmdShell = 52;
constexpr uint16_t kCmdDesignerField = 51;
constexpr uint16_t kCmdFirstFieldExit = 31;
constexpr uint16_t kCmdLastFieldExit = 39;
constexpr uint16_t kCmdKeyGroup = 8;  // several keys, told apart by scan code

}  // namespace

// The width of 78 and the word wrap given here last until begin configures the layouter from the
// request.
LongTextEditor::LongTextEditor(TextBuffer& buffer, Screen& screen, EditorHost& host)
    : buffer_(buffer), screen_(screen), host_(host), layouter_(buffer, 78, false) {}

EditResult LongTextEditor::edit(const EditRequest& request) {
  begin(request);
  while (!done()) take_key(read_key());
  return finish();
}

void LongTextEditor::check_table(int index) const {
  if (index >= kLineEntries) error_abort(kLineTableOverflow);
}

void LongTextEditor::begin(const EditRequest& request) {
  request_ = request;
  // Tested before anything is laid out, because the table needs an entry for the line below the
  // window as well as one per row.
  check_table(request_.height + 1);
  layouter_.configure(request_.width, request_.no_wrap);
  layouter_.show_codes(request_.modes.report_mode, request_.modes.designer_mode,
                       [this](int t) { return host_.short_text(t); });
  buffer_.open(request_.text, request_.source, *request_.target);
  lines_ = {};
  rows_.assign(request_.height, {});
  kept_ = 0;
  row_ = col_ = wanted_col_ = left_column_ = 0;
  insert_on_ = true;
  modified_ = false;
  exit_code_ = result_ = 0;
  calculation_variable_ = 0;
  history_ = {};
  const EditorModes& m = request_.modes;
  if (m.start_position != 0) {
    // For a panel's screen text show_position ignores the wanted row and keeps the text's first
    // line at the top.
    show_position(m.start_position, m.designer_mode ? request_.height : kStartRow);
  } else {
    lines_[0] = first_line();
    draw_window();
  }
  host_.attach_text(this);
  // The empty command changes nothing and stays out of the key history, but it runs the end of
  // take_key, which places the cursor, shows the status line and presents the screen before the
  // first real key.
  take_key({Key::command(kCmdNone), 0, 0});
}

EditResult LongTextEditor::finish() {
  host_.attach_text(nullptr);
  EditResult r;
  r.exit_code = exit_code_;
  r.result = result_;
  // Saving has to come before the close. With another exit code new_text stays 0, which the caller
  // must tell apart from a saved empty text by the exit code.
  if (exit_code_ == 2) r.new_text = buffer_.save();
  buffer_.close();
  return r;
}

void LongTextEditor::take_key(const EditorKey& key) {
  if (key.key.is_command) {
    // The place between invisible codes holds only for typing, and for
    // the next switch of an attribute.
    typing_mark_set_ = false;
    command(key);
    // A command that did not set the typing place itself drops it, so the next character is typed
    // at the cursor's own position.
    if (!typing_mark_set_ && key.key.code != kCmdNone) {
      buffer_.set_mark(TextBuffer::kTypingMark, 0);
    }
    if (key.key.code != kCmdNone && !done()) step_off_section_marker();
  } else if (block_marked()) {
    // characters are ignored while a block is marked
  } else if (!may_change()) {
    // a view-only text ends here
  } else {
    type_char(static_cast<uint8_t>(key.key.code));
  }
  // Recorded after the command has run, so that while a command runs history_[0] is the key before
  // it and history_[1] the one before that.
  if (key.key.code != kCmdNone || !key.key.is_command) {
    history_[1] = history_[0];
    history_[0] = key.key;
  }
  if (done()) return;
  // Without wrap the cursor column stays in view, 20 columns at a step.
  if (request_.no_wrap) {
    // With a window 78 wide, column 78 moves the left edge to 20 and the cursor shows at window
    // column 58. The rows hold their whole lines here, so a sideways move needs drawing but no new
    // layout.
    const int before = left_column_;
    while (col_ >= left_column_ + request_.width) left_column_ += kSideStep;
    while (col_ < left_column_) left_column_ -= kSideStep;
    if (left_column_ != before) {
      for (int r = 0; r < request_.height; ++r) draw_row(r);
    }
  }
  // The cursor may stand one place after the last cell. On a full line of a 78-column window that
  // is column 78, which is shown at window column 77.
  screen_.set_cursor(
      request_.row + row_,
      request_.column + std::min(col_ - left_column_, request_.width - 1));
  if (request_.modes.report_layout_mode) {
    // Only a report body has sections.
    const int section = request_.modes.report_mode ? section_at(cursor_position()) : 0;
    draw_report_status(
        screen_, [this](int t) { return host_.short_text(t); }, section, col_ + 1);
  } else {
    host_.update_status();
  }
  screen_.present();
}

EditorKey LongTextEditor::read_key() {
  // A report text's keys are read by group 9, which keeps the report
  // status line.
  if (!request_.modes.report_layout_mode) return host_.read_key();
  EditorKey key;
  host_.run_in_group(kEditorGroup, [&] { key = host_.read_key(); });
  return key;
}

void LongTextEditor::step_off_section_marker() {
  // The cursor never rests on a section marker: it goes past it, back
  // over it while a block is marked.
  for (int guard = 0; guard < 2 * kLineEntries; ++guard) {
    place_buffer(cursor_position());
    if (buffer_.on_run() || buffer_.item_byte() != TextBuffer::kCode) return;
    const std::vector<uint8_t> data = buffer_.code_data();
    if (data.empty() || data[0] < kSectionMarkerFirst || data[0] > kLinkedReportClose)
      return;
    const uint16_t before = cursor_position();
    if (block_marked()) {
      move_left();
    } else {
      move_right();
    }
    // A move that leads nowhere, at either end of the text, ends the search; the loop's guard
    // bounds it in other cases.
    if (cursor_position() == before) return;
  }
}

// ---- layout and drawing ----

uint16_t LongTextEditor::first_of(const LineEntry& e) {
  buffer_.seek(e.start);
  buffer_.step_forward();
  if (buffer_.on_run() && e.skip != LineEntry::kAfterBreak) buffer_.move_in_run(e.skip);
  return buffer_.on_run() ? buffer_.cursor() : buffer_.item_position();
}

void LongTextEditor::draw_window() { relayout_from(0); }

// The old entries may point at places that no longer hold what they did, so the table is started
// afresh from the first line and the cursor goes to the top.
void LongTextEditor::show_rebuilt_text() {
  modified_ = true;
  lines_ = {};
  lines_[0] = first_line();
  kept_ = 0;
  row_ = col_ = wanted_col_ = left_column_ = 0;
  draw_window();
}

// Lays out the window from the given row down, leaving the rows above as they are. A negative row
// starts one line higher, at the last kept line above the window, and so needs kept_ to be above
// 0; that line is not drawn, but its layout decides where row 0 begins.
void LongTextEditor::relayout_from(int row) {
  LineEntry e;
  int r = row;
  if (row < 0) {
    LineEntry& above = lines_[kept_ - 1];
    const LineLayout l = layouter_.layout(above);
    above.length = static_cast<uint16_t>(l.cells.size());
    e = l.next;
    r = 0;
  } else {
    e = entry(row);
    if (!e.used()) error_abort(kMissingLineError);
  }
  for (; r < request_.height; ++r) {
    check_table(kept_ + r + 1);
    if (e.used()) {
      rows_[r] = layouter_.layout(e);
      e.length = static_cast<uint16_t>(rows_[r].cells.size());
      entry(r) = e;
      e = rows_[r].next;
    } else {
      entry(r) = {};
      rows_[r] = {};
    }
    draw_row(r);
  }
  // This entry tells scroll_down_one whether there is more text, and locate where the window's
  // last row ends. The entries after it belong to the layout before the change and are cleared.
  lines_[kept_ + request_.height] = e;
  for (int i = kept_ + request_.height + 1; i < kLineEntries; ++i) lines_[i] = {};
}

uint8_t LongTextEditor::colour(uint8_t attribute_set) const {
  // Bold and underline alone choose the colour; the third attribute bit is masked out, so a cell
  // with just that bit has the normal colour.
  const int s = attribute_set & 3;
  if (s == 0) return request_.normal_attribute;
  // A text colour equal to the window's own would not stand out, so the standard attribute
  // replaces it: with a normal attribute of 0x0F and bold also 0x0F, bold shows as 0x70.
  const uint8_t c = request_.text_colours[s];
  return c == request_.normal_attribute ? request_.standard_attribute : c;
}

void LongTextEditor::draw_row(int row) {
  const bool used = entry(row).used();
  const std::vector<LaidOutCell>& cells = rows_[row].cells;
  const std::vector<uint8_t>& tail = rows_[row].tail;
  for (int c = 0; c < request_.width; ++c) {
    const size_t column = static_cast<size_t>(left_column_ + c);
    uint8_t ch = ' ';
    uint8_t attr = request_.normal_attribute;
    if (used && column < cells.size()) {
      ch = cells[column].ch;
      attr = colour(cells[column].attributes);
    } else if (used && column - cells.size() < tail.size()) {
      ch = tail[column - cells.size()];
    }
    screen_.set_position(request_.row + row, request_.column + c);
    screen_.put_char(ch);
    screen_.set_position(request_.row + row, request_.column + c);
    screen_.set_attributes(attr, 1);
  }
}

void LongTextEditor::show_position(uint16_t position, int wanted_row) {
  // Laying lines out merges runs, which moves the positions after them:
  // the target is kept as a mark.
  buffer_.set_mark(TextBuffer::kRedrawMark, position);
  std::vector<LineEntry> all;
  LineEntry e = first_line();
  for (;;) {
    const LineLayout l = layouter_.layout(e);
    all.push_back(e);
    if (!l.next.used() || first_of(l.next) > buffer_.mark(TextBuffer::kRedrawMark))
      break;
    e = l.next;
  }
  const int index = static_cast<int>(all.size()) - 1;
  const int top = request_.modes.designer_mode ? 0 : std::max(0, index - wanted_row);
  // As many lines above the top are kept as the table has room for beside the window; scrolling up
  // through them needs no search for the line before.
  const int keep = std::min(top, std::max(0, kHighestLineIndex + 1 - request_.height));
  lines_ = {};
  for (int i = 0; i <= keep; ++i) lines_[i] = all[top - keep + i];
  kept_ = keep;
  draw_window();
  // If no row covers the target, the cursor goes to column 0 of the row computed from the line's
  // index, held within the window.
  if (!locate(buffer_.mark(TextBuffer::kRedrawMark))) {
    row_ = std::min(index - top, last_row());
    col_ = 0;
  }
}

// Lines are not linked backwards, so this goes back to the last line break before the entry, or
// the text start, and lays lines out forwards from there until one leads to the entry.
LineEntry LongTextEditor::previous_line(const LineEntry& e) {
  buffer_.seek(e.start);
  buffer_.step_forward();
  // Without this step the search would meet the break just before the entry at once and start from
  // the entry itself.
  if (e.skip == LineEntry::kAfterBreak) buffer_.step_back();  // the break before
  while (buffer_.item_position() > 0) {
    buffer_.step_back();
    if (buffer_.item_byte() == TextBuffer::kLineBreak) break;
  }
  const uint16_t start = buffer_.item_end_position();
  buffer_.set_mark(TextBuffer::kRedrawMark, e.start);
  LineEntry p{start, 0, LineEntry::kAfterBreak, attributes_at(buffer_, start)};
  for (;;) {
    const LineLayout l = layouter_.layout(p);
    const uint16_t target = buffer_.mark(TextBuffer::kRedrawMark);
    // An exact match needs the same item and the same skip count, since several wrapped lines can
    // begin in one run. The other tests end the walk when it has passed the entry or run out of
    // text.
    if (!l.next.used() || l.next.start > target ||
        (l.next.start == target && l.next.skip == e.skip)) {
      return p;
    }
    p = l.next;
  }
}

// Moves the window and not the cursor, whose row now shows another line, so callers set row_ or
// col_ to suit. False means the window already starts at the text start.
bool LongTextEditor::scroll_up_one() {
  const LineEntry& top = entry(0);
  if (top.start == 1 && top.skip == LineEntry::kAfterBreak) return false;
  if (kept_ > 0) {
    --kept_;
  } else {
    const LineEntry previous = previous_line(top);
    // With nothing kept above, the table moves down by one entry to make room at the front, and
    // its last entry falls off.
    std::copy_backward(lines_.begin(), lines_.end() - 1, lines_.end());
    lines_[0] = previous;
  }
  draw_window();
  return true;
}

bool LongTextEditor::scroll_down_one() {
  if (!lines_[kept_ + request_.height].used()) return false;
  // The window moves by counting its top row as kept; when that would take it past the table's
  // last usable index, the table moves up by one instead.
  ++kept_;
  if (kept_ + last_row() > kHighestLineIndex) {
    // The oldest kept line is forgotten.
    std::copy(lines_.begin() + 1, lines_.end(), lines_.begin());
    lines_.back() = {};
    --kept_;
  }
  draw_window();
  return true;
}

// ---- the cursor ----

int LongTextEditor::line_length(int row) const {
  if (row < 0 || row >= request_.height || !lines_[kept_ + row].used()) return 0;
  return static_cast<int>(rows_[row].cells.size());
}

// A column at or past the end of the line gives the place after its last cell, and a row without a
// line gives the end of the text.
uint16_t LongTextEditor::position_at(int row, int col) const {
  if (row < 0 || row >= request_.height || !lines_[kept_ + row].used()) {
    return static_cast<uint16_t>(buffer_.text_length());
  }
  const LineLayout& l = rows_[row];
  if (col < static_cast<int>(l.cells.size())) return l.cells[col].position;
  return l.end_position;
}

bool LongTextEditor::locate(uint16_t position) {
  if (!entry(0).used() || position < rows_[0].first_position) return false;
  for (int r = 0; r < request_.height && entry(r).used(); ++r) {
    // Larger than a 16-bit position can be, so when nothing follows, the last used row takes
    // whatever lies beyond it.
    uint32_t next_first = 0x10000;
    if (r + 1 < request_.height && entry(r + 1).used()) {
      next_first = rows_[r + 1].first_position;
    } else if (r + 1 == request_.height && lines_[kept_ + request_.height].used()) {
      next_first = first_of(lines_[kept_ + request_.height]);
    }
    if (position < next_first) {
      row_ = r;
      const std::vector<LaidOutCell>& cells = rows_[r].cells;
      // Counting the cells before the position puts the cursor on the first column of a wide code:
      // for a field five columns wide at column 3, the five cells share one position and the count
      // is 3. A blank swallowed by the wrap gives the end of its line.
      col_ = static_cast<int>(
          std::count_if(cells.begin(), cells.end(),
                        [&](const LaidOutCell& c) { return c.position < position; }));
      return true;
    }
  }
  return false;
}

// Brings the cursor to a position by the cheapest way that works: within the window, then one line
// up or at most two down, then a full layout by show_position. The position is read back from the
// mark after each scroll, because laying out may have moved it.
void LongTextEditor::follow(uint16_t position) {
  buffer_.set_mark(TextBuffer::kSavedCursor, position);
  if (locate(position)) return;
  if (position < rows_[0].first_position) {
    if (scroll_up_one() && locate(buffer_.mark(TextBuffer::kSavedCursor))) return;
    show_position(buffer_.mark(TextBuffer::kSavedCursor), 0);
    return;
  }
  for (int i = 0; i < 2 && scroll_down_one(); ++i) {
    if (locate(buffer_.mark(TextBuffer::kSavedCursor))) return;
  }
  show_position(buffer_.mark(TextBuffer::kSavedCursor), last_row());
}

void LongTextEditor::move_left() {
  if (col_ > 0) {
    --col_;
  } else if (row_ > 0) {
    --row_;
    col_ = line_length(row_);
  } else if (scroll_up_one()) {
    col_ = line_length(0);
  }
  // Sideways moves set the wanted column; vertical moves read it and leave it alone. From column
  // 40, going down over a line of 10 columns to one of 60 gives column 10 and then 40 again.
  wanted_col_ = col_;
}

void LongTextEditor::move_right() {
  if (col_ < line_length(row_)) {
    ++col_;
  } else if (row_ < last_row() && row_used(row_ + 1)) {
    ++row_;
    col_ = 0;
  } else if (row_ == last_row() && scroll_down_one()) {
    col_ = 0;
  }
  wanted_col_ = col_;
}

void LongTextEditor::move_up() {
  if (row_ > 0) {
    --row_;
  } else if (!scroll_up_one()) {
    return;
  }
  col_ = std::min(wanted_col_, line_length(row_));
}

void LongTextEditor::move_down() {
  if (row_ < last_row()) {
    if (!row_used(row_ + 1)) return;
    ++row_;
  } else if (!scroll_down_one()) {
    return;
  }
  col_ = std::min(wanted_col_, line_length(row_));
}

// The first press goes to the top row, and one made there scrolls by up to a window's height.
// page_down mirrors this with the last used row.
void LongTextEditor::page_up() {
  if (row_ != 0) {
    row_ = 0;
  } else {
    for (int i = 0; i < request_.height && scroll_up_one(); ++i) {
    }
  }
  col_ = std::min(wanted_col_, line_length(row_));
}

void LongTextEditor::page_down() {
  int last_used = 0;
  while (last_used < last_row() && row_used(last_used + 1)) ++last_used;
  if (row_ != last_used) {
    row_ = last_used;
  } else {
    for (int i = 0; i < request_.height && scroll_down_one(); ++i) {
    }
    while (row_ > 0 && !row_used(row_)) --row_;
  }
  col_ = std::min(wanted_col_, line_length(row_));
}

void LongTextEditor::place_buffer(uint16_t position) {
  buffer_.place(entry(row_).start, position);
}

void LongTextEditor::word_right() {
  place_buffer(cursor_position());
  auto settle = [&] {
    // A word may go on in the run that follows, so a used-up run is left at once; otherwise its
    // end would be taken for the end of the word.
    if (buffer_.on_run() && buffer_.run_left() == 0) buffer_.next_item();
  };
  auto on_char = [&] { return buffer_.on_run() && buffer_.run_left() > 0; };
  settle();
  if (!on_char()) {
    if (!buffer_.at_text_end()) {
      buffer_.next_item();
      settle();
    }
  } else {
    // From inside "ab" in "ab  cd" the first loop passes the word and the second the blanks,
    // ending on "c". A break or a code stops both loops, so the cursor rests there.
    while (on_char() && buffer_.byte_at_cursor() != ' ') {
      buffer_.move_in_run(1);
      settle();
    }
    while (on_char() && buffer_.byte_at_cursor() == ' ') {
      buffer_.move_in_run(1);
      settle();
    }
  }
  follow(buffer_.on_run() ? buffer_.cursor() : buffer_.item_position());
  wanted_col_ = col_;
}

void LongTextEditor::word_left() {
  const uint16_t from = cursor_position();
  place_buffer(from);
  // One character back; false on a line break, a code or the text start,
  // where the buffer then stands.
  auto back = [&]() -> bool {
    if (buffer_.on_run() && buffer_.run_index() > 0) {
      buffer_.move_in_run(-1);
      return true;
    }
    if (buffer_.item_position() == 0) return false;
    buffer_.step_back();
    if (buffer_.on_run()) {
      buffer_.move_in_run(-1);
      return true;
    }
    return false;
  };
  uint16_t result = from;
  bool found = false;
  // Skips blanks backwards to the end of a word; the loop further down then goes on to its first
  // character. From "c" in "ab cd" this finds "b" and then "a". With no word before a break or
  // code, the cursor stops on that item.
  while (back()) {
    if (buffer_.byte_at_cursor() != ' ') {
      found = true;
      result = buffer_.cursor();
      break;
    }
  }
  if (!found) {
    if (buffer_.item_position() > 0 && !buffer_.on_run())
      result = buffer_.item_position();
  } else {
    while (back() && buffer_.byte_at_cursor() != ' ') result = buffer_.cursor();
  }
  follow(result);
  wanted_col_ = col_;
}

// ---- edits ----

bool LongTextEditor::may_change() {
  if (request_.editable) return true;
  exit_code_ = 3;
  result_ = 8;
  return false;
}

// Gives the row that relayout_from should start at, -1 meaning the kept line above the window. It
// may scroll and change row_, so positions and references into rows_ must be taken after it.
int LongTextEditor::anchor() {
  // The line above the cursor's line is laid out again too, so that a
  // word may move back onto it; when it is not known, the window first
  // scrolls down to show it.
  if (row_ > 0) return row_ - 1;
  if (kept_ > 0) return -1;
  if (scroll_up_one()) {
    row_ = 1;
    return 0;
  }
  return 0;
}

// The caller must have set the saved-cursor mark, which is where the cursor goes once the lines
// are laid out anew.
void LongTextEditor::after_edit(int anchor_row) {
  relayout_from(anchor_row);
  follow(buffer_.mark(TextBuffer::kSavedCursor));
  wanted_col_ = col_;
}

void LongTextEditor::type_char(uint8_t c) {
  if (buffer_.text_length() >= TextBuffer::kMaxTextLength) return;
  const EditorModes& m = request_.modes;
  const int width = request_.width;
  const int length = line_length(row_);
  // A panel line must stay within the width. In a window that may not grow, a character is refused
  // when both the cursor's line and the last row are full.
  if (m.designer_mode && length >= width) return;
  if (!m.designer_mode && length >= width && m.window_growth < 2 &&
      line_length(last_row()) >= width) {
    return;
  }
  modified_ = true;
  const int a = anchor();
  const uint16_t typing = buffer_.mark(TextBuffer::kTypingMark);
  // Codes without width leave several text positions at one screen column; the typing mark tells
  // which of them is meant, where the cursor alone cannot.
  const uint16_t position = typing != 0 ? typing : cursor_position();
  if (typing != 0) {
    buffer_.place(1, position);
  } else {
    place_buffer(position);
  }
  buffer_.set_mark(TextBuffer::kSavedCursor, position);
  if (typing == 0 && !insert_on_ && buffer_.on_run() && buffer_.run_left() > 0) {
    const uint8_t under = buffer_.byte_at_cursor();
    // These overwrites are done as a removal and an insertion instead of a change in place. On a
    // line of 10 cells, a letter over a blank qualifies at column 8, where 2 are left, but not at
    // column 7, where 3 are; a blank over a letter qualifies on a line continued from the one
    // above.
    const bool rewrap =
        (c != ' ' && under == ' ' && length - col_ < 3) ||
        (c == ' ' && under != ' ' && entry(row_).skip != LineEntry::kAfterBreak);
    if (!rewrap) {
      buffer_.store_at_cursor(c);
      buffer_.set_mark(TextBuffer::kSavedCursor, static_cast<uint16_t>(position + 1));
      after_edit(a);
      return;
    }
    buffer_.delete_chars(1);
  }
  const uint8_t skip = entry(row_).skip;
  // The hint is given when the line begins inside a run, and is the position of its first
  // character there. It is taken back after the insertion so that later ones do not use it.
  buffer_.set_split_hint(
      skip != 0 && skip != LineEntry::kAfterBreak ? rows_[row_].first_position : 0);
  buffer_.insert_char(c);
  buffer_.set_split_hint(0);
  // The next character goes right after this one, before any invisible
  // code that follows it (an attribute switch is not passed by typing).
  buffer_.move_in_run(1);
  buffer_.set_mark(TextBuffer::kTypingMark, buffer_.cursor());
  after_edit(a);
}

void LongTextEditor::delete_at_cursor() {
  if (buffer_.text_length() <= 1) return;
  place_buffer(cursor_position());
  if (buffer_.on_run() && buffer_.run_left() == 0) buffer_.next_item();
  // Tested before may_change, so Del at the end of a view-only text does nothing instead of ending
  // the edit.
  if (buffer_.at_text_end()) return;
  if (!may_change()) return;
  const bool was_modified = modified_;
  modified_ = true;
  const int a = anchor();
  // Read again because anchor may have scrolled, and the layout behind that can merge runs and
  // shift positions.
  const uint16_t position = cursor_position();
  place_buffer(position);
  if (buffer_.on_run() && buffer_.run_left() == 0) buffer_.next_item();
  buffer_.set_mark(TextBuffer::kSavedCursor, position);
  if (buffer_.on_run()) {
    const bool blank = buffer_.byte_at_cursor() == ' ';
    buffer_.delete_chars(1);
    if (blank) join_word_across_runs();
  } else if (buffer_.item_byte() == TextBuffer::kLineBreak) {
    // Panel lines do not flow on, so a break stays when the joined line would be too wide: 50 and
    // 30 columns do not fit in 78.
    if (request_.modes.designer_mode &&
        line_length(row_) + line_length(row_ + 1) > request_.width) {
      return;
    }
    buffer_.remove_line_break();
  } else {
    const std::vector<uint8_t> data = buffer_.code_data();
    const uint8_t kind = data.empty() ? 0 : data[0];
    if (kind == kAttributeCode && data.size() >= 5) {
      // Attribute codes and codes on their own line are handed to their own routines with the
      // modified flag as it was before this method set it.
      modified_ = was_modified;
      remove_attribute_code(data);
      return;
    }
    if (!request_.modes.designer_mode &&
        (code_has_own_line(kind) || kind == kLineEndCode)) {
      modified_ = was_modified;
      delete_line_code(data);
      return;
    }
    buffer_.remove_code();
  }
  after_edit(a);
}

void LongTextEditor::join_word_across_runs() {
  // A deleted blank may leave a word split over two runs that are too long
  // to merge; the wrap would then cut it at the join. The start of the
  // word (up to 80 characters) moves to the end of the first run.
  if (!buffer_.on_run()) return;
  if (buffer_.run_index() == 0) {
    // The blank may have been the first character of the second run, in which case the join is one
    // step back, at the end of the run before.
    buffer_.step_back();
    if (!buffer_.on_run()) return;
  }
  if (buffer_.run_left() != 0 || buffer_.run_index() == 0) return;
  const uint16_t join = buffer_.cursor();
  const int first_length = buffer_.item_byte();
  buffer_.move_in_run(-1);
  const bool blank_before = buffer_.byte_at_cursor() == ' ';
  buffer_.next_item();
  // A blank at the end of the first run already separates the words, so nothing is split.
  if (blank_before || !buffer_.on_run()) return;
  std::vector<uint8_t> word;
  while (buffer_.run_left() > word.size() && word.size() < kJoinedWordLimit) {
    buffer_.move_in_run(static_cast<int>(word.size()) - buffer_.run_index());
    const uint8_t c = buffer_.byte_at_cursor();
    if (c == ' ') break;
    word.push_back(c);
  }
  // The first run must have room for the whole piece; if not, both runs stay as they are.
  if (word.empty() || first_length + word.size() > TextBuffer::kMaxRun) return;
  buffer_.move_in_run(-buffer_.run_index());
  buffer_.delete_chars(static_cast<uint32_t>(word.size()));
  // The join lies before the removed characters, so its position still holds after the deletion.
  buffer_.place(entry(row_).start, join);
  for (const uint8_t c : word) {
    buffer_.insert_char(c);
    buffer_.move_in_run(1);
  }
  // The cursor stands where the blank was: before the moved word.
  buffer_.set_mark(TextBuffer::kSavedCursor, join);
}

void LongTextEditor::backspace() {
  // At the text start move_left would not move, and the deletion would then take the character
  // ahead of the cursor.
  if (row_ == 0 && col_ == 0 && entry(0).start == 1 &&
      entry(0).skip == LineEntry::kAfterBreak) {
    return;
  }
  move_left();
  delete_at_cursor();
}

void LongTextEditor::enter(const EditorKey& key) {
  if (key.ascii == kCtrlEnterAscii ||
      buffer_.text_length() > TextBuffer::kMaxTextLength) {
    return;
  }
  const bool last_row_free = !row_used(last_row());
  // A break adds a line, so the last row must be free. Outside a panel's screen text, a window
  // without a growth limit accepts it anyway.
  const bool accepted = request_.modes.designer_mode
                            ? last_row_free
                            : last_row_free || request_.modes.window_growth > 1;
  if (!accepted || !may_change()) return;
  modified_ = true;
  const int a = anchor();
  const uint16_t position = cursor_position();
  place_buffer(position);
  buffer_.set_mark(TextBuffer::kSavedCursor, position);
  buffer_.insert_line_break();
  after_edit(a);
}

// Removes the text from the saved-cursor mark up to end, stopping early at a line break or the end
// of the text. What follows closes up after a removal, so `at` stays put while the end, held as a
// mark, comes nearer; `at` moves on just over used-up runs and attribute codes.
void LongTextEditor::delete_range(uint16_t end) {
  const uint16_t from = buffer_.mark(TextBuffer::kSavedCursor);
  buffer_.set_mark(TextBuffer::kRedrawMark, end);
  uint16_t at = from;
  const uint16_t line_start = entry(row_).start;
  while (at < buffer_.mark(TextBuffer::kRedrawMark)) {
    buffer_.place(line_start, at);
    if (buffer_.on_run() && buffer_.run_left() == 0) {
      buffer_.next_item();
      at = buffer_.on_run() ? buffer_.cursor() : buffer_.item_position();
      continue;
    }
    if (buffer_.at_text_end() || buffer_.item_byte() == TextBuffer::kLineBreak) break;
    if (buffer_.on_run()) {
      const uint32_t k = std::min<uint32_t>(buffer_.run_left(),
                                            buffer_.mark(TextBuffer::kRedrawMark) - at);
      buffer_.delete_chars(k);
    } else {
      const std::vector<uint8_t> data = buffer_.code_data();
      if (!data.empty() && data[0] == kAttributeCode) {
        at = buffer_.item_end_position();  // attribute codes keep their partners
      } else {
        buffer_.remove_code();
      }
    }
  }
}

void LongTextEditor::delete_to_line_end() {
  if (block_marked()) return;
  // In a panel's screen text the host is asked first and can refuse the removal.
  if (request_.modes.designer_mode && !host_.call_function(9, 10)) return;
  if (!may_change()) return;
  const int a = anchor();
  const uint16_t position = cursor_position();
  if (col_ >= line_length(row_)) return;
  modified_ = true;
  buffer_.set_mark(TextBuffer::kSavedCursor, position);
  delete_range(position_at(row_, line_length(row_)));
  if (remove_attribute_pairs_at_cursor()) {
    // A partner may have stood on an earlier line, whose attributes
    // change with it: the window is laid out from the text again.
    redraw_around(buffer_.mark(TextBuffer::kSavedCursor), 0);
    return;
  }
  after_edit(a);
}

void LongTextEditor::delete_word() {
  const std::vector<LaidOutCell>& cells = rows_[row_].cells;
  const int length = line_length(row_);
  if (col_ >= length) {
    delete_at_cursor();
    return;
  }
  place_buffer(cursor_position());
  if (!(buffer_.on_run() && buffer_.run_left() > 0)) {
    delete_at_cursor();  // a line break or a code
    return;
  }
  // Between two blanks there is no word to take, so one blank goes, as with Backspace.
  if (cells[col_].ch == ' ' && col_ > 0 && cells[col_ - 1].ch == ' ') {
    backspace();
    return;
  }
  if (!may_change()) return;
  modified_ = true;
  const int a = anchor();
  // Fetched anew because anchor can scroll, which changes row_ and lays the rows out again.
  const std::vector<LaidOutCell>& line = rows_[row_].cells;
  // The range runs from the start of the word to past the blanks behind it: with the cursor on the
  // "w" of "one two three", s is 4 and e is 8, which leaves "one three".
  int s = col_;
  while (s > 0 && line[s - 1].ch != ' ') --s;
  int e = col_;
  while (e < length && line[e].ch != ' ') ++e;
  while (e < length && line[e].ch == ' ') ++e;
  col_ = s;
  buffer_.set_mark(TextBuffer::kSavedCursor, position_at(row_, s));
  delete_range(position_at(row_, e));
  after_edit(a);
}

// ---- commands ----

void LongTextEditor::call(int function, int group) {
  host_.call_function(function, group);
  // Drawn again whether or not the function was refused; its answer is not used.
  draw_window();
}

// Settles the exit code and the field-visit result with which the edit ends. The switch chooses
// them by the way of leaving, and the mode test after it can still turn the exit into a save.
void LongTextEditor::leave(Leave how, int code) {
  const EditorModes& m = request_.modes;
  const int changed_exit = modified_ ? 2 : 1;
  int exit = changed_exit;
  int result = 0;
  // Help on a changed text counts as Esc, so the question about keeping the text is not passed
  // over.
  if (how == Leave::kHelp && modified_) how = Leave::kEscape;
  switch (how) {
    case Leave::kEscape:
      if (modified_ && !m.designer_mode && !m.report_mode) {
        // Answering no gives exit code 1 with result 8: the user stays told apart from one who
        // left an unchanged text, where the result is 0.
        exit = host_.keep_changed_text() ? 2 : 1;
        result = 8;
      } else {
        exit = 1;
        result = 0;
      }
      break;
    case Leave::kHelp:
      exit = 1;
      result = 11;
      break;
    case Leave::kTab:
      result = 1;
      break;
    case Leave::kShiftTab:
      result = 0;
      break;
    case Leave::kExit:
      result = modified_ ? 1 : 20;
      break;
    case Leave::kEditRecord:
      result = 15;
      break;
    case Leave::kF5:
      result = 36;
      break;
    case Leave::kField:
      result = code + 10;
      // The command code shifted by ten, so field exit 31 gives 41 and 39 gives 49.
      break;
    case Leave::kWriteCalculation:
      exit = 2;
      result = 1;
      break;
  }
  // Overrides the choice above, Esc included: a panel's screen text leaves with exit code 2 even
  // when unchanged, a report body when it was changed.
  if (m.designer_mode || (m.report_mode && modified_)) exit = 2;
  exit_code_ = exit;
  result_ = result;
}

void LongTextEditor::command(const EditorKey& key) {
  const EditorModes& m = request_.modes;
  const uint16_t code = key.key.code;
  // Home has no case of its own in the switch and works as a prefix: one Home before an arrow key
  // widens its move, and two before Up or Down go to the start or end of the text.
  const bool after_home = history_[0].is(kCmdHome);
  const bool after_home_home = after_home && history_[1].is(kCmdHome);
  auto on_field_code = [&] {
    place_buffer(cursor_position());
    const std::vector<uint8_t> data = buffer_.code_data();
    return !data.empty() && data[0] == kFieldCode;
  };
  // This range is used up here whatever the mode, so a field exit outside a field or a panel's
  // screen text has no effect.
  if (code >= kCmdFirstFieldExit && code <= kCmdLastFieldExit) {
    if (m.field_context) {
      leave(Leave::kField, code);
    } else if (m.designer_mode) {
      call(9, 4);
    }
    return;
  }
  if (m.designer_mode && (code == kCmdShiftF3 || code == kCmdDesignerField)) {
    call(7, 4);
    return;
  }
  switch (code) {
    case kCmdHelp:
      if (block_marked()) {
        cancel_block();
      } else {
        leave(Leave::kHelp);
      }
      break;
    case kCmdEditRecord:
      // A field code under the cursor comes first and opens the host's function for it; bold is
      // the meaning elsewhere in these modes and for a marked block. Plain text without a block
      // leaves the edit instead.
      if (!block_marked() && on_field_code() && m.report_mode) {
        call(10, 3);
      } else if (!block_marked() && on_field_code() && m.designer_mode) {
        call(4, 10);
      } else if (m.designer_mode || m.report_mode || block_marked()) {
        toggle_attribute(1);  // bold
      } else {
        leave(Leave::kEditRecord);
      }
      break;
    case kCmdKeyGroup:
      switch (key.scan) {
        case kScanShiftF6:
          attribute_menu();
          break;
        case kScanCtrlF7:
          if (m.report_mode && !block_marked()) report_code_menu();
          break;
        case kScanCtrlF4:
          if (block_marked()) {
            // A block whose mark is at the cursor is empty, and nothing is done with it.
            if (buffer_.mark(TextBuffer::kBlockMark) != cursor_position())
              block_operation(1);
          } else {
            paste_block();
          }
          break;
        case kScanAltF3:
          if (m.report_layout_mode) {
            call(41, 8);
          } else if (m.designer_mode) {
            call(90, 9);
          }
          break;
        case kScanAltF4:
          if (block_marked()) {
            cancel_block();
          } else {
            mark_block();
          }
          break;
        default:
          break;
      }
      break;
    case kCmdRestoreField:  // F4
      if (m.report_layout_mode) {
        insert_field_code();
      } else if (m.designer_mode) {
        call(3, 10);
      }
      break;
    case kCmdExit:
      // Several keys share the exit command, so the scan code picks out F9 and F10 before the rest
      // are taken as leaving.
      if (m.designer_mode && key.scan == kScanF9) {
        call(3, 10);
      } else if (key.scan == kScanF10 && block_marked()) {
        block_operation(0);
      } else {
        leave(Leave::kExit);
      }
      break;
    case kCmdBackspace:
      if (block_marked()) {
        delete_block();
      } else {
        backspace();
      }
      break;
    case kCmdEscape:
      leave(Leave::kEscape);
      break;
    case kCmdEnter:
      enter(key);
      break;
    case kCmdLeft:
      if (after_home) {
        col_ = wanted_col_ = 0;
      } else {
        move_left();
      }
      break;
    case kCmdRight:
      if (after_home) {
        // Goes to the next multiple of the window's width or to the line's end: with width 78 and
        // a line of 200, column 10 leads to 78, then 156, then 200.
        col_ =
            std::min(line_length(row_), (col_ / request_.width + 1) * request_.width);
        wanted_col_ = col_;
      } else {
        move_right();
      }
      break;
    case kCmdTab:
      if (m.designer_mode) {
        call(11, 4);
      } else if (m.report_mode) {
        insert_tab_code();
      } else if (!m.report_layout_mode) {
        leave(Leave::kTab);
      }
      break;
    case kCmdShiftTab:
      if (!m.designer_mode && !m.report_layout_mode) leave(Leave::kShiftTab);
      break;
    case kCmdDel:
      if (block_marked()) {
        delete_block();
      } else {
        delete_at_cursor();
      }
      break;
    case kCmdIns:
      insert_on_ = !insert_on_;
      break;
    case kCmdEnd:
      col_ = wanted_col_ = line_length(row_);
      break;
    case kCmdClearToEnd:
      // Ctrl-PgDn arrives with the same command as clearing to the line end, and has its own
      // meaning in a report body alone.
      if (key.scan == kScanCtrlPgDn && m.report_mode && !m.designer_mode &&
          !m.report_layout_mode) {
        call(16, 9);
      } else {
        delete_to_line_end();
      }
      break;
    case kCmdWordLeft:
      word_left();
      break;
    case kCmdWordRight:
      word_right();
      break;
    case kCmdUp:
      // F8 comes in as Up and F5 as Down, so the scan code has to be tested before the key is
      // treated as a cursor move.
      if (key.scan == kScanF8) {
        toggle_attribute(2);  // underline
      } else if (after_home_home) {
        // The table is started again from the first line instead of scrolling up line by line, and
        // the cursor is set after the drawing.
        kept_ = 0;
        lines_ = {};
        lines_[0] = first_line();
        draw_window();
        row_ = col_ = wanted_col_ = 0;
      } else if (after_home) {
        page_up();
      } else {
        move_up();
      }
      break;
    case kCmdDown:
      if (key.scan == kScanF5) {
        if (m.designer_mode) {
          call(7, 4);
        } else if (!m.report_layout_mode) {
          leave(Leave::kF5);
        }
      } else if (after_home_home) {
        // follow scrolls or lays the text out as needed to show its end, and sets the row and
        // column; the wanted column is then brought into line.
        follow(static_cast<uint16_t>(buffer_.text_length()));
        wanted_col_ = col_;
      } else if (after_home) {
        page_down();
      } else {
        move_down();
      }
      break;
    case kCmdCtrlBackspace:
      delete_word();
      break;
    case kCmdPageUp:
      page_up();
      break;
    case kCmdPageDown:
      page_down();
      break;
    case kCmdShell:
      call(12, 9);
      break;
    default:
      break;  // 2, 3, 4, 6, 7, 28, 255 and codes the editor does not use
  }
}

}  // namespace zq
