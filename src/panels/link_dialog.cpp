/*
 * Lets the user make, change and remove the link of one panel field through a menu of digits. The
 * loop reads the field and its link afresh, shows them, takes one key and hands a copy of the link
 * to the method for that digit, which stores the edited copy with set_link. An input that is
 * cancelled or refused leaves the panel as it was. The methods report whether they changed
 * anything, and run gathers these answers into its own result.
 */
#include "panels/link_dialog.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "panels/designer_lines.h"
#include "panels/field_designer_tools.h"
#include "records/definition_editor.h"
#include "records/definition_options.h"

namespace zq {
namespace {

// This leaves the list window bit (0x10) clear, so a newly linked field shows no list window until
// digit 2 places one.
constexpr uint8_t kNewLinkOptions = 1;

}  // namespace

bool LinkDialog::run(PanelDefinition& panel, int field) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return false;
  bool changed = false;
  if (!panel.link(*e)) {
    if (!make_link(panel, field)) return false;
    changed = true;
  }
  for (;;) {
    // The choices below alter the panel, so the entry and link of the last round may be out of
    // date. The loop also ends here when the field or its link is gone.
    e = panel.field(field);
    const std::optional<LinkDefinition> link = e ? panel.link(*e) : std::nullopt;
    if (!link) break;
    const bool marker = e->kind() == kLinkMarker;
    show(*e, *link);
    const uint8_t digit = menu_key_to_digit(c_.keyboard.read_key());
    c_.windows.message_window_close();
    if (digit == '0') break;
    switch (digit) {
      case '1':
        // The call stands before `|| changed`; the other way round, an earlier change would
        // short-circuit it and the digit would do nothing.
        changed = retype_keys(panel, field, *link) || changed;
        break;
      case '2':
        if (marker) {
          remove_link(panel, field);
          // With the link removed there is nothing left to show, so the dialog ends at once.
          return true;
        }
        changed = toggle_list_window(panel, field, *link) || changed;
        break;
      case '4':
        if (marker) {
          set_link_style_by_digit(panel, field, 4);
          changed = true;
        } else if (link->options & LinkDefinition::kListWindow) {
          // The test of the option above makes this a switch-off: without a list window digit 4
          // does nothing, where digit 2 would place one.
          changed = toggle_list_window(panel, field, *link) || changed;
        }
        break;
      case '3':
      case '6':
        if (marker) {
          set_link_style_by_digit(panel, field, digit - '0');
          changed = true;
        } else {
          not_built();
        }
        break;
      case '5':
        if (marker) {
          set_link_style_by_digit(panel, field, 5);
        } else {
          toggle_hidden(panel, field);
        }
        changed = true;
        break;
      case '7':
        cycle_link_order(panel, field);
        changed = true;
        break;
      default:
        break;  // other keys are passed over
    }
  }
  return changed;
}

std::optional<std::string> LinkDialog::ask_line(int screen, const std::string& text) {
  return DesignerPrompt{c_.windows, c_.keyboard, c_.messages, c_.dialogs}.ask(screen,
                                                                              text);
}

// Collects the target panel, the index number and the key fields in turn and writes to `panel`
// only in the last step, so that giving up at any question leaves no half-made link.
bool LinkDialog::make_link(PanelDefinition& panel, int field) {
  if (!c_.groups.has(kPanelListGroup, kPanelListFunction)) return false;
  const int target = c_.groups.call(kPanelListFunction, kPanelListGroup);
  if (target <= 0) return false;
  const std::optional<PanelDefinition> linked = c_.panels.definition(target);
  if (!linked) return false;
  const std::optional<std::string> typed = ask_line(kIndexNumberScreen, "");
  if (!typed) return false;
  int index = 0;
  const char* end = typed->data() + typed->size();
  const auto [at, error] = std::from_chars(typed->data(), end, index);
  const std::optional<PanelIndex> target_index = linked->index(index);
  // The whole line must be a number: "12x" stops before `end`, and an empty line is a parse error.
  // The index found must also carry the very number typed.
  if (error != std::errc() || at != end || index < 1 || !target_index ||
      target_index->number != index) {
    return false;
  }
  const std::optional<std::string> keys_typed = ask_line(kKeyFieldsScreen, "");
  if (!keys_typed) return false;
  const std::optional<std::vector<uint8_t>> keys =
      typed_field_list(panel, *keys_typed, false);
  // The key is a leading part of the target index's key.
  if (!keys || keys->size() > target_index->key_fields.size()) return false;
  LinkDefinition link;
  link.target_panel = static_cast<uint8_t>(target);
  link.index = static_cast<uint8_t>(index);
  link.options = kNewLinkOptions;
  link.key_fields = *keys;
  set_link(panel, field, link);
  return true;
}

bool LinkDialog::retype_keys(PanelDefinition& panel, int field, LinkDefinition link) {
  const std::optional<std::string> typed =
      ask_line(kKeyFieldsScreen, field_list_text(link.key_fields));
  if (!typed) return false;
  const std::optional<std::vector<uint8_t>> keys =
      typed_field_list(panel, *typed, false);
  // Typing the same list again counts as no change, so run does not report one for it.
  if (!keys || *keys == link.key_fields) return false;
  link.key_fields = *keys;
  set_link(panel, field, link);
  return true;
}

// `link` is a copy, so the option and the window layout are changed together and reach the panel
// in a single set_link.
bool LinkDialog::toggle_list_window(PanelDefinition& panel, int field,
                                    LinkDefinition link) {
  if (link.options & LinkDefinition::kListWindow) {
    link.options = static_cast<uint8_t>(link.options & ~LinkDefinition::kListWindow);
    link.window.clear();
    set_link(panel, field, link);
    return true;
  }
  // First offered under the field, as wide as the panel allows.
  const std::optional<FieldEntry> e = panel.field(field);
  const std::optional<FieldDescriptor> d = e ? panel.descriptor(*e) : std::nullopt;
  // The row below the field, but no lower than the panel's last row: in a panel 10 rows high, a
  // field on row 9 gives min(10, 9) = 9. Without a descriptor the offer starts at row 0.
  const int row = d ? std::min(d->row + 1, std::max(panel.height() - 1, 0)) : 0;
  const int32_t place =
      c_.groups.call(kListPlaceFunction, kPanelListGroup,
                     {0, row, panel.width(), panel.width(), panel.height()});
  const std::optional<ListWindowPlace> placed = unpack_list_place(place);
  if (!placed) return false;
  link.options = static_cast<uint8_t>(link.options | LinkDefinition::kListWindow);
  // The leading 0 is the flags byte: no frame, and no start from the last position.
  // LinkWindows::draw passes over a layout of fewer than these four bytes.
  link.window = {0, static_cast<uint8_t>(placed->col),
                 static_cast<uint8_t>(placed->row),
                 static_cast<uint8_t>(placed->width)};
  set_link(panel, field, link);
  return true;
}

void LinkDialog::show(const FieldEntry& field, const LinkDefinition& link) {
  c_.messages.message(field.kind() == kLinkMarker ? kMarkerScreen : kLinkedFieldScreen);
  // The position is taken from the message window's top, so the message has to be put up first.
  // The window stays open for run to close after the key is read.
  c_.screen.set_position(c_.windows.message_window_top() + Windows::kWindowTextRows - 1,
                         3);
  c_.groups.call(kLinkSummaryFunction, kPanelListGroup, link_summary_args(link));
}

void LinkDialog::not_built() { c_.messages.message_and_wait(kNotBuiltText); }

}  // namespace zq
