// Character attributes in a text buffer: the pairs of kind-66 codes that
// switch bold, underline and the third attribute on and off.
//
// An attribute code holds: kind 66, the attribute bit (1, 2 or 4), the
// attribute number a (1, 2 or 3) and two state numbers, 2(a-1) and
// 2(a-1)+1; the second one odd means the code switches the attribute on
// when passed going forwards. A code's partner is the nearest code of the
// same attribute bit whose first state number equals this code's second
// one, searched backwards when that number is the smaller, forwards
// otherwise. The bit counts too because texts written before gave every
// attribute bold's state numbers (storage/content_stream.h).

#ifndef ZQ_EDITOR_ATTRIBUTE_CODES_H_
#define ZQ_EDITOR_ATTRIBUTE_CODES_H_

#include <cstdint>
#include <optional>
#include <span>

#include "editor/text_buffer.h"
#include "storage/content_stream.h"

namespace zq {

// The attribute bit that code `data` switches, or 0 when it is no
// attribute code.
uint8_t attribute_bit_of(std::span<const uint8_t> data);
// The attribute number (1 to 3) of the code's lowest attribute bit, or 0
// when it holds none of the three.
int attribute_number_of(std::span<const uint8_t> data);
// Whether passing the code going forwards switches its attribute on.
bool attribute_code_opens(std::span<const uint8_t> data);

// The attribute set in force at `position` (an item boundary or a
// character), from the codes before it.
uint8_t attributes_at(TextBuffer& buffer, uint16_t position);

// The position of the partner of the attribute code at `position`.
std::optional<uint16_t> attribute_partner(TextBuffer& buffer, uint16_t position);

// Over the block between the item boundaries `from` < `to`: the codes of
// attribute a inside are removed, an opening code is put at the start
// where the attribute is off there, and a closing code at the end where
// the text after the block had it off.
void set_attribute_over(TextBuffer& buffer, uint16_t from, uint16_t to, int attribute);

// At the cursor `position` (no block): when an attribute code of a stands
// next to it, the position on its other side; otherwise an opening and a
// closing code are inserted and the position between them is returned.
uint16_t toggle_attribute_at(TextBuffer& buffer, uint16_t position, int attribute);

// Removes the attribute code at `position` and its partner.
void remove_attribute_pair(TextBuffer& buffer, uint16_t position);

}  // namespace zq

#endif  // ZQ_EDITOR_ATTRIBUTE_CODES_H_
