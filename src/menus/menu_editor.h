// The changes the menu editor makes to the menus of the open database:
// each is stored at once, so the structure file always holds the menus
// as the editor shows them.
//
// Entries are numbered from 1 to 99. Creating a first menu, when the
// database has none, stores an empty menu (header bytes 0 and 2 set) as
// element 1 of root 1.

#ifndef ZQ_MENUS_MENU_EDITOR_H_
#define ZQ_MENUS_MENU_EDITOR_H_

#include <cstdint>
#include <span>

#include "menus/menu_store.h"

namespace zq {

class MenuEditor {
 public:
  explicit MenuEditor(MenuStore& store, ObjectStore& structure)
      : store_(store), structure_(structure) {}

  // The first menu, created empty when there is none.
  uint32_t first_menu();
  // A new empty menu (for a submenu entry to point to).
  uint32_t new_menu();

  // Each returns where the menu now is (a menu stays in place, but a
  // caller keeps the answer).
  uint32_t set_entry(uint32_t menu, int n, const MenuEntry& entry);
  uint32_t delete_entry(uint32_t menu, int n);
  // Entry `from` moves to place `to`; those between move up or down one.
  uint32_t move_entry(uint32_t menu, int from, int to);
  // The menu's screen text (a content stream) replaces the old one.
  uint32_t set_screen_text(uint32_t menu, std::span<const uint8_t> stream);
  uint32_t set_input_position(uint32_t menu, int row, int col);

 private:
  uint32_t save(const UserMenu& m, uint32_t menu);

  MenuStore& store_;
  ObjectStore& structure_;
};

}  // namespace zq

#endif  // ZQ_MENUS_MENU_EDITOR_H_
