#include "storage/index_record_scan.h"

#include <cassert>

namespace zq {

IndexRecordScan::IndexRecordScan(IndexEngine& engine, BlockCache& cache,
                                 FileControlBlock& data_file, uint16_t offset,
                                 uint16_t bytes, size_t batch_entries)
    : engine_(engine),
      batch_(cache, data_file, offset, bytes),
      batch_entries_(batch_entries) {
  assert(batch_entries >= 1);
}

bool IndexRecordScan::first() { return fill(engine_.index_first()); }

bool IndexRecordScan::next() {
  if (at_ + 1 < batch_.size()) {
    ++at_;
    return true;
  }
  if (index_ended_) return false;
  return fill(engine_.index_next());
}

bool IndexRecordScan::fill(IndexResult r) {
  records_.clear();
  at_ = 0;
  index_ended_ = !r.found;
  while (!index_ended_) {
    records_.push_back(r.record);
    if (records_.size() == batch_entries_) break;
    r = engine_.index_next();
    index_ended_ = !r.found;
  }
  batch_.read(records_);
  return !records_.empty();
}

std::span<const uint8_t> IndexRecordScan::bytes() {
  if (!batch_.current()) {
    // Only the entries not yet handed back are read again.
    records_.erase(records_.begin(),
                   records_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ = 0;
    batch_.read(records_);
  }
  return batch_.bytes(at_);
}

}  // namespace zq
