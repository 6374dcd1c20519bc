// A batch of records of one data file, read in data-file order and handed
// back in the order they were asked for.
//
// A scan in key order visits records at random places in the data file;
// read one by one, each costs a block-cache look-up and, when the file is
// larger than the cache, a block read. Sorted by record number, the
// records of a batch that share a block are read from it in turn (the
// cache's most-recent-buffer path), and the file is read front to back
// once per batch, runs of nearby blocks with one read each.
//
// The batch keeps a copy of a byte range of each record. The copies are
// good while the file's cache generation stays what it was when they were
// read: a write to the file through the cache, or a resync that drops its
// blocks after another station's change, makes `current` false, and the
// reader of the batch reads it again.

#ifndef ZQ_STORAGE_RECORD_BATCH_H_
#define ZQ_STORAGE_RECORD_BATCH_H_

#include <cstdint>
#include <span>
#include <vector>

#include "storage/block_cache.h"
#include "storage/file_control_block.h"

namespace zq {

class RecordBatch {
 public:
  // The bytes [offset, offset + bytes) of each record.
  // REQUIRES: the file has a record length; 0 < bytes; offset + bytes <=
  // the record length.
  RecordBatch(BlockCache& cache, FileControlBlock& file, uint16_t offset,
              uint16_t bytes);

  // Reads the records (numbers from 1, at most the file's count); entry i
  // of the batch is records[i].
  void read(std::span<const uint32_t> records);
  size_t size() const { return records_.size(); }
  uint32_t record(size_t i) const { return records_[i]; }
  std::span<const uint8_t> bytes(size_t i) const {
    return std::span<const uint8_t>(copies_).subspan(size_t{slot_[i]} * bytes_, bytes_);
  }
  // Whether the copies still hold what the file holds.
  bool current() const { return file_.cache_generation == generation_; }
  // Memory a batch of `entries` records of `bytes` each takes.
  static size_t memory_for(size_t entries, uint16_t bytes) {
    return entries * (bytes + 2 * sizeof(uint32_t) + 2 * sizeof(uint64_t));
  }

 private:
  // Puts order_ in ascending order of record number.
  void sort_by_record();
  // Brings the blocks that the records from order_[k] on need into the
  // cache with one read, starting at `block`; one past the last block.
  uint32_t read_ahead(size_t k, uint32_t block);

  BlockCache& cache_;
  FileControlBlock& file_;
  uint16_t offset_;
  uint16_t bytes_;
  std::vector<uint32_t> records_;
  // Record number in the high half, place in the batch in the low half:
  // sorted, the reading order.
  std::vector<uint64_t> order_;
  std::vector<uint64_t> sorting_;  // the other half of a radix pass
  std::vector<uint8_t> copies_;
  std::vector<uint32_t> slot_;  // entry i's copy is copy slot_[i]
  uint64_t generation_ = 0;
};

}  // namespace zq

#endif  // ZQ_STORAGE_RECORD_BATCH_H_
