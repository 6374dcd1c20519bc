#include "panels/field_options_menu.h"

#include <charconv>
#include <string>

#include "panels/designer_lines.h"
#include "records/definition_editor.h"
#include "records/definition_options.h"

namespace zq {

bool FieldOptionsMenu::run(PanelDefinition& panel, int field) {
  bool changed = false;
  for (;;) {
    const std::optional<FieldEntry> e = panel.field(field);
    if (!e) break;
    const FieldMenu menu = field_options_menu(*e);
    c_.messages.message(menu.message);
    const int choice = read_choice(menu.choices);
    c_.windows.message_window_close();
    if (choice == 0) break;
    const bool two_byte_number = menu.message == 332;
    switch (choice) {
      case 4:
        cycle_calculation_timing(panel, field);
        changed = true;
        break;
      case 6:
        cycle_validation_timing(panel, field);
        changed = true;
        break;
      case 7:
        changed = edit_description(panel, field) || changed;
        break;
      case 8:
        if (two_byte_number) {
          changed = edit_year_window(panel, field) || changed;
        } else {
          not_built();  // adding a posting target
        }
        break;
      case 9:
        remove_last_posting_target(panel, field);
        changed = true;
        break;
      case -1:
        break;  // other keys are passed over
      default:
        not_built();
        break;
    }
  }
  return changed;
}

int FieldOptionsMenu::read_choice(int choices) {
  const uint8_t digit = menu_key_to_digit(c_.keyboard.read_key());
  if (digit < '0' || digit > '9') return -1;
  const int choice = digit - '0';
  return choice < choices ? choice : -1;
}

bool FieldOptionsMenu::edit_description(PanelDefinition& panel, int field) {
  const std::optional<FieldEntry> e = panel.field(field);
  std::string now;
  if (std::optional<std::span<const uint8_t>> p = panel.property(*e, kTextProperty)) {
    now.assign(p->begin(), p->end());
  }
  const std::optional<std::string> typed = prompt().ask(kDescriptionScreen, now);
  if (!typed || *typed == now) return false;
  set_field_note(panel, field, *typed);
  return true;
}

bool FieldOptionsMenu::edit_year_window(PanelDefinition& panel, int field) {
  const std::optional<std::string> typed = prompt().ask(kYearWindowScreen);
  if (!typed || typed->empty() || typed->size() > 2) return false;
  int value = 0;
  const char* end = typed->data() + typed->size();
  const auto [at, error] = std::from_chars(typed->data(), end, value);
  if (error != std::errc() || at != end) return false;
  return set_small_number(panel, field, value);
}

DesignerPrompt FieldOptionsMenu::prompt() {
  return {c_.windows, c_.keyboard, c_.messages, c_.dialogs};
}

void FieldOptionsMenu::not_built() { c_.messages.message_and_wait(kNotBuiltText); }

}  // namespace zq
