#include "storage/record_batch.h"

#include <algorithm>
#include <cassert>

namespace zq {

RecordBatch::RecordBatch(BlockCache& cache, FileControlBlock& file, uint16_t offset,
                         uint16_t bytes)
    : cache_(cache), file_(file), offset_(offset), bytes_(bytes) {
  assert(file.record_length > 0 && offset + bytes <= file.record_length);
}

void RecordBatch::read(std::span<const uint32_t> records) {
  records_.assign(records.begin(), records.end());
  order_.resize(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    order_[i] = (uint64_t{records_[i]} << 32) | i;
  }
  std::sort(order_.begin(), order_.end());
  copies_.resize(records_.size() * bytes_);
  // Taken before reading: a read that evicts a dirty block writes it back
  // without changing what the file holds, and nothing else runs between.
  generation_ = file_.cache_generation;
  for (const uint64_t o : order_) {
    const auto record = static_cast<uint32_t>(o >> 32);
    const auto place = static_cast<size_t>(o & UINT32_MAX);
    cache_.read_bytes(file_, record_position(file_.record_length, record) + offset_,
                      std::span<uint8_t>(copies_).subspan(place * bytes_, bytes_));
  }
}

}  // namespace zq
