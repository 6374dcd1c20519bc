/*
 * Turns a key into a command number from 0 to 11 and passes it through two gates, whether the
 * database may be changed and whether the user may change data, before the switch carries it out.
 * A key refused at a gate leads straight back to the menu. Commands with needs of their own check
 * them in their case or in their method. One file prompt, made at the start of a run, is handed to
 * the journal, apply and export commands.
 */
#include "utilities/utilities_menu.h"

#include <string>

#include "exchange/transaction_journal.h"
#include "storage/structure_file.h"
#include "storage/structure_writable.h"
#include "utilities/apply_window.h"
#include "utilities/byte_table_editor.h"
#include "utilities/character_tables.h"
#include "utilities/export_command.h"
#include "utilities/file_prompt.h"
#include "utilities/journal_commands.h"
#include "utilities/national_settings_editor.h"
#include "utilities/record_screen_target.h"

namespace zq {

namespace {

constexpr int kMenuBase = 12;  // digits and the letters A and B

}  // namespace

bool UtilitiesMenu::structure_writable() {
  // The zq:: is needed: inside the class the plain name finds this member, which takes no
  // arguments.
  return zq::structure_writable(p_.storage, p_.read_only);
}

void UtilitiesMenu::clear_below_status_line() {
  p_.screen.clear_window(0, 1, Screen::kLastColumn, Screen::kRows - 1);
}

int UtilitiesMenu::choose() {
  p_.messages.message(kMenuMessage);
  // Asked each time the menu is shown, so the line follows a journal named or ended by the command
  // just run.
  if (const std::string journal = TransactionJournal::journal_name(p_.storage);
      !journal.empty()) {
    p_.screen.set_position(kJournalRow, kJournalColumn);
    p_.messages.show_text(kJournalText);
    p_.screen.put_text(" " + journal);
  }
  for (;;) {
    // The digit keys give 0 to 9 and letters count on from 10: B is 'B' - 'A' + 10 = 11, while C
    // gives 12, which is not below kMenuBase, and the loop reads another key.
    const uint8_t c =
        p_.keyboard.tables().upper_case[menu_key_to_digit(p_.keyboard.read_key())];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
    if (digit >= 0 && digit < kMenuBase) return digit;
  }
}

int UtilitiesMenu::run() {
  FilePrompt prompt({p_.env, p_.storage, p_.panels, p_.screen, p_.windows, p_.keyboard,
                     p_.messages, p_.dialogs});
  JournalCommands journal(
      {p_.env, p_.storage, p_.keyboard, p_.messages, p_.dialogs, prompt});
  for (;;) {
    const int key = choose();
    // These change the database as a whole.
    if ((key == 6 || key == 7 || key == 9 || key == 11) && !structure_writable()) {
      p_.keyboard.error_signal();
      continue;
    }
    // Applying stores records and building indexes rewrites the index
    // file, as a change of records does: they need what it needs.
    if ((key == 8 || key == 9 || key == 11) && !p_.access.may_change_data()) {
      clear_below_status_line();
      continue;
    }
    switch (key) {
      case 0:
        return 0;
      case 1:
        index_maintenance();
        break;
      case 2: {
        if (!structure_writable()) {
          p_.keyboard.error_signal();
          break;
        }
        // The braces of the case bound the life of the change: it covers the whole run of the
        // editor and ends before the menu is shown again.
        const DefinitionChange change(p_.access);
        if (!change.allowed()) break;
        NationalSettingsEditor(
            {p_.storage, p_.screen, p_.keyboard, p_.messages, p_.dialogs, p_.national})
            .run();
        clear_below_status_line();
        break;
      }
      case 3: {
        // Asked before the editor opens: its changes are in force at once.
        const DefinitionChange change(p_.access);
        if (!change.allowed()) break;
        // Only a saved table leads to a rebuild. The rebuild runs inside the same block, so the
        // definition change is still held while the indexes are put into the new order.
        if (edit_byte_table(p_.collating, kNationalTablesRoot, kCollatingElement,
                            kCollatingTitle)) {
          clear_below_status_line();
          p_.upkeep.rebuild_all();
        }
        clear_below_status_line();
        break;
      }
      case 4: {
        const DefinitionChange change(p_.access);
        if (!change.allowed()) break;
        edit_byte_table(p_.upper_case, kNationalTablesRoot, kUpperCaseElement,
                        kUpperCaseTitle);
        clear_below_status_line();
        break;
      }
      case 5:
        p_.settings_menu();
        clear_below_status_line();
        break;
      case 6:
        journal.set_journal();
        break;
      case 7:
        journal.clear_journal();
        break;
      case 8:
        apply_file(prompt);
        break;
      case 9:
        build_missing_indexes();
        break;
      case 10:
        ExportCommand({p_.env, p_.storage, p_.panels, p_.panel_list, p_.screen,
                       p_.windows, p_.keyboard, p_.messages, p_.dialogs, prompt,
                       p_.national, p_.collating, p_.upper_case, p_.pause})
            .run();
        break;
      case 11:
        p_.upkeep.build_index_file();
        break;
      default:
        p_.keyboard.error_signal();
        break;
    }
    clear_below_status_line();
  }
}

void UtilitiesMenu::apply_file(FilePrompt& prompt) {
  if (p_.read_only) {
    p_.keyboard.error_signal();
    return;
  }
  ApplyTarget target =
      record_screen_target(p_.env, p_.storage, p_.panels, p_.records, p_.national);
  ApplyWindow(
      {p_.env, p_.screen, p_.windows, p_.keyboard, p_.messages, p_.dialogs, prompt})
      .run(target, p_.apply_options ? p_.apply_options() : ApplyOptions{});
}

void UtilitiesMenu::build_missing_indexes() {
  for (const int panel : p_.panels.numbers()) {
    // The first panel that reports false ends the pass, and the panels after it are not tried.
    if (!p_.upkeep.build_new_indexes(panel)) return;
  }
}

void UtilitiesMenu::index_maintenance() {
  const int choice = p_.dialogs.ask_digit(kMaintenanceScreen, 3);
  if (choice == 0) return;
  // Panel number 0 means that no panel is current, so there is nothing for choice 1 to rebuild.
  // This is settled before the access check, which may ask for a password.
  if (choice == 1 && p_.panels.current_number() == 0) {
    p_.keyboard.error_signal();
    return;
  }
  // Rebuilding rewrites the index file as a change of records does, so
  // it needs what a change of records needs.
  if (!p_.access.may_change_data()) return;
  if (choice == 2) {
    p_.upkeep.rebuild_all();
    return;
  }
  // Drops keys typed ahead, but not when an Escape is waiting: flushing would lose it before the
  // rebuild starts.
  if (!p_.keyboard.escape_waiting()) p_.keyboard.flush_keys();
  p_.upkeep.rebuild_panel(p_.panels.current_number());
}

bool UtilitiesMenu::edit_byte_table(std::array<uint8_t, 256>& live, int root,
                                    int element, int title) {
  // Whether the table may be changed is handed on and not tested here, so keys 3 and 4 open the
  // editor in either case.
  return ByteTableEditor({p_.storage, p_.screen, p_.keyboard, p_.messages})
      .edit(live, root, element, title, structure_writable());
}

}  // namespace zq
