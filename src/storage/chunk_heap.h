// The heap of movable memory chunks addressed by handles.
//
// Chunks are packed from the start of one area without gaps; freeing or
// resizing a chunk moves every chunk above it. Holders keep the handle and
// look the address up again after any heap operation. The handle table
// has 140 entries: handles 1..139, entry 0 stands for the count of chunks.
//
// Errors: 101 too many chunks, 102 handle not in use, 103 handle out of
// range, 104 heap full, 105 handle table inconsistent.

#ifndef ZQ_STORAGE_CHUNK_HEAP_H_
#define ZQ_STORAGE_CHUNK_HEAP_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

class ChunkHeap {
 public:
  static constexpr int kDefaultBytes = 5013;
  static constexpr int kHandleEntries = 140;
  static constexpr uint16_t kMaxHandle = kHandleEntries - 1;

  // `bytes` is the size of the area: a setting whose default is the
  // original 5013.
  explicit ChunkHeap(int bytes = kDefaultBytes);

  // A new zero-filled chunk of `size` bytes at the top of the heap.
  // REQUIRES: size >= 0.
  uint16_t allocate(int size);
  // Releases the chunk and closes the gap; handle 0 does nothing.
  void free(uint16_t handle);
  // Grows (zero-filling the new bytes) or shrinks the chunk at its end.
  // REQUIRES: -delta <= size(handle).
  void resize(uint16_t handle, int delta);

  // The chunk's bytes at its current place; valid until the next
  // allocate, free or resize.
  std::span<uint8_t> chunk(uint16_t handle);
  uint8_t* address(uint16_t handle) { return chunk(handle).data(); }
  int size(uint16_t handle) const;
  bool in_use(uint16_t handle) const;

  int chunks_in_use() const { return count_; }
  int top() const { return top_; }
  int capacity() const { return static_cast<int>(area_.size()); }

 private:
  struct Entry {
    bool used = false;
    int address = 0;
    int size = 0;
  };

  // Raises 103 or 102 unless `handle` names a chunk in use.
  const Entry& checked(uint16_t handle) const;
  // Moves the bytes from `from` up to the top by `delta` and shifts the
  // addresses of the chunks that lie there, `handle` excepted.
  void shift_above(uint16_t handle, int from, int delta);

  std::vector<uint8_t> area_;
  std::array<Entry, kHandleEntries> entries_{};
  int count_ = 0;
  uint16_t highest_handle_ = 0;
  int top_ = 0;
};

}  // namespace zq

#endif  // ZQ_STORAGE_CHUNK_HEAP_H_
