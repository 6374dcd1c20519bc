// Drawing a panel: its framed window, its screen text, and its fields
// with their values.

#ifndef ZQ_PANELS_PANEL_DRAWING_H_
#define ZQ_PANELS_PANEL_DRAWING_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "records/field_value.h"
#include "records/panel_definition.h"

namespace zq {

struct PanelDrawing {
  Screen& screen;
  ScreenText& text;
  Windows& windows;
  const NationalSettings& national;
  // The content stream of an object of the structure file (the panel's
  // screen text), and of a long-text value (a text pointer of a record).
  std::function<std::vector<uint8_t>(uint32_t pointer)> stored_text;
  std::function<std::vector<uint8_t>(uint32_t pointer)> long_text;
  // The shown value of a derived field (computed, never stored).
  std::function<std::string(const FieldEntry& field)> derived_text;
  // Monochrome displays use fixed attributes.
  bool monochrome = false;
};

// Attributes of the panel text, the field areas and the current field.
struct PanelAttributes {
  uint8_t text = 0x07;
  uint8_t field = 0x0F;
  uint8_t highlight = 0x70;
};
PanelAttributes panel_attributes(const PanelDefinition& panel, bool monochrome);

inline constexpr uint8_t kLinkDiamond = 4;
inline constexpr uint8_t kLinkMarkerShade = 176;

// Draws the window, the screen text and the fields; returns the lowest
// screen row a field reaches (the messages of record work go below it).
int draw_panel(const PanelDrawing& d, const PanelDefinition& panel,
               std::span<const uint8_t> record);
// Draws the fields only (their areas and values); returns the lowest row.
int draw_fields(const PanelDrawing& d, const PanelDefinition& panel,
                std::span<const uint8_t> record);
// Draws one field's area and value in `attr`.
void draw_field(const PanelDrawing& d, const PanelDefinition& panel, const FieldEntry& field,
                std::span<const uint8_t> record, uint8_t attr);

}  // namespace zq

#endif  // ZQ_PANELS_PANEL_DRAWING_H_
