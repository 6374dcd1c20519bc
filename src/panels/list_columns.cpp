/*
 * Works out what a list window shows and formats its lines. A layout, meaning an index and the
 * fields to show, comes from a stored column list or else from the key fields of an index.
 * list_columns gives those fields their natural widths, shrink_cap finds how far text columns must
 * be cut for the window, and list_line applies that cap to the values of one record.
 */
#include "panels/list_columns.h"

#include <algorithm>

#include "records/field_value.h"

namespace zq {
namespace {

// Whether the index's key begins with the first `fixed` key fields of the
// restricting index.
bool fits_restriction(const PanelDefinition& panel, const PanelIndex& index,
                      const ListRestriction& r) {
  // If the restricting index has key fields 3, 5, 7 and two are fixed, an index on 3, 5, 9 fits
  // and one on 5, 3 does not. Order matters because the link key is used as a prefix.
  if (r.fixed == 0) return true;
  std::optional<PanelIndex> restricting = panel.index(r.index);
  if (!restricting) return true;
  const size_t n = static_cast<size_t>(r.fixed);
  if (index.key_fields.size() < n || restricting->key_fields.size() < n) return false;
  return std::equal(restricting->key_fields.begin(), restricting->key_fields.begin() + static_cast<long>(n),
                    index.key_fields.begin());
}

}  // namespace

std::optional<ListLayout> decode_column_list(std::span<const uint8_t> property) {
  if (property.empty()) return std::nullopt;
  // The count byte is not taken at its word: it is held to the bytes present and to the maximum.
  // The bytes 3, 2, 5, 7 give index 2 and fields 5 and 7; a count of 1 gives an index without
  // columns.
  const size_t n = std::min<size_t>({property[0], property.size() - 1, ListLayout::kMaxColumnList});
  if (n < 1) return std::nullopt;
  ListLayout layout;
  layout.index = property[1];
  layout.fields.assign(property.begin() + 2, property.begin() + 1 + static_cast<long>(n));
  return layout;
}

std::vector<uint8_t> encode_column_list(const ListLayout& layout) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(layout.index));
  out.insert(out.end(), layout.fields.begin(), layout.fields.end());
  // The cut comes before the count is put in front, so the count matches what is kept. The index
  // number takes one of the 80 bytes, which leaves 79 for fields.
  if (out.size() > ListLayout::kMaxColumnList) out.resize(ListLayout::kMaxColumnList);
  out.insert(out.begin(), static_cast<uint8_t>(out.size()));
  return out;
}

std::optional<ListLayout> choose_list_layout(const PanelDefinition& panel,
                                             const FieldEntry& field,
                                             const ListRestriction& restriction) {
  if (auto columns = panel.property(field, kSearchTextProperty)) {
    if (std::optional<ListLayout> layout = decode_column_list(*columns)) {
      std::optional<PanelIndex> index = panel.index(layout->index);
      // The stored columns are kept even when their index is replaced by the restricting one. If
      // that is missing too, the result is empty and the search below is not tried.
      if (!index || !fits_restriction(panel, *index, restriction)) index = panel.index(restriction.index);
      if (!index) return std::nullopt;
      layout->index = index->number;
      return layout;
    }
  }
  for (const PanelIndex& index : panel.indexes()) {
    if (!fits_restriction(panel, index, restriction)) continue;
    // The search starts after the fixed key fields. With key fields 4, 2, 6 and one fixed, field 2
    // gives the columns 2 and 6, while field 4 finds no place in this index.
    for (size_t at = static_cast<size_t>(restriction.fixed); at < index.key_fields.size(); ++at) {
      if (index.key_fields[at] != field.number) continue;
      ListLayout layout;
      layout.index = index.number;
      layout.fields.assign(index.key_fields.begin() + static_cast<long>(at), index.key_fields.end());
      return layout;
    }
  }
  return std::nullopt;
}

std::optional<ListLayout> linked_list_layout(const PanelDefinition& target,
                                             const LinkDefinition& link,
                                             std::span<const uint8_t> columns, int fixed) {
  std::optional<PanelIndex> index = target.index(link.index);
  if (!index) return std::nullopt;
  if (std::optional<ListLayout> layout = decode_column_list(columns)) {
    // The index number in the column list is overridden, since the link key is made for the link's
    // own index.
    layout->index = index->number;
    return layout;
  }
  ListLayout layout;
  layout.index = index->number;
  // With key fields 4, 2, 6 and two fixed, column 6 remains; three or more fixed leave no columns.
  const size_t from = std::min(index->key_fields.size(), static_cast<size_t>(std::max(fixed, 0)));
  layout.fields.assign(index->key_fields.begin() + static_cast<long>(from), index->key_fields.end());
  return layout;
}

std::vector<ListColumn> list_columns(const PanelDefinition& panel,
                                     std::span<const uint8_t> fields,
                                     const NationalSettings& national) {
  std::vector<ListColumn> out;
  for (uint8_t number : fields) {
    std::optional<FieldEntry> f = panel.field(number);
    // Numbers without a field are dropped, while link markers stay in the list with width 0.
    if (!f) continue;
    ListColumn c;
    c.field = number;
    if (f->kind() != kLinkMarker) {
      const Picture picture = field_picture(panel, *f, national);
      c.width = std::max(1, picture.width);
      c.shrinkable = f->storage_class() == kTextClass || f->is_long_text();
    }
    out.push_back(c);
  }
  return out;
}

int shrink_cap(std::span<const ListColumn> columns, int window_width) {
  int shown = 0;
  bool any_shrinkable = false;
  for (const ListColumn& c : columns) {
    if (c.width > 0) ++shown;
    any_shrinkable = any_shrinkable || c.shrinkable;
  }
  auto total = [&](int cap) {
    int sum = 0;
    for (const ListColumn& c : columns) {
      if (c.width == 0) continue;
      sum += (cap > 0 && c.shrinkable ? std::min(c.width, cap) : c.width) + 1;
    }
    return sum;
  };
  if (shown == 0 || !any_shrinkable || total(0) <= window_width - 1) return 0;
  // Widths 30 and 30 shrinkable and 8 fixed come to 71 with separators, too much for a window of
  // 40. The cap starts at 40 / 3 - 2 = 11 and grows to 15, where the sum is 41; 16 would give 43,
  // over the limit of 42.
  int cap = std::max(1, window_width / shown - 2);
  // The widest column bounds the search: no cap above it changes anything.
  int widest = 1;
  for (const ListColumn& c : columns) widest = std::max(widest, c.width);
  while (cap < widest && total(cap + 1) <= window_width + 2) ++cap;
  // Wide columns that cannot shrink may still exceed the window under this cap; list_line cuts off
  // the rest.
  return cap;
}

int shown_width(const ListColumn& column, int cap) {
  return cap > 0 && column.shrinkable ? std::min(column.width, cap) : column.width;
}

std::string list_line(std::span<const ListColumn> columns, int cap, int width,
                      const std::function<std::string(uint8_t field)>& value_text) {
  std::string line;
  for (const ListColumn& c : columns) {
    if (c.width == 0) continue;
    if (!line.empty()) line += ' ';
    std::string text = value_text(c.field);
    // The resize both cuts long values and pads short ones, which keeps the columns aligned from
    // line to line.
    text.resize(static_cast<size_t>(shown_width(c, cap)), ' ');
    line += text;
  }
  if (static_cast<int>(line.size()) > width) line.resize(static_cast<size_t>(std::max(width, 0)));
  return line;
}

std::vector<uint8_t> first_field_list_fields(const PanelDefinition& panel) {
  const std::optional<FieldEntry> first = panel.field_at(0);
  if (!first) return {};
  // The empty restriction fixes no key fields, so every index of the panel may qualify.
  const std::optional<ListLayout> layout = choose_list_layout(panel, *first, {});
  return layout ? layout->fields : std::vector<uint8_t>();
}

}  // namespace zq
