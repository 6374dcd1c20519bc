/*
 * Draws the list windows of a panel's linked fields, filling them with the records whose index key
 * begins with the key made from the calling record. The rectangle is cleared first, then the
 * target's file and index are opened and walked line by line. The key of the first line is kept
 * per panel and field in `started_`, so that a later draw can begin at the same place.
 */
#include "panels/link_windows.h"

#include <algorithm>

#include "records/link_lookup.h"
#include "panels/list_columns.h"
#include "panels/list_window.h"
#include "panels/panel_drawing.h"
#include "records/record_file.h"
#include "records/record_keys.h"

namespace zq {

void LinkWindows::draw(const PanelDefinition& panel, std::span<const uint8_t> record) {
  panel.for_each_field([&](const FieldEntry& f) {
    if (!f.has_link() || f.is_hidden()) return;
    std::optional<LinkDefinition> link = panel.link(f);
    if (link && (link->options & LinkDefinition::kListWindow) && link->window.size() >= 4) {
      draw_one(panel, f, *link, record);
    }
  });
}

void LinkWindows::draw_one(const PanelDefinition& panel, const FieldEntry& field,
                           const LinkDefinition& link, std::span<const uint8_t> record) {
  std::optional<PanelDefinition> target = p_.panels.definition(link.target_panel);
  if (!target) return;
  const uint8_t flags = link.window[0];
  int col = panel.origin_col() + link.window[1];
  int row = panel.origin_row() + link.window[2];
  // The width is cut at the right edge of the screen.
  int width = std::min<int>(link.window[3], Screen::kColumns - col);
  int last_row = Screen::kLastRow;
  if (width <= 0 || row > last_row) return;
  const PanelAttributes a = panel_attributes(panel, false);
  // Clearing comes before the lookups, so that a failed one leaves an empty window and not the
  // lines of the previous record.
  p_.screen.clear_window(col, row, col + width - 1, last_row, a.text);
  if (flags & kFramed) {
    // These corners are those of the area left for text: from column 10 with width 20, they span
    // 11 to 28, and the text then gets column 11 and width 18.
    p_.windows.draw_frame(col + 1, row + 1, col + width - 2, last_row - 1);
    ++col;
    ++row;
    width -= 2;
    --last_row;
  }
  if (width <= 0 || row > last_row) return;

  RecordFile file(p_.storage, *target, p_.panels.data_file_path(*target),
                  p_.read_only ? kModeSharedRead : kModeSharedReadWrite);
  if (!file.is_open()) return;
  PanelIndexes indexes(p_.storage, p_.panels, p_.collation);
  indexes.use(*target, file);
  if (!indexes.select(link.index)) return;
  const KeyBuffer key = link_key(p_.storage, p_.collation, panel, link, record);
  if (key.length == 0) return;

  std::vector<uint8_t> column_list;
  if (auto p = panel.property(field, kLinkSearchProperty)) column_list.assign(p->begin(), p->end());
  std::optional<ListLayout> layout = linked_list_layout(
      *target, link, column_list, static_cast<int>(link.key_fields.size()));
  if (!layout) return;
  const std::vector<ListColumn> columns = list_columns(*target, layout->fields, p_.national);
  const int cap = shrink_cap(columns, width);

  const std::pair<int, int> where{panel.number(), field.number};
  IndexResult r;
  if (flags & kFromLastPosition) {
    // A remembered key counts only while it still begins with the present link key; otherwise the
    // window would open among another record's entries.
    if (auto s = started_.find(where); s != started_.end() && starts_with(s->second.view(), key.view())) {
      r = indexes.find_prefix(s->second);
    }
  }
  // This also serves when the remembered key no longer finds anything.
  if (!r.found) r = indexes.find_prefix(key);
  bool first = true;
  for (int line = row; line <= last_row && r.found && r.record >= 1 && r.record <= file.count();
       ++line) {
    const std::vector<uint8_t> linked = file.read(r.record);
    KeyBuffer full;
    // The index runs on past the linked records, so the first key that does not begin with the
    // link key ends the list.
    if (!indexes.key_of(layout->index, linked, full) || !starts_with(full.view(), key.view())) break;
    if (first) started_[where] = full;
    first = false;
    const std::string text = list_line(columns, cap, width, [&](uint8_t number) -> std::string {
      std::optional<FieldEntry> f = target->field(number);
      // An empty text still fills its column, as list_line pads it with blanks.
      if (!f || !f->is_stored()) return {};
      return list_value_text(p_.storage, *target, *f, linked, p_.national);
    });
    p_.screen.set_position(line, col);
    p_.screen.put_text(text);
    r = indexes.next();
  }
}

}  // namespace zq
