/*
 * Runs the panel options menu as a loop: each pass draws the menu with the current flag texts,
 * reads one key and applies the choice directly to the caller's definition in memory, until a '0'
 * ends it. The dialogs that edit report whether they altered the definition, and run() gathers
 * these reports into its one result. The dialogs share the message window, so the menu is drawn
 * anew on each pass, and the window is closed once the loop ends.
 */
#include "panels/panel_options_menu.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "panels/field_designer_tools.h"
#include "records/definition_editor.h"
#include "records/definition_options.h"

namespace zq {
namespace {

// Lies outside '0'..'9', so in run() it can neither end the loop nor match a choice.
constexpr uint8_t kNotADigit = 255;
// Where the colour dialog draws its swatches: three cells each from this
// column of the window's first text row.
constexpr int kSwatchColumn = 24;
constexpr int kSwatchCells = 3;
constexpr int kColourCount = 16;

}  // namespace

bool PanelOptionsMenu::run(PanelDefinition& panel, bool has_records) {
  bool changed = false;
  for (;;) {
    show_menu(panel);
    const uint8_t choice = read_choice();
    if (choice == '0') break;
    switch (choice) {
      case '1':
        if (has_records) {
          refuse_with_records();
        } else {
          // The dialog stands left of ||, since with `changed` first a change made earlier would
          // keep the dialog from running at all. The other choices that add to `changed` keep the
          // same order.
          changed = window_dialog(panel) || changed;
        }
        break;
      case '2':
        changed = colour_dialog(panel) || changed;
        break;
      case '3':
        toggle_panel_flag(panel, PanelDefinition::kStoreOnLastField);
        changed = true;
        break;
      case '4':
        toggle_panel_flag(panel, PanelDefinition::kIndexKeyLine);
        changed = true;
        break;
      case '5':
        if (panel.field_count() > 0) changed = field_order_dialog(panel) || changed;
        break;
      case '6':
        if (c_.edit_second_text) {
          changed = c_.edit_second_text(panel) || changed;
        } else {
          c_.messages.message_and_wait(kNotBuiltText);
        }
        break;
      case '7':
        if (has_records) {
          refuse_with_records();
        } else {
          show_record_lengths(panel);
        }
        break;
      case '8':
        cycle_typing_option(panel);
        changed = true;
        break;
      default:
        break;  // other keys are passed over without a sound
    }
  }
  c_.windows.message_window_close();
  return changed;
}

// The state is written into the menu's own window, so its rows are counted from the window's top
// after the message has been shown: the two flag texts on one row, the typing option on the row
// above.
void PanelOptionsMenu::show_menu(const PanelDefinition& panel) {
  c_.messages.message(kMenuScreen);
  const int last_text_row = c_.windows.message_window_top() + Windows::kWindowTextRows;
  const uint8_t flags = panel.flags();
  c_.screen.set_position(last_text_row - 1, 3);
  if (flags & PanelDefinition::kStoreOnLastField) {
    c_.messages.show_text(kFlag01Text);
    c_.screen.put_text("  ");
  }
  if (flags & PanelDefinition::kIndexKeyLine) c_.messages.show_text(kFlag08Text);
  c_.screen.set_position(last_text_row - 2, 3);
  int typing = kTypingNoneText;
  // kTypingStartsNew counts only while kTypingChoice is set; without the latter the text for no
  // typing is shown whatever the other bit holds.
  if (flags & PanelDefinition::kTypingChoice) {
    typing = (flags & PanelDefinition::kTypingStartsNew) ? kTypingNoneText + 1
                                                         : kTypingNoneText + 2;
  }
  c_.messages.show_text(typing);
}

uint8_t PanelOptionsMenu::read_choice() {
  const Key key = c_.keyboard.read_key();
  const uint8_t digit = menu_key_to_digit(key);
  return (digit >= '0' && digit <= '9') ? digit : kNotADigit;
}

// The 0 for a command lets callers tell it from a typed letter. The cast to unsigned char comes
// first because toupper is undefined for negative values other than EOF.
char PanelOptionsMenu::read_letter() {
  const Key key = c_.keyboard.read_key();
  if (key.is_command) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(key.code)));
}

bool PanelOptionsMenu::colour_dialog(PanelDefinition& panel) {
  bool changed = false;
  c_.messages.message(kColourScreen);
  const int row = c_.windows.message_window_top() + 1;
  // A negative background draws the sixteen backgrounds themselves (attribute 16 * i); otherwise
  // each swatch is a foreground on the given background. After background "B" (1), swatch "O" (14)
  // gets 16 * 1 + 14 = 0x1E.
  auto draw_swatches = [&](int background) {
    for (int i = 0; i < kColourCount; ++i) {
      c_.screen.set_position(row, kSwatchColumn + kSwatchCells * i);
      const uint8_t attr = background < 0 ? static_cast<uint8_t>(16 * i)
                                          : static_cast<uint8_t>(16 * background + i);
      c_.screen.set_attributes(attr, kSwatchCells);
      c_.screen.put_text(std::string(1, static_cast<char>('A' + i)) + "  ");
    }
  };
  for (;;) {
    const Key key = c_.keyboard.read_key();
    if (key.is_command || key.code == '0') break;
    const int slot = key.code - '0';
    // Any other character is passed over and the next key is read; only a command or "0" leaves
    // the dialog.
    if (slot < 1 || slot > 3) continue;
    draw_swatches(-1);
    char letter = 0;
    do {
      letter = read_letter();
    } while (letter != 0 && (letter < 'A' || letter > 'P'));
    // A command keeps the background (a character outside "A".."P" does).
    set_colour_slot(panel, slot, letter == 0 ? '?' : letter, '?');
    // The background is already stored when the foreground is asked for. If a command kept the old
    // background, these swatches are drawn on background 0, not on the kept one.
    draw_swatches(letter == 0 ? 0 : letter - 'A');
    do {
      letter = read_letter();
    } while (letter != 0 && (letter < 'A' || letter > 'P'));
    set_colour_slot(panel, slot, '?', letter == 0 ? '?' : letter);
    changed = true;
  }
  return changed;
}

void PanelOptionsMenu::show_record_lengths(const PanelDefinition& panel) {
  // The layout is recomputed on a copy, so looking at the two lengths, stored first and recomputed
  // second, leaves the panel as it was.
  PanelDefinition recomputed = panel;
  recomputed.lay_out_record();
  c_.messages.message_text(kRecordLengthText);
  c_.screen.put_text(" " + std::to_string(panel.record_length()) + " " +
                     std::to_string(recomputed.record_length()));
  c_.keyboard.wait_any_key();
}

bool PanelOptionsMenu::window_dialog(PanelDefinition& panel) {
  const int32_t packed = c_.groups.call(
      kWindowFunction, kWindowGroup,
      {panel.origin_col(), panel.origin_row(), panel.width(), panel.height()});
  const std::optional<PanelWindowPlace> place = unpack_panel_place(packed);
  if (!place) return false;
  const int col = place->col, row = place->row, width = place->width,
            height = place->height;
  // A window that would cut a field off is refused as a picture outside
  // the window is.
  bool fits = true;
  // Field positions are relative to the window's origin, so only the new width and height matter
  // here, not the new place. A field without a usable rectangle, or with a zero in it, counts as
  // one cell each way.
  panel.for_each_field([&](const FieldEntry& e) {
    const std::optional<FieldDescriptor> d = panel.descriptor(e);
    if (!d) return;
    const auto rectangle = panel.property(e, kRectangleProperty);
    const int w =
        rectangle && rectangle->size() >= 2 ? std::max<int>(1, (*rectangle)[0]) : 1;
    const int h =
        rectangle && rectangle->size() >= 2 ? std::max<int>(1, (*rectangle)[1]) : 1;
    // A field may end exactly at the edge: in a window 40 wide, column 35 with width 5 gives 40
    // and fits, while column 36 gives 41 and is refused.
    if (d->col + w > width || d->row + h > height) fits = false;
  });
  if (!fits) {
    c_.messages.message(kPictureOutsideWindowScreen);
    c_.keyboard.wait_any_key();
    c_.windows.message_window_close();
    return false;
  }
  // Confirming the same place and size is not a change, so it adds nothing to what run() reports.
  if (col == panel.origin_col() && row == panel.origin_row() &&
      width == panel.width() && height == panel.height()) {
    return false;
  }
  // The header bytes are written only after every check has passed, so a refused or cancelled
  // window leaves the definition untouched.
  panel.set_u8(PanelDefinition::kOriginColumnAt, static_cast<uint8_t>(col));
  panel.set_u8(PanelDefinition::kOriginRowAt, static_cast<uint8_t>(row));
  panel.set_u8(PanelDefinition::kWidthAt, static_cast<uint8_t>(width));
  panel.set_u8(PanelDefinition::kHeightAt, static_cast<uint8_t>(height));
  return true;
}

void PanelOptionsMenu::refuse_with_records() {
  c_.messages.message(kHasRecordsScreen);
  c_.keyboard.wait_any_key();
}

bool PanelOptionsMenu::field_order_dialog(PanelDefinition& panel) {
  if (c_.dialogs == nullptr) return false;
  bool changed = false;
  for (;;) {
    // The position numbers over the fields of the panel behind.
    const std::vector<FieldEntry> fields = panel.fields();
    // The fields are fetched again on each pass because a move renumbers the positions. A field
    // without a descriptor gets no number on the screen but still takes up its position.
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::optional<FieldDescriptor> d = panel.descriptor(fields[i]);
      if (!d) continue;
      c_.screen.set_position(panel.origin_row() + d->row, panel.origin_col() + d->col);
      c_.screen.put_text(std::to_string(i + 1));
    }
    c_.messages.message(kFieldOrderScreen);
    const std::optional<std::string> typed = c_.dialogs->edit_line_with(std::nullopt);
    c_.windows.message_window_close();
    if (!typed || c_.keyboard.last_scan() == (Keyboard::kEscWord >> 8)) break;
    int from = 0, to = 0;
    const char* at = typed->data();
    const char* end = at + typed->size();
    while (at < end && *at == ' ') ++at;
    // from_chars does not skip blanks itself, hence the loops before each number. "3 1" gives from
    // = 3, stops at the blank, then gives to = 1; text after the second number is ignored.
    auto [after_from, e1] = std::from_chars(at, end, from);
    while (after_from < end && *after_from == ' ') ++after_from;
    auto [after_to, e2] = std::from_chars(after_from, end, to);
    // A line that lacks either number, such as "31", moves nothing and the dialog asks again.
    if (e1 != std::errc() || e2 != std::errc()) continue;
    // A number that names no position moves nothing.
    changed = move_field(panel, from, to) || changed;
  }
  return changed;
}

}  // namespace zq
