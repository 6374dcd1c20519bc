#include "utilities/utilities_menu.h"

#include <string>

#include "storage/structure_file.h"
#include "utilities/byte_table_editor.h"
#include "utilities/character_tables.h"
#include "utilities/national_settings_editor.h"

namespace zq {

namespace {

constexpr int kMenuBase = 12;  // digits and the letters A and B

}  // namespace

bool UtilitiesMenu::structure_writable() {
  FileTable& files = p_.storage.files();
  return !p_.read_only && files.is_open(kStructureFileNumber) &&
         !files.at(kStructureFileNumber).read_only();
}

void UtilitiesMenu::clear_below_status_line() {
  p_.screen.clear_window(0, 1, Screen::kLastColumn, Screen::kRows - 1);
}

int UtilitiesMenu::run() {
  for (;;) {
    switch (p_.dialogs.ask_digit(kMenuMessage, kMenuBase)) {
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
      default:
        p_.keyboard.error_signal();
        break;
    }
  }
}

void UtilitiesMenu::index_maintenance() {
  const int choice = p_.dialogs.ask_digit(kMaintenanceScreen, 3);
  if (choice == 0) return;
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
  if (!p_.keyboard.escape_waiting()) p_.keyboard.flush_keys();
  p_.upkeep.rebuild_panel(p_.panels.current_number());
}

bool UtilitiesMenu::edit_byte_table(std::array<uint8_t, 256>& live, int root,
                                    int element, int title) {
  return ByteTableEditor({p_.storage, p_.screen, p_.keyboard, p_.messages})
      .edit(live, root, element, title, structure_writable());
}

}  // namespace zq
