// Laying out one screen line of a long text from its line-table entry:
// which characters and codes the line shows, in which attributes, where
// it ends and where the next line begins.
//
// Word wrap: a run that does not fit ends the line after its last blank
// that fits; a blank exactly at the wrap point is swallowed, and a second
// one directly after it too; a word longer than the line is cut only at
// column 0. Without wrap a line runs to its line break.
//
// Codes (first data byte = kind): 66 switches attribute bits on or off
// (data byte 1 the bits, data byte 4 odd = on) and takes no room, nor do
// other kinds above 64; 64 advances to the column in data bytes 1-2; 2 is
// a field data byte 1 columns wide (its picture, or in a report body
// character 178 per column); 1 ends the line like a line break; the other
// kinds up to 64 stand on a labelled line of their own (code_display.h),
// which the cursor counts as one column. In a panel's screen text a code
// other than a field marker or a column takes one column.

#ifndef ZQ_EDITOR_LINE_LAYOUT_H_
#define ZQ_EDITOR_LINE_LAYOUT_H_

#include <cstdint>
#include <vector>

#include "editor/code_display.h"
#include "editor/text_buffer.h"

namespace zq {

// One entry of the editor's line table.
struct LineEntry {
  static constexpr uint8_t kAfterBreak = 255;
  uint16_t start = 0;   // the item the line begins at (0 = unused)
  uint16_t length = 0;  // display length in columns
  uint8_t skip = 0;     // characters of that run shown on earlier lines
  uint8_t attributes = 0;
  bool used() const { return start != 0; }
  bool operator==(const LineEntry&) const = default;
};

inline constexpr uint8_t kAttributeCode = 66;
inline constexpr uint8_t kColumnCode = 64;
inline constexpr uint8_t kFieldCode = 2;

struct LaidOutCell {
  uint8_t ch = ' ';
  uint8_t attributes = 0;  // the attribute set (1 bold, 2 underline, 4 third)
  uint16_t position = 0;   // the character or code it shows
};

struct LineLayout {
  enum class Ending { kLineBreak, kWrap, kEnd, kCode };
  std::vector<LaidOutCell> cells;
  // Drawn after the cells but not reachable by the cursor: the rest of a
  // code's labelled line.
  std::vector<uint8_t> tail;
  Ending ending = Ending::kEnd;
  // The place just after the last cell: the line break, the first
  // character left for the next line, or the end of the text.
  uint16_t end_position = 0;
  LineEntry next;  // unused after the last line
  // Where the line's text starts (the run character after those skipped).
  uint16_t first_position = 0;
};

class LineLayouter {
 public:
  LineLayouter(TextBuffer& buffer, int width, bool no_wrap)
      : buffer_(buffer), width_(width), no_wrap_(no_wrap) {}
  void configure(int width, bool no_wrap) {
    width_ = width;
    no_wrap_ = no_wrap;
  }
  // How codes are shown: a report body fills field codes; a panel's
  // screen text shows its codes as marks; the labels come from `texts`.
  void show_codes(bool report_mode, bool designer_mode, ShortTexts texts) {
    report_mode_ = report_mode;
    designer_mode_ = designer_mode;
    texts_ = std::move(texts);
  }
  // Lays out the line of `entry`, merging following runs as it reaches
  // them. Moves the buffer's cursor.
  LineLayout layout(const LineEntry& entry);

 private:
  // True when the buffer was moved on to the next item already.
  bool take_run(LineLayout& line, uint8_t& attributes);
  void take_code(LineLayout& line, uint8_t& attributes, bool& ends);
  void take_field(LineLayout& line, const std::vector<uint8_t>& data,
                  uint8_t attributes, uint16_t at);
  // True when the item before the code at the cursor is a section marker.
  bool follows_section_marker();

  TextBuffer& buffer_;
  int width_;
  bool no_wrap_;
  bool report_mode_ = false;
  bool designer_mode_ = false;
  ShortTexts texts_ = [](int) { return std::string(); };
};

}  // namespace zq

#endif  // ZQ_EDITOR_LINE_LAYOUT_H_
