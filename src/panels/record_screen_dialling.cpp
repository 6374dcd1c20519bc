// Shift+F4 on a field: the number it shows goes to the modem dialling of
// group 12, which reads it from the screen.

#include "panels/record_screen.h"

namespace zq {

void RecordScreen::dial_field(const FieldEntry& field) {
  const std::optional<FieldDescriptor> d = panel().descriptor(field);
  // A link marker shows one character, and so does a field whose
  // descriptor gives no width.
  const int width = field.kind() == kLinkMarker || !d || d->length <= 0 ? 1 : d->length;
  const CursorState& cursor = p_.screen.cursor();
  const int row = d ? panel().origin_row() + d->row : cursor.row;
  const int col = d ? panel().origin_col() + d->col : cursor.col;
  p_.groups.call(kDialFieldFunction, kDialGroup, {row, col, width});
  state().redraw = true;
}

}  // namespace zq
