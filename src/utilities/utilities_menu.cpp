#include "utilities/utilities_menu.h"

#include <string>

#include "exchange/transaction_journal.h"
#include "storage/structure_file.h"
#include "utilities/apply_window.h"
#include "utilities/byte_table_grid.h"
#include "utilities/character_tables.h"
#include "utilities/export_command.h"
#include "utilities/file_prompt.h"
#include "utilities/journal_commands.h"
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

int UtilitiesMenu::choose() {
  p_.messages.message(kMenuMessage);
  if (const std::string journal = TransactionJournal::journal_name(p_.storage);
      !journal.empty()) {
    p_.screen.set_position(kJournalRow, kJournalColumn);
    p_.messages.show_text(kJournalText);
    p_.screen.put_text(" " + journal);
  }
  for (;;) {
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
    switch (key) {
      case 0:
        return 0;
      case 1:
        index_maintenance();
        break;
      case 2:
        if (!structure_writable()) {
          p_.keyboard.error_signal();
          break;
        }
        NationalSettingsEditor(
            {p_.storage, p_.screen, p_.keyboard, p_.messages, p_.dialogs, p_.national})
            .run();
        clear_below_status_line();
        break;
      case 3:
        if (edit_byte_table(p_.collating, kNationalTablesRoot, kCollatingElement,
                            kCollatingTitle)) {
          clear_below_status_line();
          p_.upkeep.rebuild_all();
        }
        clear_below_status_line();
        break;
      case 4:
        edit_byte_table(p_.upper_case, kNationalTablesRoot, kUpperCaseElement,
                        kUpperCaseTitle);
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
                       p_.national, p_.pause})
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
  ApplyTarget target{p_.env,
                     p_.storage,
                     p_.panels,
                     p_.records.open_panels(),
                     p_.records.changes(),
                     p_.records.entry(),
                     p_.national};
  ApplyWindow(
      {p_.env, p_.screen, p_.windows, p_.keyboard, p_.messages, p_.dialogs, prompt})
      .run(target, p_.apply_options ? p_.apply_options() : ApplyOptions{});
}

void UtilitiesMenu::build_missing_indexes() {
  for (const int panel : p_.panels.numbers()) {
    if (!p_.upkeep.build_new_indexes(panel)) return;
  }
}

void UtilitiesMenu::index_maintenance() {
  switch (p_.dialogs.ask_digit(kMaintenanceScreen, 3)) {
    case 1:
      if (p_.panels.current_number() == 0) {
        p_.keyboard.error_signal();
        return;
      }
      if (!p_.keyboard.escape_waiting()) p_.keyboard.flush_keys();
      p_.upkeep.rebuild_panel(p_.panels.current_number());
      return;
    case 2:
      p_.upkeep.rebuild_all();
      return;
    default:
      return;
  }
}

std::optional<int> UtilitiesMenu::read_value(uint8_t first, int row, int col) {
  std::string digits(1, static_cast<char>(first));
  for (;;) {
    p_.screen.set_position(row, col);
    p_.screen.put_text((digits + "   ").substr(0, 3));
    p_.screen.set_cursor(row, col + static_cast<int>(digits.size()));
    const Key key = p_.keyboard.read_key();
    if (!key.is_command && key.code >= '0' && key.code <= '9' && digits.size() < 3) {
      digits += static_cast<char>(key.code);
      continue;
    }
    if (key.is(kCmdBackspace) && !digits.empty()) {
      digits.pop_back();
      continue;
    }
    if (key.is(kCmdEscape) || digits.empty()) return std::nullopt;
    if (!key.is(kCmdEnter) && !key.is(kCmdTab)) {
      p_.keyboard.error_signal();
      continue;
    }
    const int value = std::stoi(digits);
    if (ByteTableGrid::takes_value(value)) return value;
    p_.keyboard.error_signal();
  }
}

bool UtilitiesMenu::edit_byte_table(std::array<uint8_t, 256>& live, int root,
                                    int element, int title) {
  ByteTableGrid grid;
  constexpr int kValueOffset = 6;  // "iii c " before the value
  for (;;) {
    p_.screen.clear_window(0, 0, Screen::kLastColumn,
                           ByteTableGrid::kFirstScreenRow + ByteTableGrid::kRows - 1);
    p_.messages.message(title, WindowSide::kTop);
    for (int r = 0; r < ByteTableGrid::kRows; ++r) {
      p_.screen.set_position(ByteTableGrid::kFirstScreenRow + r, 0);
      const std::string row = grid.row_text(live, r);
      p_.screen.put_text(std::span<const uint8_t>(
          reinterpret_cast<const uint8_t*>(row.data()), row.size()));
    }
    const int row = grid.cursor_screen_row();
    const int col = grid.cursor_screen_column() + kValueOffset;
    p_.screen.set_cursor(row, col);
    const Key key = p_.keyboard.read_key();
    if (!key.is_command && key.code >= '0' && key.code <= '9') {
      if (const std::optional<int> v =
              read_value(static_cast<uint8_t>(key.code), row, col))
        live[static_cast<size_t>(grid.cursor())] = static_cast<uint8_t>(*v);
      continue;
    }
    if (!key.is_command) {
      p_.keyboard.error_signal();
      continue;
    }
    switch (key.code) {
      case kCmdUp:
        grid.move(ByteTableGrid::Move::kUp);
        break;
      case kCmdDown:
        grid.move(ByteTableGrid::Move::kDown);
        break;
      case kCmdLeft:
        grid.move(ByteTableGrid::Move::kLeft);
        break;
      case kCmdRight:
        grid.move(ByteTableGrid::Move::kRight);
        break;
      case kCmdPageUp:
        grid.move(ByteTableGrid::Move::kPageUp);
        break;
      case kCmdPageDown:
        grid.move(ByteTableGrid::Move::kPageDown);
        break;
      case kCmdHelp: {
        // The stored table back over the live one.
        const auto stored = stored_table(p_.storage.structure_store(), root, element);
        if (stored && stored->size() >= live.size())
          std::copy_n(stored->begin(), live.size(), live.begin());
        return false;
      }
      case kCmdExit: {
        const bool saved =
            structure_writable() &&
            store_over_table(p_.storage.structure_store(), root, element, live);
        if (saved) p_.storage.files().flush(kStructureFileNumber);
        return saved;
      }
      case kCmdEscape:
        // The changes stay in force until the database is opened again.
        return false;
      default:
        p_.keyboard.error_signal();
        break;
    }
  }
}

}  // namespace zq
