/*
 * Packs entries of varying length into one fixed byte area and finds them by hopping from length
 * byte to length byte. New entries go at the end, and removal closes the gap, so the order of the
 * entries is their age and used_ is the end of the last one. Dropping goes through remove_at,
 * whether for replacement, lack of room, a panel or a full clear, so scratch texts are released in
 * one place.
 */
#include "storage/value_cache.h"

#include <cstring>

#include "platform/coding.h"

namespace zq {

namespace {

constexpr int kKeyAt = 1;
constexpr int kPositionAt = 3;
constexpr int kKindAt = 7;
constexpr int kValueAt = 8;
// Text pointers into the record scratch store carry 255 in the high byte.
constexpr uint8_t kScratchPointerMark = 0xFF;

}  // namespace

ValueCache::ValueCache(FreeScratchObject free_scratch_object)
    : free_scratch_object_(std::move(free_scratch_object)) {}

// A hit does not move the entry, so age counts from the last store and not from the last use.
std::optional<std::span<const uint8_t>> ValueCache::lookup(uint16_t key,
                                                           uint32_t position,
                                                           uint8_t kind) const {
  for (int at = 0; at < used_; at += area_[at] + 1) {
    const uint8_t* e = area_.data() + at;
    if (get_u16(e + kKeyAt) == key && get_u32(e + kPositionAt) == position &&
        e[kKindAt] == kind) {
      // The length byte leaves itself out: a 3-byte value has e[0] = 10, and 10 + 1 - 8 gives 3
      // back.
      return std::span<const uint8_t>(e + kValueAt, e[0] + 1 - kValueAt);
    }
  }
  return std::nullopt;
}

void ValueCache::remove_at(int offset) {
  const uint8_t* e = area_.data() + offset;
  const int length = e[0] + 1;
  if (e[kKindAt] == kScratchTextKind && length >= kValueAt + 3 &&
      e[kValueAt + 2] == kScratchPointerMark && free_scratch_object_) {
    // The pointer has to be read before the move below slides later entries over it.
    free_scratch_object_(get_u16(e + kValueAt));
  }
  std::memmove(area_.data() + offset, area_.data() + offset + length,
               static_cast<size_t>(used_ - offset - length));
  used_ -= length;
}

bool ValueCache::store(uint16_t key, uint32_t position, uint8_t kind,
                       std::span<const uint8_t> value) {
  // Refusing comes before any removal, so an older value under the same key and position survives.
  if (value.size() > static_cast<size_t>(kMaxValueBytes)) return false;
  for (int at = 0; at < used_; at += area_[at] + 1) {
    const uint8_t* e = area_.data() + at;
    if (get_u16(e + kKeyAt) == key && get_u32(e + kPositionAt) == position) {
      // One removal is enough, since each store leaves at most one entry per key and position.
      remove_at(at);
      break;
    }
  }
  const int length = kValueAt + static_cast<int>(value.size());
  while (used_ > 0 && used_ + length > kUseLimit) remove_at(0);
  uint8_t* e = area_.data() + used_;
  e[0] = static_cast<uint8_t>(length - 1);
  put_u16(e + kKeyAt, key);
  put_u32(e + kPositionAt, position);
  e[kKindAt] = kind;
  if (!value.empty()) std::memcpy(e + kValueAt, value.data(), value.size());
  used_ += length;
  return true;
}

void ValueCache::remove_panel(int panel) {
  int at = 0;
  while (at < used_) {
    if (area_[at + kKeyAt + 1] == (panel & 0xFF)) {
      // The next entry now starts at this same offset, so `at` must stay.
      remove_at(at);
    } else {
      at += area_[at] + 1;
    }
  }
}

// Entries go one by one because resetting used_ alone would never free their scratch texts.
void ValueCache::clear() {
  while (used_ > 0) remove_at(0);
}

int ValueCache::entries() const {
  int n = 0;
  for (int at = 0; at < used_; at += area_[at] + 1) ++n;
  return n;
}

}  // namespace zq
