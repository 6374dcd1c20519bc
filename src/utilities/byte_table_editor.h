// The 256-entry table editor (the collating, upper-case and printer
// translation tables). It works on the live table the program runs
// with, so that every change is in force at once:
//
//   arrows, PgUp, PgDn   move over the grid (byte_table_grid.h)
//   a digit              a new value for the entry (0..255)
//   F1                   the stored table back over the live one; leave
//   F7 (save)            the live table written over its stored element,
//                        when the structure file may be written; leave
//   Esc                  leave; the changes stay in force until the
//                        database is opened again

#ifndef ZQ_UTILITIES_BYTE_TABLE_EDITOR_H_
#define ZQ_UTILITIES_BYTE_TABLE_EDITOR_H_

#include <array>
#include <cstdint>

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "storage/storage.h"

namespace zq {

class ByteTableEditor {
 public:
  struct Parts {
    Storage& storage;
    Screen& screen;
    Keyboard& keyboard;
    Messages& messages;
  };

  explicit ByteTableEditor(const Parts& parts) : p_(parts) {}

  // Edits `live`, stored as `element` of `root`, under the title message
  // `title`; true when it was saved. `writable`: the structure file may
  // be written.
  bool edit(std::array<uint8_t, 256>& live, int root, int element, int title,
            bool writable);

 private:
  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_BYTE_TABLE_EDITOR_H_
