/*
 * Keeps menus as objects of the structure file, with the first one reached through an array object
 * that root 1 points to. The bytes go through UserMenu's encode and decode, so a menu with wrong
 * values ends in error_abort instead of reaching the caller. Saving can move a menu and leaves the
 * root array alone, so the caller must put the returned pointer wherever the old one stood.
 */
#include "menus/menu_store.h"

#include <string>
#include <variant>

#include "platform/control.h"

namespace zq {
namespace {

constexpr size_t kDefinedAt = 2, kScreenTextAt = 3;

}  // namespace

uint32_t MenuStore::first_menu() {
  if (structure_.root_get(kMenusRoot) == 0) return 0;
  const uint32_t p = structure_.array_get(kFirstMenuElement, kMenusRoot);
  // A free element reads as 0, so callers have one value to test for "no menu".
  return ObjectStore::is_free_element(p) ? 0 : p;
}

bool MenuStore::has_first_menu() {
  const uint32_t p = first_menu();
  if (p == 0) return false;
  const ObjectBuffer& b = structure_.read(p);
  const std::span<const uint8_t> d = b.data();
  // Six bytes cover all that is read below; the check for the full 1608 bytes is left to decode.
  if (b.is_placeholder() || d.size() < kScreenTextAt + 3) return false;
  return d[kDefinedAt] == 1 &&
         (d[kScreenTextAt] | d[kScreenTextAt + 1] | d[kScreenTextAt + 2]) != 0;
}

UserMenu MenuStore::load(uint32_t pointer) {
  const ObjectBuffer& b = structure_.read(pointer);
  std::variant<UserMenu, std::string> m = UserMenu::decode(b.data());
  if (auto* why = std::get_if<std::string>(&m)) {
    error_abort(kDamagedMenuError, "structure file, menu at subblock " +
                                       std::to_string(pointer) + ": " + *why);
  }
  return std::get<UserMenu>(m);
}

uint32_t MenuStore::save(const UserMenu& menu, uint32_t pointer) {
  const std::vector<uint8_t> bytes = menu.encode();
  if (pointer == 0) return structure_.store(bytes);
  return structure_.replace(bytes, pointer).pointer;
}

void MenuStore::set_first_menu(uint32_t pointer) {
  if (structure_.root_get(kMenusRoot) == 0) {
    // A missing array starts with 19 empty elements.
    const std::vector<uint8_t> empty(ObjectStore::kRootTableBytes, 0);
    structure_.root_set(structure_.store(empty), kMenusRoot);
  }
  structure_.array_set(pointer, kFirstMenuElement, kMenusRoot);
}

std::vector<uint8_t> MenuStore::text(uint32_t pointer) {
  if (pointer == 0) return {};
  const ObjectBuffer& b = structure_.read(pointer);
  if (b.is_placeholder()) return {};
  return {b.data().begin(), b.data().end()};
}

}  // namespace zq
