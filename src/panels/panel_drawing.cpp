/*
 * Paints a panel in layers: the cleared window and frame, then the screen text, then the fields
 * over it. draw_panel does the first two and hands over to draw_fields, which calls draw_field for
 * the visible fields and works out the lowest row reached. Texts and derived values come through
 * the callbacks in PanelDrawing; where one is empty, that content is left out.
 */
#include "panels/panel_drawing.h"

#include <algorithm>

namespace zq {

PanelAttributes panel_attributes(const PanelDefinition& panel, bool monochrome) {
  // The usual text-mode attributes for normal, bright and reverse video.
  if (monochrome) return {0x07, 0x0F, 0x70};
  return {panel.u8(PanelDefinition::kTextAttributeAt), panel.u8(PanelDefinition::kFieldAttributeAt),
          panel.u8(PanelDefinition::kHighlightAttributeAt)};
}

// A hidden field, or one without a descriptor, draws nothing. The area is cut at the right and
// bottom screen edges: on 80 columns a field at column 70 with width 20 gets 10 cells.
void draw_field(const PanelDrawing& d, const PanelDefinition& panel, const FieldEntry& field,
                std::span<const uint8_t> record, uint8_t attr) {
  std::optional<FieldDescriptor> desc = panel.descriptor(field);
  if (!desc || field.is_hidden()) return;
  const int row = panel.origin_row() + desc->row;
  const int col = panel.origin_col() + desc->col;
  const FieldRectangle r = field_rectangle(panel, field, d.national);
  const int width = std::min(r.width, Screen::kColumns - col);
  const int height = std::min(r.height, Screen::kRows - row);
  if (width <= 0 || height <= 0) return;
  // The whole area is blanked first, so a shorter value leaves nothing of a longer one behind.
  for (int i = 0; i < height; ++i) {
    d.screen.set_position(row + i, col);
    d.screen.set_attributes(attr, width);
    d.screen.repeat_char(' ', width);
  }
  // The diamond stands one cell left of the field's area, so a field at column 0 goes without it.
  if (field.kind() == kLinkedField && col > 0) {
    d.screen.set_position(row, col - 1);
    d.screen.put_char(kLinkDiamond);
  }
  if (field.kind() == kLinkMarker) {
    d.screen.set_position(row, col);
    d.screen.put_char(kLinkMarkerShade);
    return;
  }
  if (field.is_long_text()) {
    // The record holds a pointer to the text, not the text itself. Pointer 0 still draws an empty
    // box.
    const uint32_t pointer = static_cast<uint32_t>(field_integer(field, record));
    const uint8_t saved = d.screen.current_attribute();
    d.screen.set_current_attribute(attr);
    d.text.draw_text_box(pointer != 0 && d.long_text ? d.long_text(pointer) : std::vector<uint8_t>{},
                         {row, col, width, height}, ScreenText::WindowMode::kFull, true);
    d.screen.set_current_attribute(saved);
    return;
  }
  const std::string text = field.kind() == kDerivedField
                               ? (d.derived_text ? d.derived_text(field) : std::string())
                               : field_display_text(panel, field, record, d.national);
  d.screen.set_position(row, col);
  // Cuts the value to the visible width. Width is above zero here, so the cast cannot wrap.
  d.screen.put_text(std::string_view(text).substr(0, static_cast<size_t>(width)));
}

int draw_fields(const PanelDrawing& d, const PanelDefinition& panel,
                std::span<const uint8_t> record) {
  const PanelAttributes a = panel_attributes(panel, d.monochrome);
  // The start value is also the result for a panel with no visible fields.
  int lowest = panel.origin_row();
  panel.for_each_field([&](const FieldEntry& field) {
    if (field.is_hidden()) return;
    draw_field(d, panel, field, record, a.field);
    if (std::optional<FieldDescriptor> desc = panel.descriptor(field)) {
      // The last row the field covers: origin row 3, field row 4 and height 2 give 3 + 4 + 2 - 1 =
      // 8. The next line limits it to the screen.
      const int bottom = panel.origin_row() + desc->row +
                         field_rectangle(panel, field, d.national).height - 1;
      lowest = std::max(lowest, std::min(bottom, Screen::kLastRow));
    }
  });
  return lowest;
}

int draw_panel(const PanelDrawing& d, const PanelDefinition& panel,
               std::span<const uint8_t> record) {
  const PanelAttributes a = panel_attributes(panel, d.monochrome);
  const int col = panel.origin_col(), row = panel.origin_row();
  const int width = panel.width(), height = panel.height();
  d.screen.clear_window(col - 1, row - 1, col + width, row + height, a.text);
  if (width > 0 && height > 0) d.windows.draw_frame(col, row, col + width - 1, row + height - 1);
  // The text box is drawn in the current attribute, so the caller's attribute is saved here and
  // put back afterwards.
  const uint8_t saved = d.screen.current_attribute();
  d.screen.set_current_attribute(a.text);
  if (d.stored_text && panel.screen_text() != 0) {
    d.text.draw_text_box(d.stored_text(panel.screen_text()), {row, col, width, height},
                         ScreenText::WindowMode::kFull, false);
  }
  d.screen.set_current_attribute(saved);
  return draw_fields(d, panel, record);
}

}  // namespace zq
