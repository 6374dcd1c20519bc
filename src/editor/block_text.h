// Byte ranges of a text buffer as whole items: cutting runs so that a
// position becomes an item boundary, taking the items between two
// boundaries in stored form, removing them, and inserting stored items.
// These are the moves behind the editor's blocks and its code inserts.

#ifndef ZQ_EDITOR_BLOCK_TEXT_H_
#define ZQ_EDITOR_BLOCK_TEXT_H_

#include <cstdint>
#include <span>
#include <vector>

#include "editor/text_buffer.h"

namespace zq {

// Cuts the run at `position` (a character, or the place after a run's
// last character) and returns the item boundary that stands there now.
uint16_t cut_at(TextBuffer& buffer, uint16_t position);

// The items between the boundaries from <= to in stored form (runs
// without their trailing length, codes without their trailing L, 254), no
// end byte.
std::vector<uint8_t> stored_items(TextBuffer& buffer, uint16_t from, uint16_t to);

// Removes the items between the boundaries from <= to.
void remove_items(TextBuffer& buffer, uint16_t from, uint16_t to);

// Inserts stored items (the form stored_items gives; a 0 byte ends them)
// at the boundary `at` and returns the boundary just after them.
uint16_t insert_items(TextBuffer& buffer, uint16_t at, std::span<const uint8_t> stored);

// Inserts one code at the boundary `at`; returns the boundary after it.
uint16_t insert_code_at(TextBuffer& buffer, uint16_t at, std::span<const uint8_t> data);

}  // namespace zq

#endif  // ZQ_EDITOR_BLOCK_TEXT_H_
