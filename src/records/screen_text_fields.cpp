/*
 * Lays out a content stream as the panel window draws it to learn where each field marker stands,
 * then makes the panel's fields follow. field_marker_places moves a Cursor through the stream's
 * items; fields_from_text applies the places to a copy of the panel, which replaces the original
 * only after the last check has passed.
 */
#include "records/screen_text_fields.h"

#include <algorithm>
#include <map>

#include "records/field_value.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

// A separator line's title starts this far in.
constexpr int kSeparatorIndent = 4;

// The drawing's position as the text is laid out.
class Cursor {
 public:
  Cursor(int width, int lines) : width_(width), lines_(lines), room_(width) {}

  bool line_empty() const { return room_ == width_; }
  bool lines_left() const { return row_ < lines_; }
  int col() const { return width_ - room_; }
  int row() const { return row_; }
  int room() const { return room_; }

  void next_line() {
    ++row_;
    room_ = width_;
  }
  void take(int columns) { room_ = std::max(0, room_ - columns); }

  // fit_run: writes what fits of `chars` on the line, breaking at blanks;
  // returns what is left.
  std::span<const uint8_t> fit(std::span<const uint8_t> chars) {
    // With no room left the text comes back whole, and the caller tries again on a new line.
    const size_t r = static_cast<size_t>(room_);
    if (r == 0) return chars;
    if (chars.size() <= r) {
      take(static_cast<int>(chars.size()));
      return {};
    }
    const bool empty_line = line_empty();
    room_ = 0;
    // The text fills the line exactly up to a blank: that blank and at most one more are dropped
    // at the break.
    if (chars[r] == ' ') {
      size_t skip = r + 1;
      if (skip < chars.size() && chars[skip] == ' ') ++skip;
      return chars.subspan(skip);
    }
    // With 20 columns, "one two three four five " breaks at the blank at 18, and "five " goes to
    // the next line.
    for (size_t b = r - 1; b >= 1; --b) {
      if (chars[b] == ' ') return chars.subspan(b + 1);
    }
    // A word without a blank is cut only if it had the whole line; otherwise it moves down uncut.
    return empty_line ? chars.subspan(r) : chars;
  }

 private:
  int width_;
  int lines_;
  int row_ = 0;
  int room_;
};

struct Rectangle {
  int col, row, width, height;
  // Edges are exclusive: a field at column 0, 5 wide, does not overlap one at column 5.
  bool overlaps(const Rectangle& o) const {
    return col < o.col + o.width && o.col < col + width && row < o.row + o.height &&
           o.row < row + height;
  }
};

}  // namespace

std::vector<MarkerPlace> field_marker_places(std::span<const uint8_t> stream, int width,
                                             int lines) {
  std::vector<MarkerPlace> places;
  // Without columns no text would ever fit, and the wrapping loop below would not end.
  if (width <= 0) return places;
  Cursor cursor(width, lines);
  ContentReader reader(stream);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    switch (item.kind) {
      case ContentItem::Kind::kLineBreak:
        cursor.next_line();
        break;
      case ContentItem::Kind::kCode: {
        std::span<const uint8_t> data = item.bytes;
        if (data.empty() || data[0] == kAttributeCodeKind) break;
        const int columns = data.size() > 1 ? data[1] : 0;
        // Wrapping comes before the place is noted: after 15 of 20 columns, a marker 8 wide stands
        // at column 0 of the next row.
        if (columns > cursor.room()) cursor.next_line();
        if (data[0] == kFieldMarkerKind && data.size() >= 4) {
          places.push_back({data[3], columns, cursor.col(), cursor.row()});
        }
        cursor.take(columns);
        break;
      }
      case ContentItem::Kind::kRun: {
        std::span<const uint8_t> run = item.bytes;
        // The ';' itself takes no column: after ";Title" the cursor is at 4 + 5 = 9.
        if (cursor.line_empty() && !run.empty() && run[0] == ';') {
          cursor.take(kSeparatorIndent);
          run = run.subspan(1);
        }
        for (run = cursor.fit(run); !run.empty(); run = cursor.fit(run))
          cursor.next_line();
        break;
      }
      case ContentItem::Kind::kEnd:
        break;
    }
  }
  return places;
}

int fields_from_text(PanelDefinition& panel, std::span<const uint8_t> stream,
                     const NationalSettings& national, std::span<const int> held) {
  PanelDefinition changed = panel;
  std::map<int, MarkerPlace> placed;
  for (const MarkerPlace& p :
       field_marker_places(stream, panel.width(), panel.height())) {
    // A second marker of the same field is only text.
    if (changed.field(p.field)) placed.emplace(p.field, p);
  }
  for (const FieldEntry& e : panel.fields()) {
    const bool is_held = std::find(held.begin(), held.end(), e.number) != held.end();
    // Removal works on the copy, so the list being walked stays intact.
    if (!placed.count(e.number) && !is_held) changed.remove_field(e.number);
  }
  std::vector<Rectangle> taken;
  for (const auto& [number, p] : placed) {
    const FieldEntry e = *changed.field(number);
    // The size comes from the field, not from its marker: a field 5 wide whose marker says 1 still
    // covers 5 columns.
    const FieldRectangle size = field_rectangle(changed, e, national);
    const Rectangle r{p.col, p.row, size.width, size.height};
    if (r.col + r.width > panel.width() || r.row + r.height > panel.height()) {
      return kFieldOutsideWindowScreen;
    }
    for (const Rectangle& other : taken) {
      if (r.overlaps(other)) return kFieldOutsideWindowScreen;
    }
    taken.push_back(r);
    std::optional<FieldDescriptor> d = changed.descriptor(e);
    if (!d) continue;
    d->col = p.col;
    d->row = p.row;
    changed.put_descriptor(e, *d);
  }
  // Layout and links are made only now, when the removals and new places are complete.
  changed.lay_out_record();
  changed.link_navigation();
  if (!changed.fits_object()) return kDefinitionFullText;
  panel = std::move(changed);
  return 0;
}

}  // namespace zq
