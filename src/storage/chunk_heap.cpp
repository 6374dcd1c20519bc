/*
 * Hands out chunks at top_ and finds them again through their handle's entry, which checked()
 * validates first. Freeing and resizing share shift_above to keep the area packed. It moves the
 * bytes up to top_, so both adjust top_ only after calling it. The errors are raised before
 * anything is changed, so a refused call leaves the heap as it was.
 */
#include "storage/chunk_heap.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/control.h"
#include "storage/storage_errors.h"

namespace zq {

ChunkHeap::ChunkHeap(int bytes) : area_(static_cast<size_t>(bytes), 0) {}

uint16_t ChunkHeap::allocate(int size) {
  assert(size >= 0);
  if (top_ + size > capacity()) error_abort(kErrorHeapFull);
  if (count_ + 1 >= kHandleEntries) error_abort(kErrorTooManyChunks);
  uint16_t handle = 0;
  // True only when handles 1 to highest_handle_ are all in use; otherwise a freed one lies among
  // them and the lowest is reused.
  if (count_ + 1 > highest_handle_) {
    handle = ++highest_handle_;
  } else {
    for (uint16_t h = 1; h <= highest_handle_; ++h) {
      if (!entries_[h].used) {
        handle = h;
        break;
      }
    }
    if (handle == 0) error_abort(kErrorHandleTableBroken);
  }
  ++count_;
  std::fill_n(area_.begin() + top_, size, uint8_t{0});
  entries_[handle] = {true, top_, size};
  top_ += size;
  return handle;
}

const ChunkHeap::Entry& ChunkHeap::checked(uint16_t handle) const {
  if (handle == 0 || handle > kMaxHandle) error_abort(kErrorHandleOutOfRange);
  if (!entries_[handle].used) error_abort(kErrorHandleNotInUse);
  return entries_[handle];
}

void ChunkHeap::shift_above(uint16_t handle, int from, int delta) {
  std::memmove(area_.data() + from + delta, area_.data() + from,
               static_cast<size_t>(top_ - from));
  for (uint16_t h = 1; h <= kMaxHandle; ++h) {
    Entry& e = entries_[h];
    // A resized chunk of size 0 starts exactly at `from`, so the address test alone would move it
    // along with those above.
    if (h != handle && e.used && e.address >= from) e.address += delta;
  }
}

void ChunkHeap::free(uint16_t handle) {
  if (handle == 0) return;
  // A copy, because the entry is cleared before its address and size are needed to close the gap.
  const Entry gone = checked(handle);
  entries_[handle] = {};
  --count_;
  if (handle == highest_handle_) --highest_handle_;
  const int end = gone.address + gone.size;
  if (end < top_) shift_above(handle, end, -gone.size);
  top_ -= gone.size;
}

void ChunkHeap::resize(uint16_t handle, int delta) {
  const Entry& e = checked(handle);
  assert(-delta <= e.size);
  // With assertions off, too large a shrink stops at empty: -25 on 20 bytes becomes -20.
  delta = std::max(delta, -e.size);
  if (top_ + delta > capacity()) error_abort(kErrorHeapFull);
  const int end = e.address + e.size;
  // The resized chunk itself starts below `end` and stays where it is.
  if (end < top_) shift_above(handle, end, delta);
  entries_[handle].size += delta;
  // The grown part still holds old bytes of the chunks just moved up or of earlier ones.
  if (delta > 0) std::fill_n(area_.begin() + end, delta, uint8_t{0});
  top_ += delta;
}

std::span<uint8_t> ChunkHeap::chunk(uint16_t handle) {
  const Entry& e = checked(handle);
  return {area_.data() + e.address, static_cast<size_t>(e.size)};
}

int ChunkHeap::size(uint16_t handle) const { return checked(handle).size; }

bool ChunkHeap::in_use(uint16_t handle) const {
  return handle != 0 && handle <= kMaxHandle && entries_[handle].used;
}

}  // namespace zq
