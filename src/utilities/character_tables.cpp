/*
 * Moves the tables between their stored form and the form the editors work on. The letter
 * functions only rearrange bytes in memory; the others find an object through its root and element
 * and read, overwrite or create it.
 */
#include "utilities/character_tables.h"

namespace zq {

LetterTables letter_tables(std::span<const uint8_t, kCtrlLetterTableSize> ctrl,
                           std::span<const uint8_t, kAltLetterTableSize> alt) {
  LetterTables t;
  for (int i = 0; i < kLetters; ++i) {
    t.ctrl[i] = ctrl[i];
    // A is entry 14 of the Alt table, B entry 32.
    t.alt[i] = alt[kAltIndexOfLetter[i]];
  }
  return t;
}

void put_letter_tables(const LetterTables& tables,
                       std::span<uint8_t, kCtrlLetterTableSize> ctrl,
                       std::span<uint8_t, kAltLetterTableSize> alt) {
  for (int i = 0; i < kLetters; ++i) {
    ctrl[i] = tables.ctrl[i];
    alt[kAltIndexOfLetter[i]] = tables.alt[i];
  }
}

std::optional<std::vector<uint8_t>> stored_table(ObjectStore& structure, int root,
                                                 int element) {
  const uint32_t pointer = structure.array_get(element, root);
  // An object of size 0 counts as absent, just as a zero pointer does.
  if (pointer == 0 || structure.object_size(pointer) == 0) return std::nullopt;
  const ObjectBuffer& b = structure.read(pointer);
  return std::vector<uint8_t>(b.data().begin(), b.data().end());
}

bool store_over_table(ObjectStore& structure, int root, int element,
                      std::span<const uint8_t> table) {
  const uint32_t pointer = structure.array_get(element, root);
  if (pointer == 0 || structure.object_size(pointer) == 0) return false;
  const ObjectStore::Replaced r = structure.replace(table, pointer);
  // The new bytes may end up at another place; without this the element would still hold the old
  // pointer.
  if (r.moved) structure.array_set(r.pointer, element, root);
  return true;
}

void store_table(ObjectStore& structure, int root, int element,
                 std::span<const uint8_t> table) {
  // Only an absent element gets a new object.
  if (store_over_table(structure, root, element, table)) return;
  structure.array_set(structure.store(table), element, root);
}

}  // namespace zq
