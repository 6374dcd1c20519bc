#include "storage/record_batch.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace zq {

namespace {

constexpr size_t kEntryOverhead = 2 * sizeof(uint32_t);  // records, order

}  // namespace

RecordBatch::RecordBatch(BlockCache& cache, FileControlBlock& file, uint16_t offset,
                         uint16_t bytes, std::span<uint8_t> memory)
    : cache_(cache), file_(file), offset_(offset), bytes_(bytes) {
  assert(file.record_length > 0 && bytes > 0 && offset + bytes <= file.record_length);
  assert(reinterpret_cast<uintptr_t>(memory.data()) % alignof(uint32_t) == 0);
  capacity_ = capacity_for(memory.size(), bytes);
  if (capacity_ == 0) return;
  uint8_t* at = memory.data();
  records_ = reinterpret_cast<uint32_t*>(at);
  at += capacity_ * sizeof(uint32_t);
  order_ = reinterpret_cast<uint32_t*>(at);
  at += capacity_ * sizeof(uint32_t);
  copies_ = at;
  at += capacity_ * bytes_;
  scratch_ = std::span<uint8_t>(at, scratch_for(memory.size()));
  stretch_blocks_ = static_cast<uint32_t>(scratch_.size() / kBlockBytes);
  while ((size_t{1} << stretch_shift_) < scratch_.size()) ++stretch_shift_;
}

size_t RecordBatch::scratch_for(size_t memory_bytes) {
  // A power of two, so that a byte's stretch is a shift away.
  size_t scratch = kBlockBytes;
  while (scratch * 2 <= memory_bytes / 8 && scratch * 2 <= kMaxScratchBytes)
    scratch *= 2;
  return scratch;
}

size_t RecordBatch::capacity_for(size_t memory_bytes, uint16_t bytes) {
  const size_t scratch = scratch_for(memory_bytes);
  if (memory_bytes <= scratch) return 0;
  return std::min<size_t>((memory_bytes - scratch) / (kEntryOverhead + bytes),
                          UINT32_MAX);
}

size_t RecordBatch::memory_for(size_t entries, uint16_t bytes) {
  // The scratch area grows with the memory: the one of the largest
  // memory this can come to is enough.
  const size_t entry_bytes = entries * (kEntryOverhead + bytes);
  return entry_bytes + scratch_for(entry_bytes + kMaxScratchBytes);
}

bool RecordBatch::in_file(uint32_t record) const {
  return record >= 1 && record <= file_.count;
}

void RecordBatch::group_by_stretch() {
  // A counting sort by stretch: one pass to count, one to place. Records
  // outside the file's count (a stale entry asked for, a damaged number)
  // go last, to be read one by one through the cache, so that no number
  // can make the stretches many.
  uint32_t lowest = UINT32_MAX;
  uint32_t highest = 0;
  outside_ = 0;
  for (size_t i = 0; i < size_; ++i) {
    if (!in_file(records_[i])) {
      ++outside_;
      continue;
    }
    lowest = std::min(lowest, records_[i]);
    highest = std::max(highest, records_[i]);
  }
  size_t stretches = 0;
  if (outside_ < size_) {
    // Stretches are counted from the lowest one the batch reaches.
    first_stretch_ = static_cast<size_t>(
        (record_position(file_.record_length, lowest) + offset_) >> stretch_shift_);
    const uint64_t last_byte =
        record_position(file_.record_length, highest) + offset_ + bytes_ - 1;
    stretches = static_cast<size_t>(last_byte >> stretch_shift_) + 1 - first_stretch_;
  }
  starts_.assign(stretches + 1, 0);
  first_block_.assign(stretches, UINT32_MAX);
  last_block_.assign(stretches, 0);
  for (size_t i = 0; i < size_; ++i) {
    if (!in_file(records_[i])) continue;
    const uint64_t at = position(i);
    const size_t s = static_cast<size_t>(at >> stretch_shift_) - first_stretch_;
    ++starts_[s + 1];
    first_block_[s] =
        std::min(first_block_[s], static_cast<uint32_t>(at / kBlockBytes));
    last_block_[s] = std::max(last_block_[s],
                              static_cast<uint32_t>((at + bytes_ - 1) / kBlockBytes));
  }
  for (size_t s = 1; s < starts_.size(); ++s) starts_[s] += starts_[s - 1];
  // A running copy of the starts places the entries.
  placing_.assign(starts_.begin(), starts_.end() - 1);
  size_t last = size_ - outside_;
  for (size_t i = 0; i < size_; ++i) {
    if (!in_file(records_[i])) {
      order_[last++] = static_cast<uint32_t>(i);
      continue;
    }
    const size_t s =
        static_cast<size_t>(position(i) >> stretch_shift_) - first_stretch_;
    order_[placing_[s]++] = static_cast<uint32_t>(i);
  }
}

void RecordBatch::read_stretch(size_t stretch, size_t begin, size_t end) {
  const uint32_t first = first_block_[stretch];
  const uint32_t blocks = std::min(last_block_[stretch] - first + 1, stretch_blocks_);
  const bool dense = blocks <= (end - begin) * kBlocksPerRecordAtMost;
  std::span<uint8_t> run = scratch_.first(size_t{blocks} * kBlockBytes);
  // Only what the file holds: a record past its end is in the cache or
  // is an error of the cache's own (121).
  if (dense) run = run.first(cache_.read_through(file_, first, blocks, run));
  const uint64_t run_at = uint64_t{first} * kBlockBytes;
  for (size_t k = begin; k < end; ++k) {
    const uint32_t i = order_[k];
    uint8_t* copy = copies_ + size_t{i} * bytes_;
    const uint64_t at = position(i);
    if (dense && at - run_at + bytes_ <= run.size()) {
      std::memcpy(copy, run.data() + (at - run_at), bytes_);
    } else {
      // A sparse stretch, or bytes past the stretch or the file's end.
      cache_.read_bytes(file_, at, std::span<uint8_t>(copy, bytes_));
    }
  }
}

void RecordBatch::read(size_t count) {
  assert(count <= capacity_);
  size_ = count;
  // Taken before reading: a read that evicts a dirty block writes it back
  // without changing what the file holds, and a read that fails discards
  // its buffer, which raises the generation.
  generation_ = file_.cache_generation;
  if (size_ == 0) return;
  group_by_stretch();
  for (size_t s = 0; s + 1 < starts_.size(); ++s) {
    if (starts_[s] != starts_[s + 1]) read_stretch(s, starts_[s], starts_[s + 1]);
  }
  for (size_t k = size_ - outside_; k < size_; ++k) {
    const uint32_t i = order_[k];
    cache_.read_bytes(file_, position(i),
                      std::span<uint8_t>(copies_ + size_t{i} * bytes_, bytes_));
  }
}

void RecordBatch::drop_front(size_t n) {
  assert(n <= size_);
  std::memmove(records_, records_ + n, (size_ - n) * sizeof(uint32_t));
  size_ -= n;
}

}  // namespace zq
