// The full-screen editor of long texts: one text in the text buffer,
// shown in a window with word wrap or sideways scrolling, edited by the
// keys of its command table, and handed back to the caller as a result
// code and, when kept, a new text object.
//
// The line table holds 42 entries: lines kept above the window (so that
// scrolling back needs no search through the text), the window's rows and
// the line just below it. Row r of the window is entry kept + r.
//
// Main loop, per key:
//   without wrap, keep the cursor column in view (20 columns a step)
//   show the cursor, read a key
//   a command: the command table (leaving sets the exit code)
//   a character: typed, replaced or refused
// until the exit code is set; then a kept text is packed, the buffer
// closed.
//
// Internal errors: 5 a line that should exist has no entry, 112 the line
// table overflows.

#ifndef ZQ_EDITOR_LONG_TEXT_EDITOR_H_
#define ZQ_EDITOR_LONG_TEXT_EDITOR_H_

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "editor/editor_session.h"
#include "editor/line_layout.h"
#include "editor/report_code_menu.h"
#include "editor/text_buffer.h"

namespace zq {

class LongTextEditor final : private EditorText {
 public:
  static constexpr int kLineEntries = 42;
  static constexpr int kHighestLineIndex = 39;
  static constexpr int kSideStep = 20;
  static constexpr int kStartRow = 7;
  static constexpr int kMissingLineError = 5;
  static constexpr int kLineTableOverflow = 112;
  // Message 27 asks whether to keep a changed text.
  static constexpr int kKeepChangesMessage = 27;
  // Group 9 holds the editor's codes, attributes and blocks.
  static constexpr int kEditorGroup = 9;
  // Shift+F6: the attribute menu (three entries).
  static constexpr int kAttributeMenuScreen = 108;
  // Removing attribute code a asks question 256 + a.
  static constexpr int kFirstRemoveAttributeScreen = 256;
  // Removing a linked report asks question 122.
  static constexpr int kRemoveLinkedReportScreen = 122;
  // Deleting a marked block, or a calculated value, asks this question.
  static constexpr int kDeleteBlockScreen = 344;
  // A cut in the designer that would join lines wider than the window.
  static constexpr int kJoinedTooWideScreen = 224;
  // Shown after a field code is inserted outside a report body.
  static constexpr int kFieldInsertedScreen = 54;

  // Content kinds of the stored block: what it held and where it was cut.
  enum BlockKind {
    kPlainBlock = 0,
    kFieldMarkerBlock = 1,
    kFieldCodeBlock = 2,
    kReportFieldCodeBlock = 3
  };
  // At most this much of a word moves back when a deleted blank leaves it
  // split over two runs.
  static constexpr size_t kJoinedWordLimit = 80;

  LongTextEditor(TextBuffer& buffer, Screen& screen, EditorHost& host);
  ~LongTextEditor() override = default;

  EditResult edit(const EditRequest& request);

  // One key of a running edit, for the benchmark: the edit must have been
  // started with begin().
  void begin(const EditRequest& request);
  void take_key(const EditorKey& key);
  EditResult finish();
  bool done() const { return exit_code_ != 0; }
  // The block held for pasting (stored form) and its content kind; it
  // stays from one edit to the next.
  const std::vector<uint8_t>& held_block() const { return block_.bytes; }
  int held_block_kind() const { return block_.kind; }
  // Not 0 when the edit ended (saved, result 1) for a calculated value of
  // this report variable to be written: the text holds its placeholder
  // (calculated_value.h). Cleared when the next edit begins.
  int calculation_variable() const { return calculation_variable_; }

 private:
  // EditorText: what the host's functions see of the running edit.
  std::vector<uint8_t> code_at_cursor() override;
  bool insert_code_at_cursor(std::span<const uint8_t> data) override;
  std::vector<std::vector<uint8_t>> codes_to_remove() override;
  const std::vector<uint8_t>& held_items() const override { return block_.bytes; }
  void end_edit() override { leave(Leave::kExit); }

  enum class Leave {
    kEscape,
    kHelp,
    kTab,
    kShiftTab,
    kExit,
    kEditRecord,
    kF5,
    kField,
    kWriteCalculation
  };

  LineEntry& entry(int row) { return lines_[kept_ + row]; }
  int last_row() const { return request_.height - 1; }
  void check_table(int index) const;

  // Layout and drawing.
  void draw_window();
  // Lays out from `row` (or, with -1, from the line above the window)
  // down to the end of the window, drawing the window's rows.
  void relayout_from(int row);
  void draw_row(int row);
  uint8_t colour(uint8_t attribute_set) const;
  uint16_t first_of(const LineEntry& e);
  LineEntry first_line() const { return {1, 0, LineEntry::kAfterBreak, 0}; }
  // Places the window so that the line holding `position` is on
  // `wanted_row` (or higher when fewer lines precede it).
  void show_position(uint16_t position, int wanted_row);
  // False when there is no line to scroll to.
  bool scroll_up_one();
  bool scroll_down_one();
  LineEntry previous_line(const LineEntry& e);

  // The cursor.
  uint16_t position_at(int row, int col) const;
  uint16_t cursor_position() const { return position_at(row_, col_); }
  // Row and column of a position in the window; false when outside it.
  bool locate(uint16_t position);
  void follow(uint16_t position);
  int line_length(int row) const;
  bool row_used(int row) {
    return row >= 0 && row < request_.height && entry(row).used();
  }
  void move_left();
  void move_right();
  void move_up();
  void move_down();
  void page_up();
  void page_down();
  void word_right();
  void word_left();

  // Edits.
  bool may_change();
  void type_char(uint8_t c);
  void delete_at_cursor();
  void join_word_across_runs();
  void backspace();
  void enter(const EditorKey& key);
  void delete_to_line_end();
  void delete_word();
  // Deletes from the cursor up to `end`, keeping attribute codes.
  void delete_range(uint16_t end);
  // The row from which to lay out again after an edit at the cursor (-1:
  // the kept line above the window).
  int anchor();
  // Lays out again from the anchor row and follows the cursor mark.
  void after_edit(int anchor_row);
  void place_buffer(uint16_t position);

  // Codes, attributes and blocks (long_text_editor_codes.cpp).
  struct HeldBlock {
    bool held = false;
    int kind = kPlainBlock;
    std::vector<uint8_t> bytes;
  };
  bool block_marked() const { return buffer_.mark(TextBuffer::kBlockMark) != 0; }
  // Where the next character goes: the typing mark when set, else the
  // cursor's place on the screen.
  uint16_t typing_position();
  // Lays the window out again and puts the cursor on `position`: the
  // window stays when the edits (all at or after `edited_from`) left its
  // top row alone and the position is still in it; otherwise the line of
  // `position` goes on the cursor's row.
  void redraw_around(uint16_t position, uint16_t edited_from);
  void redraw_around(uint16_t position) { redraw_around(position, position); }
  void mark_block();
  void cancel_block();
  // The marked block as item boundaries, smaller first.
  std::pair<uint16_t, uint16_t> block_edges();
  void toggle_attribute(int attribute);
  void attribute_menu();
  void block_operation(int how);
  // Whether what is left of the first line of a block from `low` to
  // `high` and of its last line, joined when the block goes, fits the
  // window.
  bool joined_lines_fit(uint16_t low, uint16_t high);
  void delete_block();
  void paste_block();
  bool paste_suits() const;
  int section_at(uint16_t position);
  void report_code_menu();
  // After a function of another group replaced the buffer's text: it is
  // a change, laid out again from the top.
  void show_rebuilt_text();
  void insert_tab_code();
  void insert_field_code();
  // False when nothing was inserted (the window is not redrawn then).
  bool insert_codes(const CodeInsertion& insertion);
  void remove_attribute_code(const std::vector<uint8_t>& data);
  // Function 71: the attribute codes left at the saved cursor mark (the
  // rest of a line deleted) go with their partners; true when any went.
  bool remove_attribute_pairs_at_cursor();
  // A code that ends its line: refused for section markers and kinds
  // below 11; a linked report and a calculated value are asked about.
  void delete_line_code(const std::vector<uint8_t>& data);
  void remove_linked_report(uint16_t opening);

  EditorKey read_key();
  void command(const EditorKey& key);
  void step_off_section_marker();
  void call(int function, int group);
  void leave(Leave how, int code = 0);

  TextBuffer& buffer_;
  Screen& screen_;
  EditorHost& host_;
  EditRequest request_;
  LineLayouter layouter_;
  std::array<LineEntry, kLineEntries> lines_{};
  std::vector<LineLayout> rows_;  // the window's rows as laid out
  int kept_ = 0;
  int row_ = 0;
  int col_ = 0;
  int wanted_col_ = 0;
  int left_column_ = 0;
  bool insert_on_ = true;
  bool modified_ = false;
  int exit_code_ = 0;
  int result_ = 0;
  std::array<Key, 2> history_{};  // the key before, and the one before it
  HeldBlock block_;
  bool typing_mark_set_ = false;  // by the command of this key
  int calculation_variable_ = 0;
};

}  // namespace zq

#endif  // ZQ_EDITOR_LONG_TEXT_EDITOR_H_
