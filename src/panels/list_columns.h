// What a list window shows: the index it walks, its columns and their
// widths, and the text of one line.
//
// The column list is what property 9 of a field holds (a counted string
// of at most 80 bytes): the number of the index, then the numbers of the
// fields shown, in order.

#ifndef ZQ_PANELS_LIST_COLUMNS_H_
#define ZQ_PANELS_LIST_COLUMNS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/panel_definition.h"
#include "values/national_settings.h"

namespace zq {

// The restriction of a list entered through a link: the index whose key
// the link key begins (its number) and how many of its key fields the
// link key fixes.
struct ListRestriction {
  int index = 0;
  int fixed = 0;
};

struct ListLayout {
  static constexpr size_t kMaxColumnList = 80;

  int index = 0;                // the index walked
  std::vector<uint8_t> fields;  // the columns
};

// The list window of `panel` started from its `field`:
//   1. a column list in the field's property 9, with its index when that
//      index's key begins with the restricting index's fixed key fields,
//      else with the restricting index;
//   2. else the first index whose key holds the field at a position the
//      restriction does not fix, its leading key fields those of the
//      restricting index; its key fields from that position on.
// Nothing when no index qualifies.
std::optional<ListLayout> choose_list_layout(const PanelDefinition& panel,
                                             const FieldEntry& field,
                                             const ListRestriction& restriction);

// The fields of the list window the panel's first field opens, as a
// report without a body writes them; empty when it opens none.
std::vector<uint8_t> first_field_list_fields(const PanelDefinition& panel);

// The list of the panel a link leads to (`target`): the column list the
// linking field keeps in its property 11 (`columns`, may be empty), else
// the link's index with its key fields after the first `fixed`.
std::optional<ListLayout> linked_list_layout(const PanelDefinition& target,
                                             const LinkDefinition& link,
                                             std::span<const uint8_t> columns, int fixed);

// A column list as property 9 holds it: index number, field numbers.
std::optional<ListLayout> decode_column_list(std::span<const uint8_t> property);
std::vector<uint8_t> encode_column_list(const ListLayout& layout);

struct ListColumn {
  uint8_t field = 0;
  int width = 0;       // 0 for link markers, which take no room
  bool shrinkable = false;
};

// The columns with their natural widths (the display widths of the
// fields' pictures); text and long-text columns are shrinkable.
std::vector<ListColumn> list_columns(const PanelDefinition& panel,
                                     std::span<const uint8_t> fields,
                                     const NationalSettings& national);

// The cap for shrinkable columns in a window `window_width` wide, 0 for
// none: when the widths and one separator a column exceed the window
// width - 1, the largest cap from max(1, width / columns - 2) up under
// which they come to at most the window width + 2.
int shrink_cap(std::span<const ListColumn> columns, int window_width);

// The columns a column takes on a line: its width, cut to the cap when it
// is shrinkable.
int shown_width(const ListColumn& column, int cap);

// One line: the columns formatted one after the other, one blank between
// them, shrinkable ones cut to the cap, the whole cut to `width`.
// `value_text` gives a column's text for a record.
std::string list_line(std::span<const ListColumn> columns, int cap, int width,
                      const std::function<std::string(uint8_t field)>& value_text);

}  // namespace zq

#endif  // ZQ_PANELS_LIST_COLUMNS_H_
