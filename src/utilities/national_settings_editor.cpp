/*
 * Edits the date and time orders, the two number separators and the month names in the very
 * settings the program is running with. run() redraws from them, reads a menu digit and hands it
 * to choose_order, choose_separator or the month line, which write straight into p_.live. Leaving
 * by 0, Esc or F7 leads alike to store_national_settings and a flush, so there is no exit that
 * takes changes back.
 */
#include "utilities/national_settings_editor.h"

#include <string>

#include "storage/structure_file.h"
#include "utilities/national_settings_store.h"

namespace zq {

namespace {

using S = NationalSettingsScreen;

}  // namespace

void NationalSettingsEditor::draw() {
  p_.messages.message(kScreen, WindowSide::kTop);
  Screen& screen = p_.screen;
  const uint8_t normal = screen.attributes().normal;
  const uint8_t highlight = screen.attributes().highlight;
  for (const bool dates : {true, false}) {
    const int row = dates ? S::kDateOrderRow : S::kTimeOrderRow;
    const int chosen = dates ? p_.live.date_order : p_.live.time_order;
    for (const int order : NationalSettings::kOrderNumbers) {
      const int col = S::choice_column(order);
      screen.set_position(row, col);
      screen.set_current_attribute(order == chosen ? highlight : normal);
      screen.put_text(dates ? NationalSettings::date_order_letters(order)
                            : NationalSettings::time_order_letters(order));
    }
  }
  // The loop may end on a highlighted choice, so the attribute is reset before the plain text that
  // follows.
  screen.set_current_attribute(normal);
  screen.set_position(S::kDecimalPointRow, S::kCharacterColumn);
  screen.put_char(p_.live.decimal_point_char);
  screen.set_position(S::kThousandsSeparatorRow, S::kCharacterColumn);
  screen.put_char(p_.live.thousands_separator_char);
  screen.set_position(S::kMonthRow, S::kMonthColumn);
  screen.put_text(S::month_line(p_.live));
}

void NationalSettingsEditor::choose_order(bool dates) {
  for (;;) {
    const Key key = p_.keyboard.read_key();
    if (key.is_command) return;
    // Zero means the key is no choice. The digit is a position, not the order number: 4 stores
    // order 5.
    const int order = S::order_from_digit_key(static_cast<uint8_t>(key.code));
    if (order == 0) {
      p_.keyboard.error_signal();
      continue;
    }
    (dates ? p_.live.date_order : p_.live.time_order) = static_cast<uint8_t>(order);
    return;
  }
}

void NationalSettingsEditor::choose_separator(bool decimal_point) {
  // A command key leaves the character unchanged; a key that is no separator beeps and another is
  // read.
  for (;;) {
    const Key key = p_.keyboard.read_key();
    if (!key.is_command && S::is_separator_key(static_cast<uint8_t>(key.code))) {
      (decimal_point ? p_.live.decimal_point_char : p_.live.thousands_separator_char) =
          static_cast<uint8_t>(key.code);
      return;
    }
    if (key.is_command) return;
    p_.keyboard.error_signal();
  }
}

void NationalSettingsEditor::run() {
  for (;;) {
    draw();
    const Key key = p_.keyboard.read_key();
    // Esc and F7 leave as 0 does: the changes are in force already.
    if (key.is(kCmdEscape) || key.is(kCmdExit) || key.is_char('0')) break;
    // Other command keys are ignored without a beep; the screen is just redrawn.
    if (key.is_command) continue;
    switch (key.code) {
      case '1':
      case '2':
        choose_order(key.code == '1');
        break;
      case '3':
      case '4':
        choose_separator(key.code == '3');
        break;
      case '5': {
        p_.screen.set_position(S::kMonthRow, S::kMonthColumn);
        // When the line editor returns nothing, the month names stay as they are.
        if (const auto line = p_.dialogs.edit_line_with(S::month_line(p_.live)))
          S::apply_month_line(*line, p_.live);
        break;
      }
      default:
        p_.keyboard.error_signal();
        break;
    }
  }
  store_national_settings(p_.storage.structure_store(), p_.live);
  p_.storage.files().flush(kStructureFileNumber);
}

}  // namespace zq
