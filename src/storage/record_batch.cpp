#include "storage/record_batch.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace zq {

RecordBatch::RecordBatch(BlockCache& cache, FileControlBlock& file, uint16_t offset,
                         uint16_t bytes)
    : cache_(cache), file_(file), offset_(offset), bytes_(bytes) {
  assert(file.record_length > 0 && bytes > 0 && offset + bytes <= file.record_length);
}

void RecordBatch::sort_by_record() {
  // Small batches: a comparison sort. Large ones: radix passes of 11 bits
  // over the record number, as many as its highest record needs; a
  // comparison sort of a large batch costs as much as reading it.
  constexpr size_t kRadixFrom = 1024;
  constexpr int kBits = 11;
  constexpr uint64_t kDigit = (1 << kBits) - 1;
  if (order_.size() < kRadixFrom) {
    std::sort(order_.begin(), order_.end());
    return;
  }
  const uint64_t highest = *std::max_element(records_.begin(), records_.end());
  sorting_.resize(order_.size());
  for (int shift = 32; shift < 64 && (highest << 32) >> shift != 0; shift += kBits) {
    std::array<size_t, (1 << kBits) + 1> start{};
    for (const uint64_t o : order_) ++start[((o >> shift) & kDigit) + 1];
    for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (const uint64_t o : order_) sorting_[start[(o >> shift) & kDigit]++] = o;
    order_.swap(sorting_);
  }
}

uint32_t RecordBatch::read_ahead(size_t k, uint32_t block) {
  // The run covers the blocks the next records need while they lie close
  // together: a block nobody needs costs a buffer, a gap of more than
  // kMaxGap ends the run.
  constexpr uint32_t kMaxGap = 2;
  uint32_t end = block + 1;
  for (; k < order_.size(); ++k) {
    const auto record = static_cast<uint32_t>(order_[k] >> 32);
    const uint64_t at = record_position(file_.record_length, record) + offset_;
    const auto first = static_cast<uint32_t>(at / kBlockBytes);
    const auto last = static_cast<uint32_t>((at + bytes_ - 1) / kBlockBytes);
    if (first > end + kMaxGap || last >= block + BlockCache::kMaxReadAhead) break;
    end = std::max(end, last + 1);
  }
  cache_.read_ahead(file_, block, end - block);
  return end;
}

void RecordBatch::read(std::span<const uint32_t> records) {
  records_.assign(records.begin(), records.end());
  order_.resize(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    order_[i] = (uint64_t{records_[i]} << 32) | i;
  }
  sort_by_record();
  // The copies lie in reading order, so that they are written front to
  // back; slot_ tells where each entry's copy is.
  copies_.resize(records_.size() * bytes_);
  slot_.resize(records_.size());
  // Taken before reading: a read that evicts a dirty block writes it back
  // without changing what the file holds, and a read that fails discards
  // its buffer, which raises the generation.
  generation_ = file_.cache_generation;
  uint32_t held_block = UINT32_MAX;
  uint32_t read_ahead_end = 0;
  const uint8_t* held = nullptr;
  for (size_t k = 0; k < order_.size(); ++k) {
    const auto record = static_cast<uint32_t>(order_[k] >> 32);
    slot_[order_[k] & UINT32_MAX] = static_cast<uint32_t>(k);
    uint8_t* copy = copies_.data() + k * bytes_;
    const uint64_t at = record_position(file_.record_length, record) + offset_;
    const auto block = static_cast<uint32_t>(at / kBlockBytes);
    const auto in_block = static_cast<uint32_t>(at % kBlockBytes);
    if (block != held_block && block >= read_ahead_end && !cache_.holds(file_, block)) {
      read_ahead_end = read_ahead(k, block);
    }
    if (in_block + bytes_ > kBlockBytes) {
      // Across a block boundary: through the byte stream.
      cache_.read_bytes(file_, at, std::span<uint8_t>(copy, bytes_));
      held_block = UINT32_MAX;
      continue;
    }
    // The records of one block in turn come from its buffer, which no
    // other cache call moves in between.
    if (block != held_block) {
      held = cache_.data(cache_.get_block(file_, block)).data();
      held_block = block;
    }
    std::memcpy(copy, held + in_block, bytes_);
  }
}

}  // namespace zq
