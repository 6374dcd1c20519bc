// The fields of a panel as its screen text places them. In the text a
// field is a marker code (kind 2; data byte 1 its width in columns, data
// byte 3 its field number), and it stands where the drawing of the text
// in the panel window puts the marker: runs wrap at blanks, a run that
// begins a line with ';' starts 4 columns in, a marker wider than what is
// left of a line goes to the next one.
//
// After the designer has edited the text, the field table follows it:
// every field gets its marker's place, a field whose marker is gone is
// removed, and the record layout and the navigation links are made again.

#ifndef ZQ_RECORDS_SCREEN_TEXT_FIELDS_H_
#define ZQ_RECORDS_SCREEN_TEXT_FIELDS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "records/definition_editor.h"
#include "records/panel_definition.h"
#include "values/national_settings.h"

namespace zq {

inline constexpr uint8_t kFieldMarkerKind = 2;
// Refusals: a field that does not fit in the window at its place or lies
// over another one; a definition that would outgrow its object.
inline constexpr int kFieldOutsideWindowScreen = kPictureOutsideWindowScreen;

struct MarkerPlace {
  int field = 0;
  int width = 0;
  int col = 0;
  int row = 0;  // at or past `lines` when the window ends before it
};

// Where the markers of `stream` stand in a window of `width` columns and
// `lines` rows, in text order.
std::vector<MarkerPlace> field_marker_places(std::span<const uint8_t> stream, int width,
                                             int lines);

// Makes the field table follow the text; 0, or the number of the refusal
// with the definition left as it was. The fields named in `held` (those
// of markers cut and held for pasting) stay without a marker, where they
// were, and take no place on the window.
int fields_from_text(PanelDefinition& panel, std::span<const uint8_t> stream,
                     const NationalSettings& national, std::span<const int> held = {});

}  // namespace zq

#endif  // ZQ_RECORDS_SCREEN_TEXT_FIELDS_H_
