/*
 * Lets the user change the characters that Ctrl and Alt type with a letter. edit() works on a copy
 * of the two tables and redraws it before each key; screen_column and letter map a grid position
 * to the screen and to the table entry, so drawing, cursor and changes agree. Only the save
 * command, and only when writing is allowed, carries the copy to the structure file and then to
 * the live tables; the other ways out drop it.
 */
#include "utilities/letter_table_editor.h"

#include <cstdio>
#include <string>

#include "console/commands.h"
#include "storage/structure_file.h"
#include "utilities/byte_value_input.h"

namespace zq {
namespace {

constexpr int kValueOffset = 3;  // "L  " before the code

}  // namespace

void LetterTableEditor::draw(const LetterTables& work) {
  p_.screen.clear_window(0, 0, Screen::kLastColumn, kFirstRow + kRowsPerColumn - 1);
  p_.messages.message(kTitleScreen, WindowSide::kTop);
  for (int column = 0; column < kColumns; ++column) {
    const auto& table = column < 2 ? work.ctrl : work.alt;
    for (int row = 0; row < kRowsPerColumn; ++row) {
      // Column 3, row 2 gives letter 1 * 13 + 2 = 15, a P, drawn at screen column 38 + 12 = 50.
      const int l = letter(column, row);
      char code[4];
      std::snprintf(code, sizeof code, "%03d", table[static_cast<size_t>(l)]);
      std::string line(1, static_cast<char>('A' + l));
      line += "  ";
      line += code;
      line += ' ';
      line += static_cast<char>(table[static_cast<size_t>(l)]);
      p_.screen.set_position(kFirstRow + row, screen_column(column));
      // Passed with its length, since a code of 0 puts a zero byte in the line, which would end a
      // C string.
      p_.screen.put_text(std::span<const uint8_t>(
          reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    }
  }
}

bool LetterTableEditor::edit(bool writable) {
  LetterTables work = letter_tables(p_.ctrl, p_.alt);
  int column = 0, row = 0;
  for (;;) {
    draw(work);
    const int screen_row = kFirstRow + row;
    const int screen_col = screen_column(column) + kValueOffset;
    p_.screen.set_cursor(screen_row, screen_col);
    const Key key = p_.keyboard.read_key();
    if (!key.is_command && key.code >= '0' && key.code <= '9') {
      auto& table = column < 2 ? work.ctrl : work.alt;
      // The digit already read is the first of the code, so it is handed on; no result leaves the
      // entry as it was.
      if (const std::optional<uint8_t> v =
              read_byte_value(p_.screen, p_.keyboard, static_cast<uint8_t>(key.code),
                              screen_row, screen_col))
        table[static_cast<size_t>(letter(column, row))] = *v;
      continue;
    }
    if (!key.is_command) {
      p_.keyboard.error_signal();
      continue;
    }
    switch (key.code) {
      case kCmdUp:
        if (row > 0) --row;
        break;
      case kCmdDown:
        if (row < kRowsPerColumn - 1) ++row;
        break;
      case kCmdLeft:
        if (column > 0) --column;
        break;
      case kCmdRight:
        if (column < kColumns - 1) ++column;
        break;
      case kCmdHelp:
      case kCmdEscape:
        return false;
      case kCmdExit: {
        if (!writable) return false;
        std::array<uint8_t, kCtrlLetterTableSize> ctrl = p_.ctrl;
        std::array<uint8_t, kAltLetterTableSize> alt = p_.alt;
        put_letter_tables(work, ctrl, alt);
        // Both are written, whichever changed: they are one setting.
        ObjectStore& structure = p_.storage.structure_store();
        store_table(structure, kNationalTablesRoot, kAltLetterElement, alt);
        store_table(structure, kNationalTablesRoot, kCtrlLetterElement, ctrl);
        p_.storage.files().flush(kStructureFileNumber);
        // The live tables change only after both stores and the flush have returned.
        p_.ctrl = ctrl;
        p_.alt = alt;
        return true;
      }
      default:
        p_.keyboard.error_signal();
        break;
    }
  }
}

}  // namespace zq
