#include "storage/block_map.h"

#include <new>

namespace zq {

BlockMap::BlockMap(int capacity) {
  int bits = 4;
  while ((size_t{1} << bits) <
         size_t{2} * static_cast<size_t>(capacity < 1 ? 1 : capacity))
    ++bits;
  const size_t size = size_t{1} << bits;
  slots_.reset(static_cast<Slot*>(std::calloc(size, sizeof(Slot))));
  if (!slots_) throw std::bad_alloc();
  mask_ = size - 1;
  shift_ = 64 - bits;
}

void BlockMap::insert(uint64_t key, int value) {
  size_t i = slot_of(key);
  while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
  slots_[i] = {key, value};
}

void BlockMap::erase(uint64_t key) {
  size_t i = slot_of(key);
  while (slots_[i].key != key) {
    if (slots_[i].key == kEmpty) return;
    i = (i + 1) & mask_;
  }
  // Backward shift: each later entry of the run whose home slot does not
  // lie between the hole and itself moves into the hole.
  for (size_t j = (i + 1) & mask_; slots_[j].key != kEmpty; j = (j + 1) & mask_) {
    const size_t home = slot_of(slots_[j].key);
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = Slot{kEmpty, 0};
}

}  // namespace zq
