// The editor of the Ctrl and Alt letter tables: the character Ctrl or
// Alt types with each letter A..Z.
//
// The two tables stand side by side from row 10, the Ctrl letters at
// column 4 and the Alt letters at column 38, each as two columns of 13
// letters (A..M, then N..Z 12 columns further right). A line is the
// letter, two blanks, the code in three digits, a blank and the
// character.
//
//   Up, Down      within a column of 13
//   Left, Right   to the next column on that side (the other table after
//                 the last column of one)
//   a digit       a new code for the letter under the cursor (0..255)
//   F7 (save)     both tables stored, Alt as element 3 and Ctrl as
//                 element 4 of root 3 (made when missing), and put in
//                 force; leave
//   F1, Esc       leave; nothing changes
//
// The editor works on copies, so the keyboard keeps its tables until
// they are saved. Nothing is stored when the structure file may not be
// written.

#ifndef ZQ_UTILITIES_LETTER_TABLE_EDITOR_H_
#define ZQ_UTILITIES_LETTER_TABLE_EDITOR_H_

#include <array>
#include <cstdint>

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "storage/storage.h"
#include "utilities/character_tables.h"

namespace zq {

class LetterTableEditor {
 public:
  static constexpr int kTitleScreen = 226;
  static constexpr int kFirstRow = 10;
  static constexpr int kRowsPerColumn = 13;
  static constexpr int kColumnGap = 12;
  static constexpr int kCtrlColumn = 4;
  static constexpr int kAltColumn = 38;
  // Two columns of each table.
  static constexpr int kColumns = 4;

  struct Parts {
    Storage& storage;
    Screen& screen;
    Keyboard& keyboard;
    Messages& messages;
    // The tables the program runs with.
    std::array<uint8_t, kCtrlLetterTableSize>& ctrl;
    std::array<uint8_t, kAltLetterTableSize>& alt;
  };

  explicit LetterTableEditor(const Parts& parts) : p_(parts) {}

  // True when the tables were saved. `writable`: the structure file may
  // be written.
  bool edit(bool writable);

  // Where the entry of column `column` (0..3) and row `row` (0..12)
  // stands on the screen, and the letter it is for (0 = A).
  static int screen_column(int column) {
    return (column < 2 ? kCtrlColumn : kAltColumn) + (column % 2) * kColumnGap;
  }
  static int letter(int column, int row) { return (column % 2) * kRowsPerColumn + row; }

 private:
  void draw(const LetterTables& work);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_LETTER_TABLE_EDITOR_H_
