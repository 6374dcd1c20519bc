/*
 * Turns one line-table entry into the cells of a screen line and into the entry of the line after
 * it. The loop in layout walks the buffer item by item, handing runs to take_run and codes to
 * take_code, until one of them, a line break or the end of the text closes the line. Both append
 * to the same cells, so the room left is the width less the cells so far. The attribute set is
 * passed along by reference and goes into the next entry, so lines must be laid out in text order
 * for it to be right.
 */
#include "editor/line_layout.h"

#include <algorithm>

#include "editor/code_templates.h"
#include "platform/coding.h"

namespace zq {

namespace {

constexpr uint8_t kFieldFill = 0xFA;  // a middle dot per column of a field
constexpr uint8_t kCodeMark = 0x04;   // one column for other visible codes
constexpr uint8_t kReportFieldFill = 178;

}  // namespace

LineLayout LineLayouter::layout(const LineEntry& entry) {
  LineLayout line;
  uint8_t attributes = entry.attributes;
  buffer_.seek(entry.start);
  buffer_.step_forward();
  // kAfterBreak is a marker for a line that follows a line break, not a count, so nothing is
  // skipped for it. A real count moves past the characters shown on earlier lines.
  if (buffer_.on_run() && entry.skip != LineEntry::kAfterBreak) {
    buffer_.move_in_run(entry.skip);
  }
  line.first_position = buffer_.cursor();
  for (;;) {
    const uint8_t b = buffer_.item_byte();
    if (b == 0) {
      line.ending = LineLayout::Ending::kEnd;
      line.end_position = buffer_.item_position();
      return line;
    }
    if (b == TextBuffer::kLineBreak) {
      line.ending = LineLayout::Ending::kLineBreak;
      line.end_position = buffer_.item_position();
      line.next = {buffer_.item_end_position(), 0, LineEntry::kAfterBreak, attributes};
      return line;
    }
    if (b == TextBuffer::kCode) {
      bool ends = false;
      take_code(line, attributes, ends);
      if (ends) return line;
      buffer_.next_item();
      continue;
    }
    const bool advanced = take_run(line, attributes);
    if (line.ending == LineLayout::Ending::kWrap) return line;
    if (!advanced) buffer_.next_item();
  }
}

// Compares r, the characters left in the run, with f, the columns left on the line. For width 10
// and "hello world foo", r is 15 and f is 10; character 10 is not a blank, so the search goes back
// to the blank at 5, the line takes characters 0 to 5 and the next entry skips 6.
bool LineLayouter::take_run(LineLayout& line, uint8_t& attributes) {
  buffer_.merge_following_runs();
  const int n = buffer_.item_byte();
  const int index = n - buffer_.run_left();
  const uint16_t first = static_cast<uint16_t>(buffer_.item_position() + 1);
  // Moves by the difference from the present index, so it may be called for indexes in any order;
  // the buffer's cursor stays at the character read last.
  auto char_at = [&](int i) {
    buffer_.move_in_run(i - (n - buffer_.run_left()));
    return buffer_.byte_at_cursor();
  };
  auto take = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      line.cells.push_back({char_at(i), attributes, static_cast<uint16_t>(first + i)});
    }
  };
  auto wrap_at = [&](int next_index) {
    line.ending = LineLayout::Ending::kWrap;
    line.end_position = static_cast<uint16_t>(first + std::min(next_index, n));
    line.next = {buffer_.item_position(), 0, static_cast<uint8_t>(next_index),
                 attributes};
  };
  const int r = n - index;
  const int f = width_ - static_cast<int>(line.cells.size());
  if (no_wrap_ || r < f) {
    take(index, n);
    buffer_.move_in_run(n);
    return false;
  }
  if (r == f) {
    take(index, n);
    // A line filled exactly ends here when another run follows.
    buffer_.next_item();
    // A code here may take no room and a line break belongs to this line, so the line is closed
    // early just for a run; otherwise the loop reads the item as part of this line.
    if (buffer_.on_run()) {
      line.ending = LineLayout::Ending::kWrap;
      line.end_position = buffer_.cursor();
      line.next = {buffer_.item_position(), 0, 0, attributes};
    }
    return true;
  }
  // r > f: the run does not fit.
  if (char_at(index + f) == ' ') {
    take(index, index + f);
    // With width 5 and "hello  world", characters 5 and 6 are the two swallowed blanks, so next
    // becomes 7 and the next line starts with "world".
    int next = index + f + 1;
    if (next < n && char_at(next) == ' ') ++next;
    wrap_at(next);
    return true;
  }
  int last_blank = -1;
  for (int i = index + f - 1; i >= index; --i) {
    if (char_at(i) == ' ') {
      last_blank = i;
      break;
    }
  }
  if (last_blank >= 0) {
    take(index, last_blank + 1);
    wrap_at(last_blank + 1);
  } else if (line.cells.empty()) {
    take(index, index + f);
    wrap_at(index + f);
  } else {
    wrap_at(index);  // the word goes whole to the next line
  }
  return true;
}

void LineLayouter::take_field(LineLayout& line, const std::vector<uint8_t>& data,
                              uint8_t attributes, uint16_t at) {
  const int width = std::max<int>(1, data.size() >= 2 ? data[1] : 1);
  if (designer_mode_) {
    for (int i = 0; i < width; ++i) line.cells.push_back({kFieldFill, attributes, at});
    return;
  }
  // The picture follows the path: data byte 3 is the path's length.
  std::span<const uint8_t> picture;
  // With a path of two bytes, data byte 6 is the picture's length and the picture starts at byte
  // 7. The test makes sure the length byte exists, and the length is then cut to the bytes really
  // there.
  if (data.size() >= 4 && data.size() > 4u + data[3]) {
    const size_t at_picture = 4u + data[3];
    const size_t length =
        std::min<size_t>(data[at_picture], data.size() - at_picture - 1);
    picture = std::span<const uint8_t>(data).subspan(at_picture + 1, length);
  }
  for (int i = 0; i < width; ++i) {
    uint8_t ch = kReportFieldFill;
    if (!report_mode_) ch = static_cast<size_t>(i) < picture.size() ? picture[i] : ' ';
    // The columns of a field share the position of its one code, so a position is not unique to a
    // cell.
    line.cells.push_back({ch, attributes, at});
  }
}

bool LineLayouter::follows_section_marker() {
  const uint16_t at = buffer_.item_position();
  bool marker = false;
  if (at > 0) {
    buffer_.step_back();
    if (buffer_.item_byte() == TextBuffer::kCode) {
      const std::vector<uint8_t> before = buffer_.code_data();
      marker = !before.empty() && before[0] >= kSectionMarkerFirst &&
               before[0] <= kSectionMarkerLast;
    }
  }
  // take_code goes on to use the end of the code being laid out, so the cursor has to return to it
  // after the look back.
  buffer_.seek(at);
  buffer_.step_forward();
  return marker;
}

void LineLayouter::take_code(LineLayout& line, uint8_t& attributes, bool& ends) {
  const std::vector<uint8_t> data = buffer_.code_data();
  const uint16_t at = buffer_.item_position();
  const uint8_t kind = data.empty() ? 0 : data[0];
  auto cells = [&](int count, uint8_t ch) {
    for (int i = 0; i < count; ++i) line.cells.push_back({ch, attributes, at});
  };
  auto end_line = [&](LineLayout::Ending how, uint16_t next_start) {
    line.ending = how;
    line.end_position = at;
    line.next = {next_start, 0, 0, attributes};
    ends = true;
  };
  if (kind == kAttributeCode) {
    if (data.size() >= 5) {
      if (data[4] & 1) {
        attributes |= data[1];
      } else {
        attributes &= static_cast<uint8_t>(~data[1]);
      }
    }
  } else if (kind > kColumnCode) {
    // invisible
  } else if (kind == kColumnCode) {
    // Pads with blanks up to the column: with 4 cells and column 10 it adds 6, and none when the
    // line is already past it. With wrap the column is capped at the width, so the padding cannot
    // overflow the line.
    const int column = data.size() >= 3 ? get_u16(data.data() + 1) : 0;
    const int limit = no_wrap_ ? column : std::min(column, width_);
    cells(std::max(0, limit - static_cast<int>(line.cells.size())), ' ');
  } else if (kind == kFieldCode) {
    take_field(line, data, attributes, at);
  } else if (designer_mode_) {
    // Tested before line ends and labelled lines, so in a panel's screen text those codes become a
    // mark and do not end the line.
    cells(1, kCodeMark);
  } else if (kind == kLineEndCode) {
    if (line.cells.empty() && follows_section_marker()) {
      line.tail.assign(25, ' ');
      const std::string label = texts_(kEmptySectionLineText);
      line.tail.insert(line.tail.end(), label.begin(), label.end());
    }
    end_line(LineLayout::Ending::kCode, buffer_.item_end_position());
    return;
  } else if (code_has_own_line(kind)) {
    if (!line.cells.empty()) {
      // The next entry starts at this same code, which is then met again on an empty line and gets
      // its label there.
      end_line(LineLayout::Ending::kWrap, at);
      return;
    }
    std::vector<uint8_t> label = code_label_line(data, std::max(1, width_), texts_);
    line.cells.push_back({label[0], attributes, at});
    line.tail.assign(label.begin() + 1, label.end());
    end_line(LineLayout::Ending::kCode, buffer_.item_end_position());
    // end_line has set this to the code's own position. It must lie past the code, or columns 0
    // and 1 would both stand for the same place.
    line.end_position = buffer_.item_end_position();
    return;
  }
  if (!no_wrap_ && static_cast<int>(line.cells.size()) > width_) {
    // A code wider than the room left goes to the next line, unless it
    // stands alone.
    const size_t before =
        std::count_if(line.cells.begin(), line.cells.end(),
                      [&](const LaidOutCell& c) { return c.position != at; });
    if (before > 0) {
      // The cells of this code are the last ones and share its position, so cutting to the count
      // of the others drops exactly those, and the code is laid out again on the next line.
      line.cells.resize(before);
      line.ending = LineLayout::Ending::kWrap;
      line.end_position = at;
      line.next = {at, 0, 0, attributes};
      ends = true;
      return;
    }
    line.cells.resize(width_);
  }
}

}  // namespace zq
