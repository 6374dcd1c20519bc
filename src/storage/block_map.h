// Where each cached block is: a map from a file's number and block to the
// buffer holding it, for the block cache.
//
// An open-addressing table with linear probing, twice as large as the
// pool at least, so that a look-up costs one or two probes of one array
// (a node-based map costs a pointer chase to memory that the cache rarely
// still holds). Erasing shifts the following entries of the run back, so
// no tombstones accumulate. Key 0 (file 0, which no file has) marks an
// empty slot, so that the table starts as zeroed memory, which the system
// hands out without touching it until it is used.

#ifndef ZQ_STORAGE_BLOCK_MAP_H_
#define ZQ_STORAGE_BLOCK_MAP_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace zq {

class BlockMap {
 public:
  // Room for `capacity` entries.
  explicit BlockMap(int capacity);

  // The value under `key`, or -1.
  int find(uint64_t key) const {
    for (size_t i = slot_of(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) return s.value;
      if (s.key == kEmpty) return -1;
    }
  }
  // REQUIRES: key != 0; no entry under `key`; fewer than `capacity`
  // entries.
  void insert(uint64_t key, int value);
  // Removes the entry under `key`, if there is one.
  void erase(uint64_t key);

 private:
  static constexpr uint64_t kEmpty = 0;
  struct Slot {
    uint64_t key;
    int value;
  };
  struct Free {
    void operator()(Slot* slots) const { std::free(slots); }
  };
  size_t slot_of(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  std::unique_ptr<Slot[], Free> slots_;
  size_t mask_;
  int shift_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_BLOCK_MAP_H_
