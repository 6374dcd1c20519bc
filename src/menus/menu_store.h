// The menus of the open database in its structure file: the first menu is
// element 1 of root 1, submenus are objects entries point to.
//
// A menu object whose values are wrong is error 187, with a notice that
// names the structure file, the object and the value.

#ifndef ZQ_MENUS_MENU_STORE_H_
#define ZQ_MENUS_MENU_STORE_H_

#include <cstdint>

#include "menus/user_menu.h"
#include "storage/object_store.h"

namespace zq {

class MenuStore {
 public:
  static constexpr int kMenusRoot = 1;
  static constexpr int kFirstMenuElement = 1;
  static constexpr int kDamagedMenuError = 187;

  explicit MenuStore(ObjectStore& structure) : structure_(structure) {}

  // The first menu exists and was made by the editor (byte 2 is 1 and it
  // has a screen text).
  bool has_first_menu();
  uint32_t first_menu();
  UserMenu load(uint32_t pointer);
  // Stores `menu` in place of the object at `pointer` (0: as a new
  // object); returns where it now is.
  uint32_t save(const UserMenu& menu, uint32_t pointer);
  // Makes `pointer` the first menu.
  void set_first_menu(uint32_t pointer);

  // The stored form of a text object (a menu's screen text); empty when
  // the pointer is 0.
  std::vector<uint8_t> text(uint32_t pointer);

 private:
  ObjectStore& structure_;
};

}  // namespace zq

#endif  // ZQ_MENUS_MENU_STORE_H_
