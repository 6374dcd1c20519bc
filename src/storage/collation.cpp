/*
 * Orders byte strings raw or by table weight, and translates text in place through the same table,
 * so strings run through collate_string order under compare_bytes as their originals do under
 * compare_collated.
 */
#include "storage/collation.h"

#include <algorithm>
#include <cstring>

namespace zq {

int compare_bytes(const uint8_t* a, const uint8_t* b, size_t length) {
  // memcmp may not be given null pointers even for zero bytes, so empty input is answered without
  // it.
  const int c = length == 0 ? 0 : std::memcmp(a, b, length);
  return (c > 0) - (c < 0);
}

PositionCompare compare_position(const uint8_t* a, const uint8_t* b,
                                 size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return {i, a[i] < b[i] ? -1 : 1};
  }
  return {length, 0};
}

size_t common_prefix(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

int Collation::compare_collated(const uint8_t* a, const uint8_t* b,
                                size_t length) const {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t wa = collating_[a[i]];
    const uint8_t wb = collating_[b[i]];
    // Different bytes of equal weight are passed over, so a result of 0 does not mean identical
    // bytes.
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  return 0;
}

void Collation::collate_string(std::span<uint8_t> text) const {
  for (uint8_t& c : text) c = collating_[c];
}

CharacterTable identity_table() {
  CharacterTable t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  return t;
}

}  // namespace zq
