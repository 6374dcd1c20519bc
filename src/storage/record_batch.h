// A batch of records of one data file, read in data-file order and handed
// back in the order they were asked for.
//
// A scan in key order visits records at random places in the data file;
// read one by one, each costs a block-cache look-up and, when the file is
// larger than the cache, a block read. A batch groups its records by the
// stretch of the file (a chunk of the scratch area's size) they lie in and
// reads each stretch once, front to back: a stretch where the records lie
// close together comes in with one read into the scratch area, past the
// cache (BlockCache::read_through), so that a pass over the file neither
// evicts the blocks others use nor pays for buffers it needs only once;
// the few records of a sparse stretch are read through the cache.
//
// The batch works in memory it is given (a loan from the block cache, see
// IndexRecordScan), laid out as
//
//   records   4 bytes an entry   the record numbers, in the order asked
//   order     4 bytes an entry   the entries grouped by stretch
//   copies    `bytes` an entry   each entry's bytes, in the order asked
//   scratch   an eighth of the memory, as a power of two of at least a
//             block and at most kMaxScratchBytes
//
// The copies are good while the file's cache generation stays what it was
// when they were read: a write to the file through the cache, or a resync
// that drops its blocks after another station's change, makes `current`
// false, and the reader of the batch reads it again.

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
  // The scratch area: a stretch of the file read at once.
  static constexpr size_t kMaxScratchBytes = 256 * 1024;

  // The bytes [offset, offset + bytes) of each record, in `memory`.
  // REQUIRES: the file has a record length; 0 < bytes; offset + bytes <=
  // the record length; memory 4-byte aligned.
  RecordBatch(BlockCache& cache, FileControlBlock& file, uint16_t offset,
              uint16_t bytes, std::span<uint8_t> memory);

  // Entries a batch in `memory_bytes` holds (0: too little memory), and
  // the memory a batch of `entries` needs.
  static size_t capacity_for(size_t memory_bytes, uint16_t bytes);
  static size_t memory_for(size_t entries, uint16_t bytes);
  size_t capacity() const { return capacity_; }

  // Room for capacity() record numbers: entry i of the next read is
  // records()[i]. Records outside the file's count (1 .. count) are read
  // one by one through the cache, which gives them or raises its error.
  std::span<uint32_t> records() { return {records_, capacity_}; }
  // Reads the first `count` records of records().
  // REQUIRES: count <= capacity().
  void read(size_t count);
  // Makes entry `n` the first, for reading again what is left.
  // REQUIRES: n <= size().
  void drop_front(size_t n);

  size_t size() const { return size_; }
  uint32_t record(size_t i) const { return records_[i]; }
  std::span<const uint8_t> bytes(size_t i) const {
    return std::span<const uint8_t>(copies_ + i * bytes_, bytes_);
  }
  // Whether the copies still hold what the file holds.
  bool current() const { return file_.cache_generation == generation_; }

 private:
  // Records of a stretch that are read from one read of it: at most this
  // many blocks of the stretch for each of them.
  static constexpr uint32_t kBlocksPerRecordAtMost = 16;
  static size_t scratch_for(size_t memory_bytes);

  // The byte of the file where entry i's bytes start.
  uint64_t position(size_t i) const {
    return record_position(file_.record_length, records_[i]) + offset_;
  }
  // Whether the record is one the file's count holds.
  bool in_file(uint32_t record) const;
  // Puts the entries of the batch into order_, grouped by stretch, and
  // those of records outside the file's count after them.
  void group_by_stretch();
  void read_stretch(size_t stretch, size_t begin, size_t end);

  BlockCache& cache_;
  FileControlBlock& file_;
  uint16_t offset_;
  uint16_t bytes_;
  size_t capacity_ = 0;
  uint32_t* records_ = nullptr;
  uint32_t* order_ = nullptr;
  uint8_t* copies_ = nullptr;
  std::span<uint8_t> scratch_;
  uint32_t stretch_blocks_ = 1;
  int stretch_shift_ = 0;  // log2 of the scratch area's bytes
  size_t size_ = 0;
  // Per stretch: where its entries start in order_ (one more than the
  // stretches), and the first and last block they need.
  std::vector<uint32_t> starts_;
  std::vector<uint32_t> first_block_;
  std::vector<uint32_t> last_block_;
  std::vector<uint32_t> placing_;
  size_t first_stretch_ = 0;  // the stretch that starts_[0] stands for
  size_t outside_ = 0;        // entries outside the file's count
  uint64_t generation_ = 0;
};

}  // namespace zq

#endif  // ZQ_STORAGE_RECORD_BATCH_H_
