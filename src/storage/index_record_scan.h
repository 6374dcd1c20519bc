// A walk of the current index in key order that hands back, with each
// entry, a byte range of its record (the key fields, say), reading the
// records a batch at a time in data-file order (record_batch.h).
//
// The index holds only the key bytes that tell neighbours apart, so a
// scan that shows keys reads every record; in key order those reads land
// at random in the data file, while a batch read in data-file order reads
// each stretch of the file it needs once.
//
// The batch's memory is lent by the block cache (BlockCache::lend) for as
// long as the scan lives, so that the cache and the batch together take
// the memory the cache was given: a scan over a file larger than the
// cache needs big batches far more than the cache needs the blocks it
// would pass over once. When the cache lends nothing (a loan is out
// already, or the pool is small), the batch takes memory of its own.
//
// The scan reads the index ahead of the entry it hands back, by up to a
// batch, a leaf's entries at a time: the engine's cursor belongs to the
// scan until it ends. The bytes handed back are what the data file holds
// now: when a write or another station's change (a resync) reached the
// file since the batch was read, the rest of the batch is read again.

#ifndef ZQ_STORAGE_INDEX_RECORD_SCAN_H_
#define ZQ_STORAGE_INDEX_RECORD_SCAN_H_

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/index_engine.h"
#include "storage/record_batch.h"

namespace zq {

class IndexRecordScan {
 public:
  // Batches of at most `batch_entries` entries, fewer when the cache's
  // loan holds fewer.
  // REQUIRES: batch_entries >= 1; the data file is the one the engine's
  // current index belongs to; offset + bytes within its record length.
  IndexRecordScan(IndexEngine& engine, BlockCache& cache, FileControlBlock& data_file,
                  uint16_t offset, uint16_t bytes, size_t batch_entries);
  ~IndexRecordScan();
  IndexRecordScan(const IndexRecordScan&) = delete;
  IndexRecordScan& operator=(const IndexRecordScan&) = delete;

  // Moves to the first entry of the index (false: none) or the next one
  // (false: the end).
  bool first();
  bool next();

  // The entry reached.
  uint32_t record() const { return batch_.record(at_); }
  std::span<const uint8_t> bytes();

  // Entries a batch holds, and the bytes of the cache's memory it uses.
  size_t batch_capacity() const { return std::min(batch_.capacity(), batch_entries_); }
  size_t borrowed_bytes() const { return loan_.size(); }

 private:
  std::span<uint8_t> memory(size_t batch_entries, uint16_t bytes);
  // Fills the batch after its first `n` entries with the entries after
  // the cursor's and reads their records.
  bool fill(size_t n);

  IndexEngine& engine_;
  BlockCache& cache_;
  std::span<uint8_t> loan_;
  std::vector<uint32_t> own_memory_;  // when the cache lends nothing
  RecordBatch batch_;
  size_t batch_entries_;
  size_t at_ = 0;
  bool index_ended_ = true;
};

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_RECORD_SCAN_H_
