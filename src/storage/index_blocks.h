// The blocks of the index file: reading and writing nodes through the
// block cache, and handing out and taking back node blocks.
//
// The index file's control record (file_control_block.h) holds the block
// count (blocks in use, block 0 included) and the head of the free-node
// list; a free block holds the next free block in its bytes 3..5.
//
// Allocation takes the head of the free list, or appends block number =
// block count (the count grows by one). Freeing the last block of the
// file shrinks it by one; any other freed block becomes the head of the
// list. A new node is zero-filled, a leaf, with end offset 9.

#ifndef ZQ_STORAGE_INDEX_BLOCKS_H_
#define ZQ_STORAGE_INDEX_BLOCKS_H_

#include <array>
#include <cstdint>

#include "storage/block_cache.h"
#include "storage/file_table.h"
#include "storage/index_node.h"

namespace zq {

class IndexBlocks {
 public:
  // Bytes of block 0 zeroed when the index file gets its first block.
  static constexpr uint32_t kHeaderClearFrom = 32;
  static constexpr uint32_t kHeaderClearBytes = 100;

  // The index file registered as file 7 in `files`.
  IndexBlocks(BlockCache& cache, FileTable& files) : cache_(cache), files_(files) {
    recent_.fill(-1);
  }

  FileControlBlock& file() { return files_.at(kIndexFileNumber); }
  uint32_t block_count() { return file().count; }
  // A block that can hold a node: 1 <= block < block count.
  bool is_node_block(uint32_t block) { return block >= 1 && block < block_count(); }
  // How many nodes a walk can meet at most: the blocks the file holds
  // plus those the cache may have added, never more than the block count.
  // Loops over a damaged index are bounded by it, whatever the damaged
  // control record says.
  uint32_t walk_bound();

  // The node in `block`, valid until the next call that reads a block.
  // REQUIRES: is_node_block(block).
  NodeBytes read(uint32_t block);
  // As read, marked as changed.
  MutableNodeBytes write(uint32_t block);

  // A file without blocks gets block 0: bytes 32..131 zeroed, count 1, the
  // control record written.
  void initialize_if_empty();
  // A new empty leaf.
  uint32_t allocate();
  void free(uint32_t block);

  uint32_t free_list_head();
  void set_free_list_head(uint32_t block);

 private:
  // Buffers that recently held nodes, by block number modulo their count:
  // the upper levels of the trees are found without the cache's map.
  static constexpr uint32_t kRecentBuffers = 64;
  BlockCache::BufferId get(uint32_t block);

  BlockCache& cache_;
  FileTable& files_;
  std::array<BlockCache::BufferId, kRecentBuffers> recent_{};
};

// The steps a loop over the index may take: a first allowance spent
// without asking the file, then as many as walk_bound() (times the steps
// one node may cost) allows; past that the index is damaged (error 51).
class StepBudget {
 public:
  static constexpr uint64_t kFirstAllowance = 4096;

  StepBudget(IndexBlocks& blocks, uint64_t steps_per_node)
      : blocks_(blocks), per_node_(steps_per_node) {}
  void spend();
  void reset() {
    used_ = 0;
    allowed_ = kFirstAllowance;
    measured_ = false;
  }

 private:
  IndexBlocks& blocks_;
  uint64_t per_node_;
  uint64_t used_ = 0;
  uint64_t allowed_ = kFirstAllowance;
  bool measured_ = false;
};

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_BLOCKS_H_
