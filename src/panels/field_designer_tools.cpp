/*
 * Converts window places between typed text, structs and single packed numbers, and runs the
 * dialogs that ask for them. A typed line is split into numbers, checked against the panel or the
 * screen, and asked for again until it fits or is given up. The link summary is written piece by
 * piece from the screen's current position.
 */
#include "panels/field_designer_tools.h"

#include <string>
#include <vector>

#include "panels/designer_lines.h"

namespace zq {
namespace {

// The panel window is drawn with a frame one cell outside it, and the
// frame stays on the screen.
constexpr int kLastColumn = 79;
// Column and row count from 0, so these are the last cells of the screen.
constexpr int kLastRow = 24;

}  // namespace

// The order matches the parameters of show_link_summary, with the key fields as an open-ended
// tail.
std::vector<int32_t> link_summary_args(const LinkDefinition& link) {
  std::vector<int32_t> args{link.target_panel, link.start_field, link.index};
  args.insert(args.end(), link.key_fields.begin(), link.key_fields.end());
  return args;
}

// Column 10, row 7 and width 60 give 10 + 7 * 256 + 60 * 65536 = 3933962. Nothing is masked, so a
// value over 255 would spill into the next byte.
int32_t pack_place(const ListWindowPlace& p) {
  return p.col | p.row << 8 | p.width << 16;
}

std::optional<ListWindowPlace> unpack_list_place(int32_t packed) {
  if (packed <= 0) return std::nullopt;
  return ListWindowPlace{packed & 0xFF, packed >> 8 & 0xFF, packed >> 16 & 0xFF};
}

// Height fills the top byte; from 128 up it would make the number negative, which unpacking reads
// as no place. Parsed heights stay below 24.
int32_t pack_place(const PanelWindowPlace& p) {
  return p.col | p.row << 8 | p.width << 16 | p.height << 24;
}

std::optional<PanelWindowPlace> unpack_panel_place(int32_t packed) {
  if (packed <= 0) return std::nullopt;
  return PanelWindowPlace{packed & 0xFF, packed >> 8 & 0xFF, packed >> 16 & 0xFF,
                          packed >> 24 & 0xFF};
}

std::optional<ListWindowPlace> parse_list_place(const std::string& typed,
                                                int panel_width, int panel_height) {
  const std::optional<std::vector<int>> n = typed_numbers(typed);
  if (!n || n->size() != 3) return std::nullopt;
  const ListWindowPlace place{(*n)[0], (*n)[1], (*n)[2]};
  if (place.col < 0 || place.row < 0 || place.width < 1) return std::nullopt;
  // In a panel 70 wide, column 10 with width 60 just fits, as the sum may equal the width. The row
  // is an index and must stay below the height.
  if (place.col + place.width > panel_width || place.row >= panel_height)
    return std::nullopt;
  return place;
}

std::optional<PanelWindowPlace> parse_panel_place(const std::string& typed) {
  const std::optional<std::vector<int>> n = typed_numbers(typed);
  if (!n || n->size() != 4) return std::nullopt;
  const PanelWindowPlace place{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
  if (place.col < 1 || place.row < 1 || place.width < 1 || place.height < 1)
    return std::nullopt;
  // The sum is the column or row of the far frame: column 1 with width 78 puts it at 79, the last
  // one allowed.
  if (place.col + place.width > kLastColumn || place.row + place.height > kLastRow)
    return std::nullopt;
  return place;
}

void FieldDesignerTools::show_link_summary(int target_panel, int start_field, int index,
                                           std::span<const int32_t> key_fields) {
  std::vector<uint8_t> keys;
  for (const int32_t k : key_fields) keys.push_back(static_cast<uint8_t>(k));
  c_.messages.show_text(kPanelText);
  c_.screen.put_text(std::to_string(target_panel));
  c_.messages.show_text(kStartFieldText);
  c_.screen.put_text(std::to_string(start_field));
  c_.screen.put_text(" ");
  c_.messages.show_text(kIndexText);
  c_.screen.put_text(" " + std::to_string(index));
  c_.screen.put_text(", ");
  c_.messages.show_text(kKeyFieldsText);
  c_.screen.put_text(" " + field_list_text(keys));
}

std::optional<ListWindowPlace> FieldDesignerTools::place_list_window(
    const ListWindowPlace& now, int panel_width, int panel_height) {
  const std::string shown = std::to_string(now.col) + " " + std::to_string(now.row) +
                            " " + std::to_string(now.width);
  for (;;) {
    const std::optional<std::string> typed =
        DesignerPrompt{c_.windows, c_.keyboard, c_.messages, c_.dialogs}.ask(
            kListPlaceScreen, shown);
    if (!typed) return std::nullopt;
    if (const auto place = parse_list_place(*typed, panel_width, panel_height))
      return place;
    // The next round offers the original place again, not the rejected line.
    c_.keyboard.error_signal();
  }
}

std::optional<PanelWindowPlace> FieldDesignerTools::place_panel_window(
    const PanelWindowPlace& now) {
  const std::string shown = std::to_string(now.col) + " " + std::to_string(now.row) +
                            " " + std::to_string(now.width) + " " +
                            std::to_string(now.height);
  for (;;) {
    const std::optional<std::string> typed =
        DesignerPrompt{c_.windows, c_.keyboard, c_.messages, c_.dialogs}.ask(
            kPanelPlaceScreen, shown);
    if (!typed) return std::nullopt;
    if (const auto place = parse_panel_place(*typed)) return place;
    c_.keyboard.error_signal();
  }
}

}  // namespace zq
