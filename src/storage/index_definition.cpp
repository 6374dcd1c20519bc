/*
 * Decodes the items of a packed index list and patches their flags and roots in place. items and
 * find both step through the list with read_item, which notes each item's offset; set_flags and
 * set_root write at that offset, so the definition must come from the same list, with its items
 * not moved since.
 */
#include "storage/index_definition.h"

#include <algorithm>

#include "platform/coding.h"

namespace zq {

bool IndexList::read_item(size_t& at, IndexDefinition& d) const {
  if (at >= bytes_.size() || bytes_[at] == 0) return false;
  const size_t length = bytes_[at];
  // An item whose length runs past the list is cut at the list's end; byte then gives 0 for what
  // is missing.
  const size_t end = std::min(at + 1 + length, bytes_.size());
  auto byte = [&](size_t k) -> uint8_t { return at + k < end ? bytes_[at + k] : 0; };
  d.offset = at;
  d.number = byte(IndexDefinition::kNumberAt);
  d.flags = byte(IndexDefinition::kFlagsAt);
  d.root = static_cast<uint32_t>(byte(3)) | (static_cast<uint32_t>(byte(4)) << 8) |
           (static_cast<uint32_t>(byte(5)) << 16);
  // The spans point into the list's own bytes and live no longer than they do.
  auto fields = [&](size_t count_at) -> std::span<const uint8_t> {
    if (at + count_at >= end) return {};
    const size_t n = std::min<size_t>(bytes_[at + count_at], end - (at + count_at + 1));
    return std::span<const uint8_t>(bytes_.data() + at + count_at + 1, n);
  };
  d.key_fields = fields(IndexDefinition::kKeyFieldsAt);
  // With 2 key fields the condition count lies at 6 + 1 + 2 = 9.
  d.condition_fields = fields(IndexDefinition::kKeyFieldsAt + 1 + d.key_fields.size());
  at = end;
  return true;
}

std::vector<IndexDefinition> IndexList::items() const {
  std::vector<IndexDefinition> out;
  IndexDefinition d;
  for (size_t at = 0; read_item(at, d);) out.push_back(d);
  return out;
}

std::optional<IndexDefinition> IndexList::find(int number) const {
  // Walked in place: record entry asks this for every key it builds.
  IndexDefinition d;
  for (size_t at = 0; read_item(at, d);) {
    if (number == 0 || d.number == number) return d;
  }
  return std::nullopt;
}

void IndexList::set_flags(const IndexDefinition& item, uint8_t flags) {
  const size_t at = item.offset + IndexDefinition::kFlagsAt;
  if (at < bytes_.size()) bytes_[at] = flags;
}

void IndexList::set_root(const IndexDefinition& item, uint32_t root) {
  const size_t at = item.offset + IndexDefinition::kRootAt;
  if (at + 3 <= bytes_.size()) put_u24(bytes_.data() + at, root);
}

}  // namespace zq
