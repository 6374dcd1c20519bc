/*
 * Hands out node blocks of the index file and gives access to their bytes through the block cache.
 * Reads and writes both go through get, which keeps a small table of buffer hints; write adds the
 * dirty mark. allocate and free keep the block count and the free list in step with the nodes.
 * StepBudget limits loops over the index and asks for the real size only once its first allowance
 * is spent.
 */
#include "storage/index_blocks.h"

#include <algorithm>

#include "platform/coding.h"
#include "platform/control.h"

namespace zq {

BlockCache::BufferId IndexBlocks::get(uint32_t block) {
  // Blocks 64 apart share a slot, such as 5 and 69, so the hint may name another block's buffer;
  // the block number is passed along with it.
  BlockCache::BufferId& hint = recent_[block % kRecentBuffers];
  hint = cache_.get_block_hinted(file(), block, hint);
  return hint;
}

NodeBytes IndexBlocks::read(uint32_t block) { return cache_.data(get(block)); }

MutableNodeBytes IndexBlocks::write(uint32_t block) {
  const BlockCache::BufferId b = get(block);
  cache_.mark_dirty(b);
  return cache_.data(b);
}

uint32_t IndexBlocks::walk_bound() {
  FileControlBlock& f = file();
  uint64_t bound = f.count;
  if (f.is_open()) {
    if (Result<uint64_t> size = f.file->size(); size) {
      // With a count of 1000000, a file of 200 blocks and 50 buffers, the bound is 250. If the
      // size cannot be read, the count stands.
      bound = std::min<uint64_t>(bound, *size / kBlockBytes + static_cast<uint64_t>(cache_.buffer_count()));
    }
  }
  return static_cast<uint32_t>(bound);
}

void StepBudget::spend() {
  if (++used_ <= allowed_) return;
  if (!measured_) {
    measured_ = true;
    // The maximum keeps a small file from lowering the first allowance.
    allowed_ = std::max(allowed_, uint64_t{blocks_.walk_bound()} * per_node_);
    if (used_ <= allowed_) return;
  }
  error_abort(IndexNode::kErrorInternalEnd);
}

void IndexBlocks::initialize_if_empty() {
  FileControlBlock& f = file();
  if (f.count != 0) return;
  cache_.fill_bytes(f, kHeaderClearFrom, kHeaderClearBytes, 0);
  f.count = 1;
  files_.header_write(kIndexFileNumber);
}

uint32_t IndexBlocks::free_list_head() {
  return cache_.read_u24(file(), kFreeNodeListAt);
}

void IndexBlocks::set_free_list_head(uint32_t block) {
  cache_.write_u24(file(), kFreeNodeListAt, block);
}

uint32_t IndexBlocks::allocate() {
  initialize_if_empty();
  FileControlBlock& f = file();
  uint32_t block = free_list_head();
  if (block != 0 && is_node_block(block)) {
    // The link must be read before the node is cleared below.
    const uint32_t next = get_u24(read(block).data() + IndexNode::kNextAt);
    set_free_list_head(is_node_block(next) ? next : 0);
  } else {
    // An empty list, or a head that names no block of the file: the list
    // is given up and the file grows.
    if (block != 0) set_free_list_head(0);
    block = f.count;
    f.count += 1;
    f.flags |= FileControlBlock::kControlDirty;
  }
  const BlockCache::BufferId b = cache_.get_block(f, block, /*extending=*/true);
  cache_.mark_dirty(b);
  MutableNodeBytes node = cache_.data(b);
  std::fill(node.begin(), node.end(), uint8_t{0});
  node[IndexNode::kFlagsAt] = IndexNode::kLeafFlag;
  put_u16(node.data() + IndexNode::kEndAt, IndexNode::kFirstEntryAt);
  return block;
}

void IndexBlocks::free(uint32_t block) {
  if (!is_node_block(block)) return;
  FileControlBlock& f = file();
  if (block + 1 == f.count) {
    f.count -= 1;
    f.flags |= FileControlBlock::kControlDirty;
    cache_.discard_blocks_from(f, f.count);
    return;
  }
  // Read before write(block), whose bytes stay valid only until the next block is read.
  const uint32_t head = free_list_head();
  MutableNodeBytes node = write(block);
  std::fill(node.begin(), node.end(), uint8_t{0});
  put_u24(node.data() + IndexNode::kNextAt, head);
  set_free_list_head(block);
}

}  // namespace zq
