/*
 * Redraws the on/off states, waits for a digit and carries out one command, again and again until
 * 0 is chosen. The states are read afresh from the status line and the keyboard at every pass, so
 * a command has only to change the live value and return. The clock and table commands also work
 * on stored definitions, and each holds a DefinitionChange while it does so.
 */
#include "utilities/settings_menu.h"

#include <algorithm>
#include <vector>

#include "storage/structure_file.h"
#include "utilities/byte_table_editor.h"
#include "utilities/character_tables.h"
#include "utilities/letter_table_editor.h"
#include "storage/structure_writable.h"

namespace zq {

void SettingsMenu::clear_below_status_line() {
  p_.screen.clear_window(0, 1, Screen::kLastColumn, Screen::kRows - 1);
}

void SettingsMenu::draw_settings() {
  clear_below_status_line();
  p_.messages.show_screen(kDisplayScreen, kDisplayRow, 0, Screen::kColumns,
                          kDisplayRows);
  // The order is that of the display's rows: entry 0 goes to row 9, entry 3 to row 12.
  const bool states[kDisplayRows] = {
      p_.status_line.clock_display(), p_.keyboard.upper_case_input,
      p_.keyboard.keypad_paging, p_.keyboard.keep_type_ahead};
  for (int i = 0; i < kDisplayRows; ++i) {
    p_.screen.set_position(kDisplayRow + i, kStateColumn);
    p_.messages.show_text(states[i] ? kOnText : kOffText);
  }
}

int SettingsMenu::choose() {
  p_.messages.message(kMenuScreen);
  // The help of screen 22 would be screen 23, which is another prompt's.
  p_.messages.help().topic = kHelpScreen;
  for (;;) {
    // A key that yields no digit is passed over in silence; a digit without a command goes back to
    // run, which beeps.
    const uint8_t c = menu_key_to_digit(p_.keyboard.read_key());
    if (c >= '0' && c <= '9') return c - '0';
  }
}

int SettingsMenu::run() {
  for (;;) {
    draw_settings();
    switch (choose()) {
      case 0:
        clear_below_status_line();
        return 0;
      case 1:
        toggle_clock();
        break;
      case 2:
        clear_below_status_line();
        p_.groups.call(kPasswordsFunction, kPasswordsGroup);
        break;
      case 3:
        edit_letter_tables();
        break;
      case 4:
        p_.keyboard.upper_case_input = !p_.keyboard.upper_case_input;
        break;
      case 6:
        edit_printer_table();
        break;
      case 7:
        p_.keyboard.keypad_paging = !p_.keyboard.keypad_paging;
        break;
      case 8:
        p_.keyboard.keep_type_ahead = !p_.keyboard.keep_type_ahead;
        break;
      default:
        p_.keyboard.error_signal();
        break;
    }
  }
}

void SettingsMenu::toggle_clock() {
  if (!structure_writable(p_.storage, p_.read_only)) {
    p_.keyboard.error_signal();
    return;
  }
  // Lives to the end of the function, so the store, the flush and the live update all fall within
  // the change.
  const DefinitionChange change(p_.access);
  if (!change.allowed()) return;
  ObjectStore& structure = p_.storage.structure_store();
  // The stored object as it is, with only the clock's byte changed.
  std::vector<uint8_t> object(p_.settings.settings.begin(), p_.settings.settings.end());
  if (const auto stored =
          stored_table(structure, kNationalTablesRoot, kSettingsElement)) {
    // Zeros first, so that a stored table shorter than the object is followed by zeros and not by
    // bytes of the running settings; a longer one is cut. The running settings serve as the base
    // only when no table is stored.
    std::fill(object.begin(), object.end(), 0);
    std::copy_n(stored->begin(), std::min(stored->size(), object.size()),
                object.begin());
  }
  // Flips what the status line shows now, whatever the stored byte says.
  const bool on = !p_.status_line.clock_display();
  object[RunningSettings::kClockAt] = on ? 1 : 0;
  store_table(structure, kNationalTablesRoot, kSettingsElement, object);
  p_.storage.files().flush(kStructureFileNumber);
  p_.settings.settings[RunningSettings::kClockAt] = on ? 1 : 0;
  p_.status_line.set_clock_display(on);
  p_.status_line.reset();
}

void SettingsMenu::edit_letter_tables() {
  const DefinitionChange change(p_.access);
  if (!change.allowed()) return;
  NationalTables& tables = p_.settings.tables;
  if (LetterTableEditor({p_.storage, p_.screen, p_.keyboard, p_.messages,
                         tables.ctrl_letters, tables.alt_letters})
          .edit(structure_writable(p_.storage, p_.read_only))) {
    // The keyboard has tables of its own, so a saved edit must be copied to them.
    p_.keyboard.tables().ctrl_letters = tables.ctrl_letters;
    p_.keyboard.tables().alt_letters = tables.alt_letters;
  }
}

void SettingsMenu::edit_printer_table() {
  // Asked before the editor opens: its changes are in force at once.
  const DefinitionChange change(p_.access);
  if (!change.allowed()) return;
  ByteTableEditor({p_.storage, p_.screen, p_.keyboard, p_.messages})
      .edit(p_.settings.printer_table, kPrinterTablesRoot, kPrinterTableElement,
            kPrinterTitleScreen, structure_writable(p_.storage, p_.read_only));
}

}  // namespace zq
