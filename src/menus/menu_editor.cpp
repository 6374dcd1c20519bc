/*
 * Changes stored menus one edit at a time: each edit loads the menu, alters the copy in memory and
 * writes it back through one save step. That step returns the menu's position, which callers must
 * use from then on. Texts that a menu owns are freed only after the menu that no longer refers to
 * them is saved.
 */
#include "menus/menu_editor.h"

#include <algorithm>

#include "platform/control.h"

namespace zq {
namespace {

constexpr int kBadEntryError = 187;
constexpr int kLastRow = 24;

void check_number(int n) {
  if (n < 1 || n > UserMenu::kLastNumberedEntry) {
    error_abort(kBadEntryError, "menu entry " + std::to_string(n) + " is not 1 to 99");
  }
}

}  // namespace

uint32_t MenuEditor::first_menu() {
  if (const uint32_t p = store_.first_menu(); p != 0) return p;
  const uint32_t p = new_menu();
  store_.set_first_menu(p);
  return p;
}

uint32_t MenuEditor::new_menu() { return store_.save(UserMenu{}, 0); }

uint32_t MenuEditor::save(const UserMenu& m, uint32_t menu) {
  const uint32_t at = store_.save(m, menu);
  // If the first menu was stored at a new position, the root must follow it, or it would still
  // name the old one.
  if (at != menu && store_.first_menu() == menu) store_.set_first_menu(at);
  return at;
}

uint32_t MenuEditor::set_entry(uint32_t menu, int n, const MenuEntry& entry) {
  check_number(n);
  UserMenu m = store_.load(menu);
  // The command text of an outside-program entry belongs to the entry;
  // submenus may be reached from more than one entry and stay.
  const MenuEntry old = m.entry(n);
  m.entry(n) = entry;
  const uint32_t at = save(m, menu);
  // An edit that keeps the same command text must not free it, as the saved entry still points
  // there.
  if (old.type == MenuEntryType::kOutsideProgram && old.object != 0 &&
      !(entry.type == MenuEntryType::kOutsideProgram && entry.object == old.object)) {
    structure_.free(old.object);
  }
  return at;
}

uint32_t MenuEditor::delete_entry(uint32_t menu, int n) {
  // The emptied entry keeps its place, so later entries are not renumbered.
  return set_entry(menu, n, {});
}

uint32_t MenuEditor::move_entry(uint32_t menu, int from, int to) {
  check_number(from);
  check_number(to);
  UserMenu m = store_.load(menu);
  auto first = m.entries.begin();
  // Only the entries between the two places shift. Moving 2 to 4 turns A B C D into A C D B;
  // moving 4 to 2 gives A D B C.
  if (from < to) {
    std::rotate(first + (from - 1), first + from, first + to);
  } else {
    std::rotate(first + (to - 1), first + (from - 1), first + from);
  }
  return save(m, menu);
}

uint32_t MenuEditor::set_screen_text(uint32_t menu, std::span<const uint8_t> stream) {
  UserMenu m = store_.load(menu);
  const uint32_t old = m.screen_text;
  // The new text is stored first, so the old one stays valid until the menu points to its
  // replacement.
  m.screen_text = structure_.store(stream);
  const uint32_t at = save(m, menu);
  if (old != 0) structure_.free(old);
  return at;
}

uint32_t MenuEditor::set_input_position(uint32_t menu, int row, int col) {
  if (row < 0 || row > kLastRow || col < 0 || col > 79) {
    error_abort(kBadEntryError, "the number input must be on the screen");
  }
  UserMenu m = store_.load(menu);
  m.input_row = static_cast<uint8_t>(row);
  m.input_col = static_cast<uint8_t>(col);
  return save(m, menu);
}

}  // namespace zq
