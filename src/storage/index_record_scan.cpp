/*
 * Walks an index in key order, holding one batch of entries at a time. first(), and next() once
 * its batch is used up, go through fill(), which takes record numbers from the engine's cursor and
 * then has the batch read the records. at_ is the entry reached within the batch, so first() has
 * to come before next() or bytes().
 */
#include "storage/index_record_scan.h"

#include <algorithm>
#include <cassert>

namespace zq {

IndexRecordScan::IndexRecordScan(IndexEngine& engine, BlockCache& cache,
                                 FileControlBlock& data_file, uint16_t offset,
                                 uint16_t bytes, size_t batch_entries)
    : engine_(engine),
      cache_(cache),
      batch_(cache, data_file, offset, bytes, memory(batch_entries, bytes)),
      batch_entries_(batch_entries) {
  assert(batch_entries >= 1);
}

IndexRecordScan::~IndexRecordScan() {
  if (!loan_.empty()) cache_.give_back();
}

// Runs while batch_ is being initialized, so it may use only members declared before batch_ and
// takes the entry count as a parameter.
std::span<uint8_t> IndexRecordScan::memory(size_t batch_entries, uint16_t bytes) {
  batch_entries = std::clamp<size_t>(batch_entries, 1, UINT32_MAX);
  loan_ = cache_.lend(RecordBatch::memory_for(batch_entries, bytes));
  if (RecordBatch::capacity_for(loan_.size(), bytes) > 0) return loan_;
  // A loan too small for one entry goes back at once; loan_ is then emptied so that the destructor
  // does not give it back again.
  if (!loan_.empty()) cache_.give_back();
  loan_ = {};
  // Memory of its own, in words so that the record numbers are aligned;
  // as much as a small batch needs.
  constexpr size_t kOwnEntries = 256;
  const size_t need =
      RecordBatch::memory_for(std::min(batch_entries, kOwnEntries), bytes);
  own_memory_.resize((need + sizeof(uint32_t) - 1) / sizeof(uint32_t));
  return std::span<uint8_t>(reinterpret_cast<uint8_t*>(own_memory_.data()),
                            own_memory_.size() * sizeof(uint32_t));
}

bool IndexRecordScan::first() {
  const IndexResult r = engine_.index_first();
  if (!r.found) {
    at_ = 0;
    index_ended_ = true;
    batch_.read(0);
    return false;
  }
  // The cursor has already passed this entry, so fill() goes on from slot 1.
  batch_.records()[0] = r.record;
  return fill(1);
}

bool IndexRecordScan::next() {
  if (at_ + 1 < batch_.size()) {
    ++at_;
    return true;
  }
  if (index_ended_) return false;
  return fill(0);
}

bool IndexRecordScan::fill(size_t n) {
  at_ = 0;
  const std::span<uint32_t> records = batch_.records().first(batch_capacity());
  index_ended_ = false;
  while (n < records.size()) {
    const size_t got = engine_.index_next_records(records.subspan(n));
    if (got == 0) {
      index_ended_ = true;
      break;
    }
    n += got;
  }
  batch_.read(n);
  return n > 0;
}

std::span<const uint8_t> IndexRecordScan::bytes() {
  if (!batch_.current()) {
    // Only the entries not yet handed back are read again.
    batch_.drop_front(at_);
    // With at_ at 3 in a batch of 10, 7 entries are left and the one reached is now entry 0.
    at_ = 0;
    batch_.read(batch_.size());
  }
  return batch_.bytes(at_);
}

}  // namespace zq
