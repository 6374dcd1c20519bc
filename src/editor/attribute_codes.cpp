/*
 * Finds, pairs, inserts and removes the codes that switch character attributes in a text buffer.
 * Most lookups walk the whole text anew into a list of positions and copied data, so nothing is
 * kept between edits, and a position read before an edit may be stale after it. Setting a block
 * and removing a pair therefore look up what they need first and order their edits so that the
 * positions still to be used hold.
 */
#include "editor/attribute_codes.h"

#include <vector>

#include "editor/block_text.h"
#include "editor/code_templates.h"
#include "editor/line_layout.h"

namespace zq {

namespace {

constexpr size_t kAttributeCodeLength = 5;

struct FoundCode {
  uint16_t position;
  std::vector<uint8_t> data;
};

// Every attribute code of the text, in order.
std::vector<FoundCode> attribute_codes(TextBuffer& buffer) {
  std::vector<FoundCode> found;
  buffer.seek(1);
  buffer.step_forward();
  while (!buffer.at_text_end()) {
    if (buffer.item_byte() == TextBuffer::kCode) {
      std::vector<uint8_t> data = buffer.code_data();
      if (attribute_bit_of(data) != 0) found.push_back({buffer.item_position(), data});
    }
    buffer.next_item();
  }
  return found;
}

}  // namespace

uint8_t attribute_bit_of(std::span<const uint8_t> data) {
  if (data.size() < kAttributeCodeLength || data[0] != kAttributeCode) return 0;
  return data[1];
}

int attribute_number_of(std::span<const uint8_t> data) {
  const uint8_t bits = attribute_bit_of(data);
  // Tested from the lowest bit up, so bits 2 and 4 set together give attribute 2.
  for (int a = 1; a <= kAttributeCount; ++a) {
    if (bits & (1u << (a - 1))) return a;
  }
  return 0;
}

bool attribute_code_opens(std::span<const uint8_t> data) {
  return data.size() >= kAttributeCodeLength && (data[4] & 1) != 0;
}

uint8_t attributes_at(TextBuffer& buffer, uint16_t position) {
  uint8_t set = 0;
  for (const FoundCode& c : attribute_codes(buffer)) {
    // A code standing exactly at the position has not been passed yet and does not count.
    if (c.position >= position) break;
    set = attribute_code_opens(c.data) ? (set | c.data[1])
                                       : (set & static_cast<uint8_t>(~c.data[1]));
  }
  return set;
}

std::optional<uint16_t> attribute_partner(TextBuffer& buffer, uint16_t position) {
  const std::vector<FoundCode> codes = attribute_codes(buffer);
  size_t self = codes.size();
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].position == position) self = i;
  }
  if (self == codes.size()) return std::nullopt;
  // The opening bold code holds states 0 and 1: it wants 1, which is not below its own 0, so the
  // search runs forwards to a code whose first state is 1. The closing code holds 1 and 0 and
  // searches backwards for 0.
  const uint8_t wanted = codes[self].data[4];
  auto pairs = [&](size_t i) {
    return codes[i].data[3] == wanted && codes[i].data[1] == codes[self].data[1];
  };
  if (wanted < codes[self].data[3]) {
    for (size_t i = self; i-- > 0;) {
      if (pairs(i)) return codes[i].position;
    }
  } else {
    for (size_t i = self + 1; i < codes.size(); ++i) {
      if (pairs(i)) return codes[i].position;
    }
  }
  return std::nullopt;
}

void set_attribute_over(TextBuffer& buffer, uint16_t from, uint16_t to, int attribute) {
  const uint8_t bit = static_cast<uint8_t>(1u << (attribute - 1));
  // Both states are read while the old codes are still in place; once those inside are removed,
  // the state at the block's end could no longer be told.
  const bool on_at_start = (attributes_at(buffer, from) & bit) != 0;
  const bool on_after_end = (attributes_at(buffer, to) & bit) != 0;
  // Removed from the last one back, so that the earlier positions hold.
  std::vector<uint16_t> inside;
  for (const FoundCode& c : attribute_codes(buffer)) {
    if (c.position >= from && c.position < to && c.data[1] == bit) {
      inside.push_back(c.position);
    }
  }
  uint16_t end = to;
  for (size_t i = inside.size(); i-- > 0;) {
    buffer.seek(inside[i]);
    buffer.step_forward();
    // The end drops by the full size of each removed code. Five data bytes take nine in the
    // buffer, so two codes move an end of 60 to 42.
    end = static_cast<uint16_t>(end - (buffer.item_end_position() - inside[i]));
    buffer.remove_code();
  }
  // The closing code goes in first, because inserting at the start would shift the end.
  if (!on_after_end) insert_code_at(buffer, end, attribute_code(attribute, false));
  if (!on_at_start) insert_code_at(buffer, from, attribute_code(attribute, true));
}

uint16_t toggle_attribute_at(TextBuffer& buffer, uint16_t position, int attribute) {
  const uint8_t bit = static_cast<uint8_t>(1u << (attribute - 1));
  buffer.place(1, position);
  // True only with characters of the run on both sides of the cursor; then no code can be its
  // neighbour and the search is skipped.
  const bool inside_run = buffer.on_run() && buffer.run_left() > 0 &&
                          buffer.run_left() < buffer.item_byte();
  if (!inside_run) {
    if (buffer.on_run() && buffer.run_left() == 0) buffer.next_item();
    if (buffer.item_byte() == TextBuffer::kCode &&
        attribute_bit_of(buffer.code_data()) == bit) {
      return buffer.item_end_position();
    }
    if (buffer.item_position() > 1) {
      buffer.step_back();
      if (buffer.item_byte() == TextBuffer::kCode &&
          attribute_bit_of(buffer.code_data()) == bit) {
        return buffer.item_position();
      }
    }
  }
  const uint16_t at = cut_at(buffer, position);
  const uint16_t between = insert_code_at(buffer, at, attribute_code(attribute, true));
  // Inserted at the boundary after the opening code, so that boundary now lies between the two and
  // stays valid as the result.
  insert_code_at(buffer, between, attribute_code(attribute, false));
  return between;
}

void remove_attribute_pair(TextBuffer& buffer, uint16_t position) {
  const std::optional<uint16_t> partner = attribute_partner(buffer, position);
  std::vector<uint16_t> order = {position};
  if (partner) order.push_back(*partner);
  // The higher position is removed first, which leaves the lower one unchanged.
  if (order.size() == 2 && order[1] > order[0]) std::swap(order[0], order[1]);
  for (const uint16_t at : order) {
    buffer.seek(at);
    buffer.step_forward();
    buffer.remove_code();
  }
}

}  // namespace zq
