// The editor's functions of group 9: embedded report codes inserted from
// menus, character attributes switched on and off, and marked blocks
// copied, cut, deleted and pasted.

#include <algorithm>

#include "editor/attribute_codes.h"
#include "editor/block_text.h"
#include "editor/calculated_value.h"
#include "editor/code_display.h"
#include "editor/long_text_editor.h"

namespace zq {

namespace {

constexpr int kDesignerGroup = 10;
constexpr int kMayCutFieldsFunction = 9;  // group 10
// The field markers of a block cut in designer mode are recorded (7), and
// given up when another cut replaces the block (8).
constexpr int kRecordCutFieldsFunction = 7;
constexpr int kDropCutFieldsFunction = 8;
constexpr int kBodyScanGroup = 13;
constexpr int kDialogsGroup = 3;
constexpr uint8_t kFirstDeletableKind = 11;
constexpr int kFirstSection = 1;

bool holds_field_codes(std::span<const uint8_t> stored) {
  for (size_t i = 0; i < stored.size();) {
    const uint8_t b = stored[i];
    if (b == TextBuffer::kLineBreak) {
      i += 1;
    } else if (b == TextBuffer::kCode && i + 2 < stored.size()) {
      if (stored[i + 2] == kFieldCode) return true;
      i += 2u + stored[i + 1];
    } else {
      i += 1u + b;
    }
  }
  return false;
}

}  // namespace

uint16_t LongTextEditor::typing_position() {
  const uint16_t typing = buffer_.mark(TextBuffer::kTypingMark);
  return typing != 0 ? typing : cursor_position();
}

void LongTextEditor::redraw_around(uint16_t position, uint16_t edited_from) {
  // The leading byte of a run shows as its first character (the line of a
  // boundary is the line that shows what follows it).
  buffer_.place(1, position);
  if (buffer_.on_run()) position = buffer_.cursor();
  // An edit that left the top row's start alone keeps the window where it
  // is when the cursor is still in it. Characters put at an item boundary
  // may join the run that ends there: an edit at p can change the bytes
  // from p - 1 on.
  const bool top_kept = entry(0).used() && edited_from > entry(0).start + 1 &&
                        edited_from >= rows_[0].first_position;
  if (top_kept) {
    buffer_.set_mark(TextBuffer::kSavedCursor, position);
    draw_window();
    position = buffer_.mark(TextBuffer::kSavedCursor);
  }
  if (!top_kept || !locate(position)) show_position(position, row_);
  wanted_col_ = col_;
}

void LongTextEditor::mark_block() {
  const uint16_t at = cut_at(buffer_, cursor_position());
  buffer_.set_mark(TextBuffer::kBlockMark, at);
  redraw_around(at);
}

void LongTextEditor::cancel_block() {
  const uint16_t at = cursor_position();
  buffer_.set_mark(TextBuffer::kBlockMark, 0);
  redraw_around(at);
}

std::pair<uint16_t, uint16_t> LongTextEditor::block_edges() {
  const uint16_t mark = buffer_.mark(TextBuffer::kBlockMark);
  const uint16_t cursor = cursor_position();
  const uint16_t high = cut_at(buffer_, std::max(mark, cursor));
  // Cutting the lower edge moves the upper one: the buffer keeps it.
  buffer_.set_mark(TextBuffer::kSavedCursor, high);
  const uint16_t low = cut_at(buffer_, std::min(mark, cursor));
  return {low, buffer_.mark(TextBuffer::kSavedCursor)};
}

// ---- attributes (functions 100, 10, 1) ----

void LongTextEditor::toggle_attribute(int attribute) {
  host_.run_in_group(kEditorGroup, [&] {
    if (!may_change()) return;
    if (block_marked()) {
      const auto [from, to] = block_edges();
      set_attribute_over(buffer_, from, to, attribute);
      buffer_.set_mark(TextBuffer::kBlockMark, 0);
      modified_ = true;
      redraw_around(from);
      return;
    }
    const uint32_t length = buffer_.text_length();
    const uint16_t at = toggle_attribute_at(buffer_, typing_position(), attribute);
    if (buffer_.text_length() != length) modified_ = true;
    buffer_.set_mark(TextBuffer::kTypingMark, at);
    typing_mark_set_ = true;
    redraw_around(at);
  });
}

void LongTextEditor::attribute_menu() {
  const int chosen = host_.choose_entry(kAttributeMenuScreen, kAttributeCount + 1);
  if (chosen >= 1 && chosen <= kAttributeCount) toggle_attribute(chosen);
}

void LongTextEditor::remove_attribute_code(const std::vector<uint8_t>& data) {
  host_.run_in_group(kEditorGroup, [&] {
    const uint16_t at = buffer_.item_position();
    // Earlier texts gave every attribute the number 1: the bit decides.
    const int by_bit = attribute_number_of(data);
    const int attribute = by_bit != 0 ? by_bit : data[2];
    if (!host_.ask_yes_no(kFirstRemoveAttributeScreen + attribute)) return;
    remove_attribute_pair(buffer_, at);
    modified_ = true;
    // The partner may stand before the window.
    redraw_around(std::min<uint16_t>(at, static_cast<uint16_t>(buffer_.text_length())),
                  0);
  });
}

bool LongTextEditor::remove_attribute_pairs_at_cursor() {
  bool removed = false;
  host_.run_in_group(kEditorGroup, [&] {
    for (;;) {
      buffer_.place(1, buffer_.mark(TextBuffer::kSavedCursor));
      if (buffer_.on_run() && buffer_.run_left() == 0) buffer_.next_item();
      if (buffer_.item_byte() != TextBuffer::kCode ||
          attribute_bit_of(buffer_.code_data()) == 0) {
        return;
      }
      // The cursor mark moves back when the partner stood before it.
      remove_attribute_pair(buffer_, buffer_.item_position());
      removed = true;
    }
  });
  return removed;
}

// ---- the text as the host's functions see it ----

std::vector<uint8_t> LongTextEditor::code_at_cursor() {
  place_buffer(cursor_position());
  return buffer_.item_byte() == TextBuffer::kCode ? buffer_.code_data()
                                                  : std::vector<uint8_t>{};
}

bool LongTextEditor::insert_code_at_cursor(std::span<const uint8_t> data) {
  if (data.empty() || !request_.editable) return false;
  if (buffer_.text_length() + data.size() + 4 >= TextBuffer::kMaxTextLength)
    return false;
  const uint16_t at = cut_at(buffer_, typing_position());
  insert_code_at(buffer_, at, data);
  modified_ = true;
  redraw_around(at);
  return true;
}

std::vector<std::vector<uint8_t>> LongTextEditor::codes_to_remove() {
  const uint16_t cursor = cursor_position();
  uint16_t from = cursor;
  uint16_t to = position_at(row_, line_length(row_));
  if (block_marked()) {
    const uint16_t mark = buffer_.mark(TextBuffer::kBlockMark);
    from = std::min(mark, cursor);
    to = std::max(mark, cursor);
  }
  std::vector<std::vector<uint8_t>> codes;
  buffer_.place(first_line().start, from);
  while (!buffer_.at_text_end() && buffer_.item_position() < to) {
    if (buffer_.item_byte() == TextBuffer::kCode) codes.push_back(buffer_.code_data());
    buffer_.next_item();
  }
  place_buffer(cursor);
  return codes;
}

// ---- blocks (functions 20, 14 and the paste of group 13) ----

bool LongTextEditor::joined_lines_fit(uint16_t low, uint16_t high) {
  // Each line laid out from the top: the first is the one `low` is on,
  // the last the one `high` is on (a line holds the places from its
  // first character up to the next line's).
  int before = 0;
  int after = 0;
  LineEntry e = first_line();
  for (;;) {
    const LineLayout l = layouter_.layout(e);
    const bool last = !l.next.used();
    const uint16_t next_first = last ? 0xFFFF : first_of(l.next);
    auto columns = [&](auto keep) {
      return static_cast<int>(std::count_if(l.cells.begin(), l.cells.end(), keep));
    };
    if (low >= l.first_position && (low < next_first || last)) {
      before = columns([&](const LaidOutCell& c) { return c.position < low; });
    }
    if (high >= l.first_position && (high < next_first || last)) {
      after = columns([&](const LaidOutCell& c) { return c.position >= high; });
      break;
    }
    if (last) break;
    e = l.next;
  }
  return before + after <= request_.width;
}

void LongTextEditor::block_operation(int how) {
  host_.run_in_group(kEditorGroup, [&] {
    if (how != 0 && !may_change()) return;
    const bool designer = request_.modes.designer_mode;
    // The designer's text is the panel's window: a cut may not leave a
    // line wider than it. Refused before the designer gives up anything.
    if (how != 0 && designer) {
      const uint16_t mark = buffer_.mark(TextBuffer::kBlockMark);
      const uint16_t cursor = cursor_position();
      if (!joined_lines_fit(std::min(mark, cursor), std::max(mark, cursor))) {
        host_.notice(kJoinedTooWideScreen);
        place_buffer(cursor);
        return;
      }
    }
    // A cut replaces the held block: the fields of markers cut before are
    // given up first.
    if (how == 1 && designer)
      host_.call_function(kDropCutFieldsFunction, kDesignerGroup);
    if (how != 0 && designer &&
        !host_.call_function(kMayCutFieldsFunction, kDesignerGroup)) {
      return;
    }
    const bool cursor_first = cursor_position() <= buffer_.mark(TextBuffer::kBlockMark);
    const auto [from, to] = block_edges();
    if (how < 2) {
      block_.bytes = stored_items(buffer_, from, to);
      block_.held = true;
      const EditorModes& m = request_.modes;
      if (!holds_field_codes(block_.bytes)) {
        block_.kind = kPlainBlock;
      } else if (m.designer_mode) {
        block_.kind = kFieldMarkerBlock;
        if (how == 1) host_.call_function(kRecordCutFieldsFunction, kDesignerGroup);
      } else {
        block_.kind = m.report_mode ? kReportFieldCodeBlock : kFieldCodeBlock;
      }
    }
    buffer_.set_mark(TextBuffer::kBlockMark, 0);
    if (how >= 1) {
      remove_items(buffer_, from, to);
      modified_ = true;
      redraw_around(from);
    } else {
      redraw_around(cursor_first ? from : to, from);
    }
  });
}

void LongTextEditor::delete_block() {
  bool confirmed = false;
  host_.run_in_group(kEditorGroup,
                     [&] { confirmed = host_.ask_yes_no(kDeleteBlockScreen); });
  if (confirmed) {
    block_operation(2);
  } else {
    redraw_around(cursor_position());
  }
}

bool LongTextEditor::paste_suits() const {
  if (!block_.held) return false;
  const EditorModes& m = request_.modes;
  switch (block_.kind) {
    case kPlainBlock:
      return true;
    case kFieldMarkerBlock:
      return m.designer_mode;
    case kFieldCodeBlock:
      return m.report_layout_mode && !m.report_mode;
    case kReportFieldCodeBlock:
      return m.report_layout_mode && m.report_mode;
    default:
      return false;
  }
}

void LongTextEditor::paste_block() {
  if (!paste_suits()) return;
  host_.run_in_group(kBodyScanGroup, [&] {
    if (buffer_.text_length() + buffer_size_of(block_.bytes) >=
        TextBuffer::kMaxTextLength) {
      return;
    }
    if (!may_change()) return;
    const uint16_t at = cut_at(buffer_, cursor_position());
    insert_items(buffer_, at, block_.bytes);
    modified_ = true;
    redraw_around(at);
  });
}

// ---- report codes (functions 4, 7, 8 and function 5 of group 3) ----

int LongTextEditor::section_at(uint16_t position) {
  int section = kFirstSection;
  buffer_.seek(1);
  buffer_.step_forward();
  while (!buffer_.at_text_end() && buffer_.item_position() < position) {
    if (buffer_.item_byte() == TextBuffer::kCode) {
      if (const int s = section_begun_by(buffer_.code_data()); s != 0) section = s;
    }
    buffer_.next_item();
  }
  return section;
}

bool LongTextEditor::insert_codes(const CodeInsertion& insertion) {
  if (insertion.codes.empty() || !may_change()) return false;
  uint32_t size = 0;
  for (const CodeData& c : insertion.codes) size += static_cast<uint32_t>(c.size()) + 4;
  if (buffer_.text_length() + size >= TextBuffer::kMaxTextLength) return false;
  uint16_t at = cut_at(buffer_, typing_position());
  const uint16_t first = at;
  for (const CodeData& c : insertion.codes) at = insert_code_at(buffer_, at, c);
  modified_ = true;
  redraw_around(insertion.cursor_on_first ? first : at);
  return true;
}

void LongTextEditor::report_code_menu() {
  host_.run_in_group(kEditorGroup, [&] {
    ReportCodeMenu menu(host_, request_.report_panel);
    const std::optional<CodeInsertion> chosen =
        menu.choose(section_at(cursor_position()));
    if (chosen && chosen->text_rebuilt) {
      if (may_change()) {
        show_rebuilt_text();
      } else {
        draw_window();
      }
      return;
    }
    // A list the step showed may have drawn over the window.
    if (!chosen || !insert_codes(*chosen)) {
      draw_window();
      return;
    }
    if (chosen->calculation_variable != 0) {
      calculation_variable_ = chosen->calculation_variable;
      leave(Leave::kWriteCalculation);
    }
  });
}

void LongTextEditor::insert_tab_code() {
  host_.run_in_group(kEditorGroup, [&] {
    ReportCodeMenu menu(host_, request_.report_panel);
    if (std::optional<CodeData> code = menu.tab())
      insert_codes({{std::move(*code)}, false});
  });
}

void LongTextEditor::insert_field_code() {
  host_.run_in_group(kDialogsGroup, [&] {
    ReportCodeMenu menu(host_, request_.report_panel);
    std::optional<CodeData> code = menu.field(section_at(cursor_position()));
    // The field list drew over the window.
    if (!code || !insert_codes({{std::move(*code)}, false})) {
      draw_window();
      return;
    }
    if (!request_.modes.report_mode) host_.notice(kFieldInsertedScreen);
  });
}

void LongTextEditor::delete_line_code(const std::vector<uint8_t>& data) {
  host_.run_in_group(kEditorGroup, [&] {
    const uint8_t kind = data[0];
    const uint16_t at = buffer_.item_position();
    if (kind == kLinkedReportOpen) {
      if (host_.ask_yes_no(kRemoveLinkedReportScreen)) remove_linked_report(at);
      return;
    }
    if (kind < kFirstDeletableKind) return;
    // A calculated value is asked about. Its two objects are left in the
    // scratch store: the pointers come from the stored text and may name
    // objects of an earlier session, which freeing would destroy.
    if (kind == kCalculatedValueCode && !host_.ask_yes_no(kDeleteBlockScreen)) return;
    buffer_.seek(at);
    buffer_.step_forward();
    buffer_.remove_code();
    modified_ = true;
    redraw_around(at);
  });
}

void LongTextEditor::remove_linked_report(uint16_t opening) {
  // The opening code, the section markers of the linked report and its
  // closing code go; what was written in its sections stays. Linked
  // reports may nest: the closing code is the one that balances.
  std::vector<uint16_t> doomed;
  int depth = 0;
  buffer_.seek(opening);
  buffer_.step_forward();
  while (!buffer_.at_text_end()) {
    if (buffer_.item_byte() == TextBuffer::kCode) {
      const std::vector<uint8_t> d = buffer_.code_data();
      const uint8_t kind = d.empty() ? 0 : d[0];
      if (kind == kLinkedReportOpen) {
        if (depth == 0) doomed.push_back(buffer_.item_position());
        ++depth;
      } else if (kind == kLinkedReportClose) {
        --depth;
        if (depth == 0) {
          doomed.push_back(buffer_.item_position());
          break;
        }
      } else if (depth == 1 && kind >= kSectionMarkerFirst &&
                 kind <= kSectionMarkerLast) {
        doomed.push_back(buffer_.item_position());
      }
    }
    buffer_.next_item();
  }
  for (size_t i = doomed.size(); i-- > 0;) {
    buffer_.seek(doomed[i]);
    buffer_.step_forward();
    buffer_.remove_code();
  }
  modified_ = true;
  redraw_around(opening);
}

}  // namespace zq
