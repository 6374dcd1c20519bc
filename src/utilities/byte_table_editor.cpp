/*
 * Edits one 256-byte table in a loop that draws the grid afresh before each key. ByteTableGrid
 * keeps the cursor and the scroll position, read_byte_value takes over the keyboard once a digit
 * is typed, and the functions of character_tables.h reach the stored copy. New values go straight
 * into the caller's array, so leaving the loop undoes nothing by itself.
 */
#include "utilities/byte_table_editor.h"

#include <algorithm>
#include <string>

#include "console/commands.h"
#include "storage/structure_file.h"
#include "utilities/byte_table_grid.h"
#include "utilities/byte_value_input.h"
#include "utilities/character_tables.h"

namespace zq {

bool ByteTableEditor::edit(std::array<uint8_t, 256>& live, int root, int element,
                           int title, bool writable) {
  // The grid is local, so each call starts at entry 0.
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
    // The cursor stands on the value, not on the index: entry 64 starts at column 16, its value at
    // column 22.
    const int row = grid.cursor_screen_row();
    const int col = grid.cursor_screen_column() + kValueOffset;
    p_.screen.set_cursor(row, col);
    const Key key = p_.keyboard.read_key();
    if (!key.is_command && key.code >= '0' && key.code <= '9') {
      // The digit already read becomes the first of the number. When the input is given up, the
      // entry keeps its value.
      if (const std::optional<uint8_t> v = read_byte_value(
              p_.screen, p_.keyboard, static_cast<uint8_t>(key.code), row, col))
        live[static_cast<size_t>(grid.cursor())] = *v;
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
      // An element that is absent or shorter than 256 bytes leaves the live table as it is; of a
      // longer one the first 256 bytes are taken.
      case kCmdHelp: {
        // The stored table back over the live one.
        const auto stored = stored_table(p_.storage.structure_store(), root, element);
        if (stored && stored->size() >= live.size())
          std::copy_n(stored->begin(), live.size(), live.begin());
        return false;
      }
      case kCmdExit: {
        // Nothing is stored when `writable` is false or the element does not exist. The editor is
        // left even so, with false as the result and the changes still in the live table.
        const bool saved = writable && store_over_table(p_.storage.structure_store(),
                                                        root, element, live);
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
