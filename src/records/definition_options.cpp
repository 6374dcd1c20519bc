/*
 * Changes single options inside a panel definition, either in the panel's header or in the entry
 * or a property of one field. The field functions take a field number, work on a copy of the entry
 * or link and write that copy back, so nothing changes until the write. Options that replace a
 * group of bits go through change_flags or change_link_options, which leave the neighbouring bits
 * alone. Moving a field instead rewrites the whole field table and then has the record laid out
 * again.
 */
#include "records/definition_options.h"

#include <algorithm>
#include <vector>

namespace zq {
namespace {

constexpr uint32_t kColourSlotAt[] = {PanelDefinition::kTextAttributeAt,
                                      PanelDefinition::kFieldAttributeAt,
                                      PanelDefinition::kHighlightAttributeAt};
constexpr uint8_t kTypingBits =
    PanelDefinition::kTypingChoice | PanelDefinition::kTypingStartsNew;
// The order shares its byte with the link style in bits 0-2, so a change to either must mask out
// its own bits only.
constexpr uint8_t kLinkOrderMask = 0x60;

// The colour of a letter "A".."P", or nothing.
int colour_of(char letter) {
  // Only "a".."p" is folded: "c" becomes "C" and gives 2, while "q" stays as it is and fails the
  // range test below.
  const char upper =
      (letter >= 'a' && letter <= 'p') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return upper >= 'A' && upper <= 'P' ? upper - 'A' : -1;
}

// The fields of "value type 2": 2-byte integers, which only dates are (a
// date's modifier makes its value type 3; the property 13 they own is the
// year window).
bool is_two_byte_number(const FieldEntry& e) {
  return e.storage_class() == kInt16Class;
}

// Bits in `off` are cleared before those in `on` are set, so a caller replaces a whole group by
// passing its mask as `off`: flags 0x41 with on 0x02 and off 0x03 become 0x42.
void change_flags(PanelDefinition& panel, int field, uint8_t on, uint8_t off) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  e->flags = static_cast<uint8_t>((e->flags & ~off) | on);
  panel.put_field(*e);
}

// Changes byte 3 (the options) of a field's link.
template <typename Change>
void change_link_options(PanelDefinition& panel, int field, Change change) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  std::optional<LinkDefinition> link = panel.link(*e);
  if (!link) return;
  link->options = change(link->options);
  // The property is replaced as a whole, so the rest of the link is encoded again along with the
  // changed options.
  panel.set_property(field, kLinkProperty, link->encode());
}

}  // namespace

bool set_colour_slot(PanelDefinition& panel, int slot, char background,
                     char foreground) {
  if (slot < 1 || slot > 3) return false;
  const uint32_t at = kColourSlotAt[slot - 1];
  int attribute = panel.u8(at);
  // The background is the high half of the byte and the foreground the low half. From 0x07, "A" on
  // "P" puts 0 in the high half and 15 in the low one, giving 0x0F.
  if (const int b = colour_of(background); b >= 0)
    attribute = (attribute & 0x0F) | (b << 4);
  if (const int f = colour_of(foreground); f >= 0) attribute = (attribute & 0xF0) | f;
  panel.set_u8(at, static_cast<uint8_t>(attribute));
  return true;
}

void toggle_panel_flag(PanelDefinition& panel, uint8_t flag) {
  panel.set_flags(static_cast<uint8_t>(panel.flags() ^ flag));
}

void cycle_typing_option(PanelDefinition& panel) {
  const uint8_t now = panel.flags() & kTypingBits;
  // Any state other than none or both bits leads to none, so a lone kTypingStartsNew is cleared
  // too.
  const uint8_t next = now == 0             ? kTypingBits
                       : now == kTypingBits ? PanelDefinition::kTypingChoice
                                            : uint8_t{0};
  panel.set_flags(static_cast<uint8_t>((panel.flags() & ~kTypingBits) | next));
}

bool laid_out_test(PanelDefinition& panel) {
  const bool laid_out = panel.field_count() > 0 && panel.problems().empty();
  panel.set_flags(
      static_cast<uint8_t>(laid_out ? (panel.flags() | PanelDefinition::kLaidOut)
                                    : (panel.flags() & ~PanelDefinition::kLaidOut)));
  return laid_out;
}

bool move_field(PanelDefinition& panel, int from, int to) {
  const int count = panel.field_count();
  if (from < 1 || from > count || to < 1 || to > count) return false;
  std::vector<FieldEntry> order = panel.fields();
  const FieldEntry moved = order[static_cast<size_t>(from - 1)];
  order.erase(order.begin() + (from - 1));
  // `to` is the place in the finished order. Moving 1 to 3 in A B C leaves B C after the erase,
  // and inserting at index 2, now the end, gives B C A.
  order.insert(order.begin() + (to - 1), moved);
  // The entries are rewritten in their new places; descriptors stay.
  for (int i = 0; i < count; ++i) {
    FieldEntry e = order[static_cast<size_t>(i)];
    // The index is the entry's place in the table; without the new number the entry would go back
    // to its old place.
    e.index = i;
    panel.put_field(e);
  }
  panel.lay_out_record();
  return true;
}

FieldMenu field_options_menu(const FieldEntry& field) {
  // The kind is tested before the value type, so these fields get this menu whatever type they
  // hold.
  if (field.kind() == kLinkMarker || field.kind() == kDerivedField) return {80, 3};
  if (field.value_type() > 3)
    return field.is_auto_numbered() ? FieldMenu{260, 3} : FieldMenu{76, 10};
  if (is_two_byte_number(field)) return {332, 9};
  return {78, 8};
}

void cycle_calculation_timing(PanelDefinition& panel, int field) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  // The mask wraps the count: after 3 comes 4 & 3, which is 0.
  const uint8_t next =
      static_cast<uint8_t>((e->timing() + 1) & FieldEntry::kTimingMask);
  change_flags(panel, field, next, FieldEntry::kTimingMask);
}

void cycle_validation_timing(PanelDefinition& panel, int field) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  const int now = e->validation_timing();
  // The setting is kept unshifted in bits 2-3, hence steps of 4. A value of 12 is outside the
  // cycle and leads back to 0.
  const uint8_t next = now == 0 ? 4 : now == 4 ? 8 : 0;
  change_flags(panel, field, next, FieldEntry::kValidationMask);
}

void set_field_note(PanelDefinition& panel, int field, std::string_view text) {
  if (!panel.field(field)) return;
  text = text.substr(0, kMaxFieldNoteChars);
  if (text.empty()) {
    panel.remove_property(field, kTextProperty);
    change_flags(panel, field, 0, FieldEntry::kHasProperty6);
    return;
  }
  const std::vector<uint8_t> data(text.begin(), text.end());
  // The flag goes on only once the property is in, so a failed store does not announce a new note.
  if (panel.set_property(field, kTextProperty, data)) {
    change_flags(panel, field, FieldEntry::kHasProperty6, 0);
  }
}

bool set_small_number(PanelDefinition& panel, int field, int value) {
  std::optional<FieldEntry> e = panel.field(field);
  // All tests come before the write, so a refused call leaves the definition as it was. The upper
  // limit also keeps the value within its single byte.
  if (!e || !is_two_byte_number(*e) || value < 0 || value > 99) return false;
  const uint8_t data[] = {static_cast<uint8_t>(value)};
  return panel.set_property(field, kSmallNumberProperty, data);
}

void toggle_hidden(PanelDefinition& panel, int field) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  e->flags ^= FieldEntry::kHidden;
  panel.put_field(*e);
}

void cycle_link_order(PanelDefinition& panel, int field) {
  change_link_options(panel, field, [](uint8_t options) {
    const uint8_t now = options & kLinkOrderMask;
    const uint8_t next = now == 0 ? 0x20 : now == 0x20 ? 0x60 : 0;
    return static_cast<uint8_t>((options & ~kLinkOrderMask) | next);
  });
}

void set_link_style_by_digit(PanelDefinition& panel, int field, int digit) {
  change_link_options(panel, field, [digit](uint8_t options) {
    const int now = options & LinkDefinition::kStyleMask;
    int style = now;
    switch (digit) {
      case 3:
        style = 0;
        break;
      case 5:
        style = 1;
        break;
      case 6:
        style = 3;
        break;
      case 4:
        // Digit 4 serves two styles: repeated presses give 2, 4, 2, and from any other style it
        // starts at 2.
        style = now == 2 ? 4 : 2;
        break;
      default:
        break;
    }
    return static_cast<uint8_t>((options & ~LinkDefinition::kStyleMask) | style);
  });
}

}  // namespace zq
