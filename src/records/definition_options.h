// The options the designers' menus change in a panel definition, each as
// the bytes it changes:
//
//   panel options menu     header byte 9, 22, 23 (colour slots 1-3) and
//                          the flags at byte 21: 0x01 and 0x08 toggled,
//                          0x82 -> 0x80 -> none cycled; 0x40 laid out
//   field options menu     entry byte 2: calculation timing (bits 0-1,
//                          0 1 2 3 0), validation timing (bits 2-3, 0 4 8
//                          0), 0x10 with property 6; property 13
//   link dialog            entry byte 2 0x40 (hidden); property 7 byte 3:
//                          the order options (bits 5-6: none, 0x20, 0x60)
//                          and on a link marker the style (bits 0-2)
//   field order dialog     the order of the field table, and so of the
//                          record layout
//
// Every change works in place; a field is found again by its number after
// each one, since the block may have moved.

#ifndef ZQ_RECORDS_DEFINITION_OPTIONS_H_
#define ZQ_RECORDS_DEFINITION_OPTIONS_H_

#include <cstdint>
#include <string_view>

#include "records/panel_definition.h"

namespace zq {

// ---- Panel options ----

// Colour slot 1, 2 or 3 (header bytes 9, 22, 23) from two letters "A".."P"
// (either case): the background and the foreground, 0..15 each. A letter
// outside "A".."P" keeps that half. False for another slot.
bool set_colour_slot(PanelDefinition& panel, int slot, char background,
                     char foreground);
void toggle_panel_flag(PanelDefinition& panel, uint8_t flag);  // 0x01 or 0x08
// What typing into a viewed record does: none -> 0x82 -> 0x80 -> none.
void cycle_typing_option(PanelDefinition& panel);
// laid_out_test: flag 0x40 set when the panel has fields and nothing is
// wrong with the definition, cleared otherwise; returns the flag.
bool laid_out_test(PanelDefinition& panel);
// The field order dialog: the field at table position `from` (1-based)
// moves to position `to`; the record layout follows. False when either
// position names no field.
bool move_field(PanelDefinition& panel, int from, int to);

// ---- Field options ----

// The field options menu's message and its number of choices.
struct FieldMenu {
  int message = 0;
  int choices = 0;
};
FieldMenu field_options_menu(const FieldEntry& field);
void cycle_calculation_timing(PanelDefinition& panel, int field);
void cycle_validation_timing(PanelDefinition& panel, int field);
// Property 6 (at most 78 characters; longer texts are cut); the entry's
// 0x10 follows whether it is there.
void set_field_note(PanelDefinition& panel, int field, std::string_view text);
// Property 13 (a date's year window) of a 2-byte field, 0..99; false for
// other fields or values.
bool set_small_number(PanelDefinition& panel, int field, int value);

// ---- Link dialog ----

void toggle_hidden(PanelDefinition& panel, int field);
// The order options of the link: none -> 0x20 -> 0x60 -> none.
void cycle_link_order(PanelDefinition& panel, int field);
// The style digits of the dialog on a link marker: 3 style 0, 5 style 1,
// 6 style 3, 4 style 2 (style 4 when it is 2 already).
void set_link_style_by_digit(PanelDefinition& panel, int field, int digit);

inline constexpr int kMaxFieldNoteChars = 78;

}  // namespace zq

#endif  // ZQ_RECORDS_DEFINITION_OPTIONS_H_
