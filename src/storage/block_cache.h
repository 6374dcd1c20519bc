// The pool of 512-byte buffers through which every database file is read
// and written.
//
// A file is only ever read or written in whole 512-byte blocks. Each open
// file owns a list of its buffers in most-recently-used order (the list
// ends are kept in its FileControlBlock); free buffers sit on a free list.
// A new block takes a free buffer, or else evicts one: of every file only
// the least recent buffer is a candidate, a file whose least recent buffer
// is pinned offers none, and the candidate with the oldest use stamp is
// taken (written back first when dirty). The 16-bit use counter runs down
// by one for every buffer taken; when it reaches 0 the stamps are
// renumbered from 65535 down in the same order, so the least recently used
// buffer stays the next victim.
//
// A map from file and block to buffer finds cached blocks; the lists
// keep the order that eviction needs. Each file also keeps a list of its
// dirty buffers, so that a flush costs what it writes, not what the file
// has cached.
//
// Above this class a file is an array of bytes: the byte-stream operations
// read, write, fill and compare any range, crossing block boundaries.
//
// Errors: 110 no buffer can be freed (every candidate pinned), 111 access
// denied while reading (message 111 is shown first), 113 write or seek
// failure, 114 read failure, 121 a block past the end of the file that the
// caller did not announce as an extension. Disk errors carry the notices
// of storage_errors.h.

#ifndef ZQ_STORAGE_BLOCK_CACHE_H_
#define ZQ_STORAGE_BLOCK_CACHE_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "storage/block_map.h"
#include "storage/chunk_heap.h"
#include "storage/file_control_block.h"
#include "storage/storage_notices.h"
#include "storage/write_guard.h"

namespace zq {

class BlockCache {
 public:
  // The number of buffers is a setting. The original pool of 128 buffers
  // (64 KB) was what one DOS segment held; 2048 (1 MB) keeps the upper
  // levels of the indexes and most of a structure file cached, which
  // bench_block_cache and bench_object_store measure at 2.5 to 6 times the
  // speed of the original pool on those patterns, at no cost on others.
  //
  // The program sizes the pool by the machine (buffers_for_memory): a
  // look-up at a million keys reads the index and the record it settles
  // with, and a pool holding both files reads neither from the disk.
  static constexpr int kOriginalBufferCount = 128;
  static constexpr int kDefaultBufferCount = 2048;
  static constexpr int kMaxBufferCount = 131072;  // 64 MB
  // The pool of a machine with `physical_bytes` of memory: 1/64 of it,
  // from kDefaultBufferCount (also when the memory is not known) up to
  // kMaxBufferCount.
  static int buffers_for_memory(uint64_t physical_bytes);
  // Block 0 of a shared index file is read and written up to this byte.
  static constexpr uint32_t kLockedBlockZeroBytes = 128;

  using BufferId = int;

  // REQUIRES: 1 <= buffer_count <= kMaxBufferCount.
  explicit BlockCache(StorageNotices& notices, int buffer_count = kDefaultBufferCount);
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The file table puts a file into its slot (by file number) while it is
  // registered; eviction looks at the files in the slots.
  // REQUIRES: the slot is empty.
  void attach(FileControlBlock& file);
  // REQUIRES: the file holds no buffers (discard_file first).
  void detach(FileControlBlock& file);

  // The buffer holding `block` of the file, read if needed; it becomes the
  // file's most recent buffer. With `extending`, a block past the end of
  // the file comes back zero-filled and dirty instead of raising 121.
  BufferId get_block(FileControlBlock& file, uint32_t block, bool extending = false);
  // As get_block, first trying `hint`, a buffer that held the block
  // before: when it still does, the map is not consulted.
  BufferId get_block_hinted(FileControlBlock& file, uint32_t block, BufferId hint);
  // Brings the blocks [first, first + count) of the file that are not
  // cached into the cache with one read, as the most recent buffers of the
  // file; blocks past the end of the file and block 0 are left out (a
  // get_block deals with them). Cached blocks are left as they are. At
  // most kMaxReadAhead blocks, and never more than a quarter of the pool.
  void read_ahead(FileControlBlock& file, uint32_t first, uint32_t count);
  static constexpr uint32_t kMaxReadAhead = 32;
  // The bytes the blocks [first, first + count) of the file hold now, into
  // `out` (count whole blocks), without taking buffers for them: one read
  // of the file, with the blocks that differ from it (dirty buffers) laid
  // over it and block 0 taken through the cache (its read may be partial).
  // Bytes past the end of the file read as 0; the bytes before that end
  // (those the file holds) are returned. For readers that pass over a
  // large part of a file once: they leave the cache as it was.
  // REQUIRES: out.size() == count * kBlockBytes.
  size_t read_through(FileControlBlock& file, uint32_t first, uint32_t count,
                      std::span<uint8_t> out);

  // Memory for a reader beside the cache (a scan's batch), taken from the
  // pool so that the two together never use more than the pool: up to
  // `bytes` (in whole buffers) of the last buffers of the pool leave the
  // cache, their blocks written back first when dirty. At least a quarter
  // of the pool, and kMinKeptBuffers, stay with the cache; a pinned buffer
  // ends the loan above it. One loan at a time: while one is out, lend
  // gives nothing. The memory is the caller's until give_back.
  std::span<uint8_t> lend(size_t bytes);
  void give_back();
  static constexpr int kMinKeptBuffers = 8;
  std::span<uint8_t, kBlockBytes> data(BufferId buffer);
  // Marks the buffer as differing from the file; its file's control record
  // is then written at the next flush.
  void mark_dirty(BufferId buffer);
  void pin(BufferId buffer);
  void unpin(BufferId buffer);

  // Writes back every dirty buffer of the file, in block order with block
  // 0 last.
  void flush_file(FileControlBlock& file);
  // The blocks of the file that differ from the disk.
  std::vector<uint32_t> dirty_blocks(const FileControlBlock& file) const;
  // Told before every write back (null: none).
  void set_write_guard(WriteGuard* guard) { guard_ = guard; }
  WriteGuard* write_guard() const { return guard_; }
  // Puts every buffer of the file on the free list without writing it.
  void discard_file(FileControlBlock& file);
  // As discard_file, for the buffers of blocks from `first_block` on.
  void discard_blocks_from(FileControlBlock& file, uint32_t first_block);

  // Byte streams over the file. Writes and fills may run past the end of
  // the file (the blocks there are extensions); reads may not.
  void read_bytes(FileControlBlock& file, uint64_t position, std::span<uint8_t> out);
  void write_bytes(FileControlBlock& file, uint64_t position,
                   std::span<const uint8_t> bytes);
  void fill_bytes(FileControlBlock& file, uint64_t position, uint64_t count,
                  uint8_t value);
  // -1, 0 or +1 as the file bytes compare with `bytes` (unsigned).
  int compare_bytes(FileControlBlock& file, uint64_t position,
                    std::span<const uint8_t> bytes);
  // A new chunk holding a length byte and that many bytes from the file.
  uint16_t read_counted(FileControlBlock& file, uint64_t position, ChunkHeap& heap);
  // A new chunk holding a 16-bit length and that many bytes from the file.
  uint16_t read_sized(FileControlBlock& file, uint64_t position, ChunkHeap& heap);

  // Little-endian numbers through the stream operations.
  uint32_t read_u8(FileControlBlock& file, uint64_t position);
  uint32_t read_u16(FileControlBlock& file, uint64_t position);
  uint32_t read_u24(FileControlBlock& file, uint64_t position);
  uint32_t read_u32(FileControlBlock& file, uint64_t position);
  void write_u16(FileControlBlock& file, uint64_t position, uint32_t v);
  void write_u24(FileControlBlock& file, uint64_t position, uint32_t v);
  void write_u32(FileControlBlock& file, uint64_t position, uint32_t v);

  // For tests and benchmarks. The buffers of a loan are not counted.
  int buffer_count() const { return capacity_; }
  int free_buffers() const;
  // Whether at least `n` buffers are free (walks at most n of them).
  bool has_free_buffers(int n) const;
  bool holds(const FileControlBlock& file, uint32_t block) const;
  bool is_dirty(BufferId buffer) const { return headers_[buffer].dirty; }
  uint16_t use_counter() const { return use_counter_; }
  uint64_t reads() const { return reads_; }
  uint64_t writes() const { return writes_; }

 private:
  struct Header {
    uint32_t block = 0;
    int file_number = 0;  // 0 = on the free list
    bool dirty = false;
    bool pinned = false;
    uint16_t stamp = 0;
    BufferId prev = -1;  // towards the most recent end, or the free list
    BufferId next = -1;  // towards the least recent end
    // The file's dirty list (in no particular order) while dirty.
    BufferId dirty_prev = -1;
    BufferId dirty_next = -1;
  };

  static uint64_t key(int file_number, uint32_t block) {
    return (uint64_t{static_cast<uint32_t>(file_number)} << 32) | block;
  }
  BufferId find(const FileControlBlock& file, uint32_t block) const;
  // Makes the buffer its file's most recent one.
  void touch(FileControlBlock& file, BufferId b);
  BufferId take_buffer();
  void renumber_stamps();
  void link_front(FileControlBlock& file, BufferId b);
  void unlink(FileControlBlock& file, BufferId b);
  void release(FileControlBlock& file, BufferId b);
  // Marks the buffer dirty (on its file's dirty list) or clean (off it).
  void set_dirty(FileControlBlock& file, BufferId b);
  void set_clean(FileControlBlock& file, BufferId b);
  void load(FileControlBlock& file, BufferId b, bool extending);
  // A new buffer holding `block` of the file, most recent of the file.
  BufferId claim(FileControlBlock& file, uint32_t block);
  void write_back(FileControlBlock& file, BufferId b);
  // Writes dirty blocks of `file` with one write: one block, or a run of
  // consecutive ones given from the back to the front.
  // REQUIRES: a run of more than one holds no block 0.
  void write_blocks(FileControlBlock& file, std::span<const BufferId> run);
  // Bytes of the block that go to and come from the file.
  static uint32_t transfer_bytes(const FileControlBlock& file, uint32_t block);
  FileControlBlock& owner(BufferId b) { return *files_[headers_[b].file_number]; }
  // Buffers that never held a block (they have no header yet). While a
  // loan is out, headers past the cache's part of the pool may exist.
  int never_used() const {
    return std::max(0, capacity_ - static_cast<int>(headers_.size()));
  }
  // Reads the bytes of blocks from `first` on into `out` with one read and
  // zero-fills what the file does not hold; the bytes read.
  size_t read_run(FileControlBlock& file, uint32_t first, std::span<uint8_t> out);

  StorageNotices& notices_;
  // Not cleared: a buffer is filled when it takes a block, and the pages
  // of a large pool that no block reaches are never touched.
  std::unique_ptr<uint8_t[]> pool_;
  int capacity_ = 0;
  std::vector<Header> headers_;
  // Where each cached block is: the same answer as walking its file's
  // list, without the walk.
  BlockMap where_;
  BufferId free_head_ = -1;
  uint16_t use_counter_ = 65535;
  std::array<FileControlBlock*, kFileNumberSlots> files_{};
  // The attached files, so that an eviction looks at the few files there
  // are, not at every slot.
  std::vector<FileControlBlock*> attached_;
  int lent_ = 0;  // buffers of the loan out, from capacity_ on
  uint64_t reads_ = 0;
  uint64_t writes_ = 0;
  std::vector<uint8_t> run_;  // a read_ahead's blocks as they come in
  WriteGuard* guard_ = nullptr;
};

}  // namespace zq

#endif  // ZQ_STORAGE_BLOCK_CACHE_H_
