#include "storage/block_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "platform/control.h"
#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "storage/file_table.h"
#include "storage/recording_notices.h"
#include "storage/storage_errors.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

// Block files (record length 0) in a memory env, seen through a small pool.
class BlockCacheTest : public ::testing::Test {
 protected:
  explicit BlockCacheTest(int buffers = 4)
      : cache_(std::make_unique<BlockCache>(notices_, buffers)),
        files_(std::make_unique<FileTable>(env_, *cache_)) {}

  // A registered, open block file with `blocks` blocks whose bytes are
  // their block number.
  FileControlBlock& block_file(int number, int blocks) {
    const std::string path = "/f" + std::to_string(number);
    if (blocks > 0) {
      auto f = env_.open_file(path, {Access::kReadWrite, Sharing::kDenyNone,
                                     Disposition::kCreateAlways, false});
      for (int b = 0; b < blocks; ++b) {
        std::vector<uint8_t> block(kBlockBytes, static_cast<uint8_t>(b));
        EXPECT_TRUE((*f)->write(block));
      }
    }
    FileControlBlock& f = files_->register_file(number, path, 0);
    EXPECT_TRUE(files_->open(number));
    return f;
  }

  MemoryEnv env_;
  RecordingNotices notices_;
  std::unique_ptr<BlockCache> cache_;
  std::unique_ptr<FileTable> files_;
};

TEST_F(BlockCacheTest, ByteStreamsCrossBlockBoundaries) {
  FileControlBlock& f = block_file(2, 3);
  std::vector<uint8_t> text(700);
  std::iota(text.begin(), text.end(), uint8_t{0});
  cache_->write_bytes(f, 300, text);  // blocks 0, 1 and 2
  std::vector<uint8_t> back(700);
  cache_->read_bytes(f, 300, back);
  EXPECT_EQ(back, text);
  EXPECT_EQ(cache_->compare_bytes(f, 300, text), 0);
  text[650] ^= 0x80;  // a difference in the third block
  EXPECT_EQ(cache_->compare_bytes(f, 300, text), text[650] < back[650] ? 1 : -1);
  text[650] ^= 0x80;
  text[100] = 255;
  EXPECT_EQ(cache_->compare_bytes(f, 300, text), -1) << "unsigned bytes";

  cache_->fill_bytes(f, 510, 4, 0xEE);
  EXPECT_EQ(cache_->read_u32(f, 510), 0xEEEEEEEEu);
  const uint8_t counted[] = {3, 'a', 'b', 'c', 'x'};
  cache_->write_bytes(f, 1020, counted);  // across the end of block 1
  ChunkHeap heap;
  const uint16_t h = cache_->read_counted(f, 1020, heap);
  ASSERT_EQ(heap.size(h), 4);
  EXPECT_EQ(heap.chunk(h)[3], 'c');
  cache_->write_u16(f, 1100, 2);
  const uint16_t sized = cache_->read_sized(f, 1100, heap);
  EXPECT_EQ(heap.size(sized), 4);

  files_->flush(2);
  const std::vector<uint8_t> disk = env_.contents("/f2");
  EXPECT_EQ(disk[300 + 699], text[699]);
  EXPECT_EQ(disk[511], 0xEE);
  EXPECT_EQ(disk[1023], 'c');
  EXPECT_TRUE(f.flags & FileControlBlock::kDataWritten);
}

TEST_F(BlockCacheTest, BlocksPastTheEndNeedTheExtensionFlag) {
  FileControlBlock& f = block_file(2, 0);
  {
    auto raw = env_.open_file("/f2", {Access::kReadWrite, Sharing::kDenyNone,
                                      Disposition::kOpenExisting, false});
    std::vector<uint8_t> partial(700, 7);
    ASSERT_TRUE((*raw)->write(partial));
  }
  // The partial last block is accepted; the rest of its buffer is zero.
  const auto b1 = cache_->get_block(f, 1);
  EXPECT_EQ(cache_->data(b1)[187], 7);
  EXPECT_EQ(cache_->data(b1)[188], 0);
  EXPECT_FALSE(cache_->is_dirty(b1));

  const ErrorAbort e = abort_of([&] { cache_->get_block(f, 2); });
  EXPECT_EQ(e.number(), kErrorUnexpectedEnd);
  EXPECT_EQ(e.notice(), "Disk read error 0 /f2");
  EXPECT_FALSE(cache_->holds(f, 2)) << "a failed read leaves no buffer behind";

  const auto b2 = cache_->get_block(f, 2, /*extending=*/true);
  EXPECT_TRUE(cache_->is_dirty(b2));
  EXPECT_EQ(cache_->data(b2)[0], 0);
  EXPECT_TRUE(f.flags & FileControlBlock::kExtended);
  EXPECT_EQ(abort_of([&] {
              std::vector<uint8_t> out(600);
              cache_->read_bytes(f, 1500, out);
            }).number(),
            kErrorUnexpectedEnd);
}

TEST_F(BlockCacheTest, EvictsTheOldestLeastRecentBufferOfAnyFile) {
  FileControlBlock& a = block_file(8, 4);
  FileControlBlock& b = block_file(9, 4);
  cache_->get_block(a, 0);
  const auto b0 = cache_->get_block(b, 0);
  cache_->data(b0)[5] = 0x55;
  cache_->mark_dirty(b0);
  cache_->get_block(a, 1);
  cache_->get_block(b, 1);
  cache_->get_block(a, 0);  // a hit: a:0 becomes a's most recent buffer
  EXPECT_EQ(cache_->free_buffers(), 0);

  // Tails a:1 and b:0; b:0 was used longest ago and is written back.
  const uint64_t writes = cache_->writes();
  cache_->get_block(a, 2);
  EXPECT_FALSE(cache_->holds(b, 0));
  EXPECT_TRUE(cache_->holds(a, 0));
  EXPECT_EQ(cache_->writes(), writes + 1);
  EXPECT_EQ(env_.contents("/f9")[5], 0x55);
  // Tails a:1 and b:1; a:1 is older.
  cache_->get_block(a, 3);
  EXPECT_FALSE(cache_->holds(a, 1));
  EXPECT_TRUE(cache_->holds(b, 1));
}

TEST_F(BlockCacheTest, EveryTailPinnedLeavesNoBufferToTake) {
  FileControlBlock& a = block_file(8, 4);
  FileControlBlock& b = block_file(9, 4);
  cache_->pin(cache_->get_block(a, 0));
  cache_->get_block(a, 1);
  cache_->pin(cache_->get_block(b, 0));
  cache_->get_block(b, 1);
  // b's tail (block 0) is pinned; a's tail (block 0) too. Buffers that are
  // not tails do not count.
  EXPECT_EQ(abort_of([&] { cache_->get_block(a, 2); }).number(), kErrorNoFreeBuffer);
  cache_->unpin(cache_->get_block(b, 0));  // b:0 becomes recent, b:1 the tail
  cache_->get_block(a, 2);
  EXPECT_FALSE(cache_->holds(b, 1));
  // Discarding a file frees its buffers, the pinned one too, and a new
  // block clears the pinned bit of the buffer it takes: cycling through
  // more blocks than there are buffers never runs out of them.
  cache_->discard_file(a);
  EXPECT_EQ(cache_->free_buffers(), 3);
  FileControlBlock& c = block_file(10, 8);
  for (uint32_t i = 0; i < 16; ++i) cache_->get_block(c, i % 8);
  EXPECT_FALSE(cache_->holds(b, 0)) << "the unpinned b:0 was taken as well";
}

TEST_F(BlockCacheTest, UseCounterWrapKeepsTheLeastRecentBufferNext) {
  FileControlBlock& x = block_file(8, 2);
  FileControlBlock& y = block_file(9, 8);
  const auto oldest = cache_->get_block(x, 0);
  cache_->get_block(x, 1);
  cache_->pin(oldest);
  // y churns through its blocks in the other two buffers until the use
  // counter has run out and been renumbered.
  bool wrapped = false;
  uint16_t last = cache_->use_counter();
  for (int i = 0; i < 70000; ++i) {
    cache_->get_block(y, static_cast<uint32_t>(i % 8));
    wrapped = wrapped || cache_->use_counter() > last;
    last = cache_->use_counter();
  }
  ASSERT_TRUE(wrapped);
  cache_->unpin(oldest);
  cache_->get_block(y, 5);  // may be a hit
  cache_->get_block(y, 6);
  cache_->get_block(y, 7);
  EXPECT_FALSE(cache_->holds(x, 0)) << "x:0 was used longest ago";
  EXPECT_TRUE(cache_->holds(x, 1));
  cache_->get_block(y, 0);
  EXPECT_FALSE(cache_->holds(x, 1)) << "then x:1";
}

TEST_F(BlockCacheTest, ABufferUsedJustBeforeTheWrapStaysOlderThanOneUsedJustAfter) {
  FileControlBlock& x = block_file(8, 1);
  FileControlBlock& y = block_file(9, 8);
  FileControlBlock& z = block_file(10, 1);
  uint32_t next_y = 0;
  // Up to a few uses before the counter runs out.
  while (cache_->use_counter() > 4) cache_->get_block(y, next_y++ % 8);
  const auto before = cache_->get_block(x, 0);
  cache_->pin(before);  // kept through y's churn without being used again
  const uint16_t at = cache_->use_counter();
  while (cache_->use_counter() <= at) cache_->get_block(y, next_y++ % 8);
  cache_->unpin(before);
  cache_->get_block(z, 0);  // just after the wrap
  // y's two buffers become the most recent; the next new block then takes
  // the buffer used longest ago.
  for (uint32_t b = next_y - 2; b < next_y; ++b) cache_->get_block(y, b % 8);
  cache_->get_block(y, next_y % 8);
  EXPECT_FALSE(cache_->holds(x, 0)) << "used before the wrap: the oldest";
  EXPECT_TRUE(cache_->holds(z, 0)) << "used after the wrap: newer than x:0";
}

// A flush writes the file's dirty buffers and nothing else: buffers that
// were written back on eviction, or discarded while dirty and taken by
// another file since, are no longer the file's to write.
TEST_F(BlockCacheTest, AFlushWritesExactlyTheBuffersStillDirty) {
  FileControlBlock& x = block_file(10, 8);
  FileControlBlock& y = block_file(11, 8);
  cache_->write_bytes(y, 0, std::vector<uint8_t>(4, 0x77));
  cache_->write_bytes(y, kBlockBytes, std::vector<uint8_t>(4, 0x77));
  cache_->discard_file(y);
  for (uint32_t b = 1; b <= 3; ++b) {
    cache_->write_bytes(x, b * kBlockBytes, std::vector<uint8_t>(4, 0xA0 + b));
  }
  cache_->get_block(x, 4);
  const uint64_t before_eviction = cache_->writes();
  cache_->get_block(x, 5);  // the pool of 4 is full: x:1 goes, written back
  EXPECT_EQ(cache_->writes() - before_eviction, 1u);
  EXPECT_FALSE(cache_->holds(x, 1));

  const uint64_t before = cache_->writes();
  cache_->flush_file(y);
  EXPECT_EQ(cache_->writes(), before) << "y's discarded buffers are x's now";
  cache_->flush_file(x);
  EXPECT_EQ(cache_->writes() - before, 2u) << "x:2 and x:3";
  cache_->flush_file(x);
  EXPECT_EQ(cache_->writes() - before, 2u) << "nothing is dirty any more";
  const std::vector<uint8_t> disk = env_.contents("/f10");
  for (uint32_t b = 1; b <= 3; ++b) EXPECT_EQ(disk[b * kBlockBytes], 0xA0 + b) << b;
  EXPECT_EQ(env_.contents("/f11")[0], 0) << "y's changes were discarded";
}

TEST(BlockCacheRuns, ConsecutiveDirtyBlocksGoOutInOneWrite) {
  MemoryEnv memory;
  FaultEnv env(memory);
  RecordingNotices notices;
  BlockCache cache(notices, 16);
  FileTable files(env, cache);
  {
    auto f = env.open_file("/f", {Access::kReadWrite, Sharing::kDenyNone,
                                  Disposition::kCreateAlways, false});
    ASSERT_TRUE(f);
    ASSERT_TRUE((*f)->write(std::vector<uint8_t>(8 * kBlockBytes, 0)));
  }
  FileControlBlock& file = files.register_file(3, "/f", 0);
  ASSERT_TRUE(files.open(3));
  // Blocks 2, 3 and 4 (a record across two boundaries), block 6 and block 0.
  const std::vector<uint8_t> across(2 * kBlockBytes + 10, 0xAB);
  cache.write_bytes(file, 2 * kBlockBytes + 500, across);
  cache.write_bytes(file, 6 * kBlockBytes, std::vector<uint8_t>(4, 0xCD));
  cache.write_bytes(file, 0, std::vector<uint8_t>(4, 0xEF));
  const int before = env.calls(FaultEnv::Operation::kWrite);
  cache.flush_file(file);
  EXPECT_EQ(env.calls(FaultEnv::Operation::kWrite) - before, 3)
      << "2..4, then 6, then 0";
  auto f = memory.open_file("/f", {});
  ASSERT_TRUE(f);
  std::vector<uint8_t> all(8 * kBlockBytes);
  ASSERT_TRUE((*f)->read(all));
  EXPECT_EQ(all[2 * kBlockBytes + 500], 0xAB);
  EXPECT_EQ(all[4 * kBlockBytes + 509], 0xAB);
  EXPECT_EQ(all[4 * kBlockBytes + 510], 0);
  EXPECT_EQ(all[6 * kBlockBytes], 0xCD);
  EXPECT_EQ(all[0], 0xEF);

  // The farthest block goes first: when that write fails, nothing nearer
  // the front (nodes that would link to it, the count) has changed.
  cache.write_bytes(file, 7 * kBlockBytes, std::vector<uint8_t>(4, 0x11));
  cache.write_bytes(file, 1 * kBlockBytes, std::vector<uint8_t>(4, 0x22));
  env.fail_nth(FaultEnv::Operation::kWrite, 1, 29);
  EXPECT_THROW(cache.flush_file(file), ErrorAbort);
  ASSERT_TRUE((*f)->seek(0));
  ASSERT_TRUE((*f)->read(all));
  EXPECT_EQ(all[7 * kBlockBytes], 0);
  EXPECT_EQ(all[1 * kBlockBytes], 0) << "block 1 was not written before block 7";
}

// The file /f: `whole` blocks and 100 bytes more, each byte its block
// number.
void write_numbered_blocks(Env& env, int whole) {
  auto f = env.open_file("/f", {Access::kReadWrite, Sharing::kDenyNone,
                                Disposition::kCreateAlways, false});
  ASSERT_TRUE(f);
  for (int b = 0; b <= whole; ++b) {
    ASSERT_TRUE(
        (*f)->write(std::vector<uint8_t>(b < whole ? kBlockBytes : 100, uint8_t(b))));
  }
}

TEST(BlockCacheReadAhead, LoadsTheBlocksNotCachedWithOneRead) {
  MemoryEnv memory;
  FaultEnv env(memory);
  RecordingNotices notices;
  BlockCache cache(notices, 64);  // runs of up to 16 blocks
  FileTable files(env, cache);
  write_numbered_blocks(env, 10);
  FileControlBlock& file = files.register_file(3, "/f", 0);
  ASSERT_TRUE(files.open(3));
  // Block 5 is cached and changed: the run must leave it as it is.
  const auto b5 = cache.get_block(file, 5);
  cache.data(b5)[0] = 0x55;
  cache.mark_dirty(b5);
  const uint64_t generation = file.cache_generation;

  const int reads = env.calls(FaultEnv::Operation::kRead);
  cache.read_ahead(file, 0, 14);  // block 0 and blocks past the end: left out
  EXPECT_EQ(env.calls(FaultEnv::Operation::kRead) - reads, 1);
  EXPECT_FALSE(cache.holds(file, 11));
  EXPECT_EQ(file.cache_generation, generation) << "a read changes no bytes";
  for (uint32_t b = 1; b <= 10; ++b) {
    const auto buffer = cache.get_block(file, b);
    EXPECT_EQ(cache.data(buffer)[0], b == 5 ? 0x55 : b) << "block " << b;
    EXPECT_EQ(cache.data(buffer)[kBlockBytes - 1], b == 10 ? 0 : b) << "block " << b;
  }
  EXPECT_TRUE(cache.is_dirty(b5));
  EXPECT_EQ(env.calls(FaultEnv::Operation::kRead) - reads, 1) << "all of them cached";
  EXPECT_EQ(abort_of([&] { cache.get_block(file, 11); }).number(), kErrorUnexpectedEnd);

  // A run whose read fails takes no buffer.
  cache.discard_file(file);
  env.fail_nth(FaultEnv::Operation::kRead, 1, 5);
  EXPECT_THROW(cache.read_ahead(file, 2, 4), ErrorAbort);
  EXPECT_EQ(cache.free_buffers(), 64);
}

TEST(BlockCacheReadThrough, GivesWhatTheFileHoldsWithDirtyBlocksAndTakesNoBuffer) {
  MemoryEnv memory;
  FaultEnv env(memory);
  RecordingNotices notices;
  BlockCache cache(notices, 16);
  FileTable files(env, cache);
  write_numbered_blocks(env, 6);
  FileControlBlock& file = files.register_file(3, "/f", 0);
  ASSERT_TRUE(files.open(3));
  // Block 2 changed in the cache, block 4 cached as on the disk, block 8
  // written past the end; none of them flushed.
  cache.write_bytes(file, 2 * kBlockBytes + 7, std::vector<uint8_t>{0xAA});
  cache.get_block(file, 4);
  cache.write_bytes(file, 8 * kBlockBytes, std::vector<uint8_t>{0xBB});
  const int free_before = cache.free_buffers();

  const int reads = env.calls(FaultEnv::Operation::kRead);
  std::vector<uint8_t> out(9 * kBlockBytes, 0x77);
  EXPECT_EQ(cache.read_through(file, 1, 9, out), 5 * kBlockBytes + 100)
      << "the bytes the file holds";
  EXPECT_EQ(env.calls(FaultEnv::Operation::kRead) - reads, 1);
  auto at = [&](uint32_t block, uint32_t byte) {
    return out[(block - 1) * kBlockBytes + byte];
  };
  for (uint32_t b = 1; b <= 5; ++b) EXPECT_EQ(at(b, 0), b) << "block " << b;
  EXPECT_EQ(at(2, 7), 0xAA) << "the dirty buffer is laid over the disk";
  EXPECT_EQ(at(6, 99), 6);
  EXPECT_EQ(at(6, 100), 0) << "past the end of the file";
  EXPECT_EQ(at(7, 0), 0);
  EXPECT_EQ(at(8, 0), 0xBB) << "a block written past the end";
  EXPECT_EQ(at(9, kBlockBytes - 1), 0);
  EXPECT_EQ(cache.free_buffers(), free_before);
  EXPECT_FALSE(cache.holds(file, 1));

  // From block 0, which comes through the cache.
  std::vector<uint8_t> head(2 * kBlockBytes);
  EXPECT_EQ(cache.read_through(file, 0, 2, head), 2 * kBlockBytes);
  EXPECT_EQ(head[0], 0);
  EXPECT_EQ(head[kBlockBytes], 1);
  EXPECT_TRUE(cache.holds(file, 0));
}

// A pool of 32 buffers and an empty block file.
class BlockCacheLoan : public BlockCacheTest {
 protected:
  BlockCacheLoan() : BlockCacheTest(32), cache(*cache_), file(block_file(3, 0)) {}
  BlockCache& cache;
  FileControlBlock& file;
};

TEST_F(BlockCacheLoan, TakesTheLastBuffersOutOfTheCacheUntilGivenBack) {
  // Every buffer holds a block whose bytes are its number; the last
  // written ones are dirty.
  for (uint32_t b = 0; b < 32; ++b) {
    cache.fill_bytes(file, uint64_t{b} * kBlockBytes, kBlockBytes, uint8_t(b));
    if (b < 24) cache.flush_file(file);
  }
  const uint64_t writes = cache.writes();

  // At most three quarters; the dirty blocks among them are written.
  std::span<uint8_t> loan = cache.lend(100 * kBlockBytes);
  ASSERT_EQ(loan.size(), 24 * kBlockBytes);
  EXPECT_EQ(cache.buffer_count(), 8);
  EXPECT_GT(cache.writes(), writes);
  EXPECT_TRUE(cache.lend(kBlockBytes).empty()) << "one loan at a time";

  // The cache works in what is left and never touches the loan.
  std::fill(loan.begin(), loan.end(), uint8_t{0xEE});
  for (int round = 0; round < 2; ++round) {
    for (uint32_t b = 0; b < 32; ++b) {
      EXPECT_EQ(cache.read_u8(file, uint64_t{b} * kBlockBytes + 5), b) << "block " << b;
    }
  }
  cache.write_bytes(file, 40 * kBlockBytes, std::vector<uint8_t>(kBlockBytes, 40));
  EXPECT_TRUE(
      std::all_of(loan.begin(), loan.end(), [](uint8_t c) { return c == 0xEE; }));

  cache.give_back();
  EXPECT_EQ(cache.buffer_count(), 32);
  for (uint32_t b = 0; b < 32; ++b) cache.get_block(file, b);
  EXPECT_EQ(cache.free_buffers(), 0);
  EXPECT_EQ(cache.read_u8(file, 40 * kBlockBytes), 40);
}

TEST_F(BlockCacheLoan, APinnedBufferEndsTheLoanAboveIt) {
  BlockCache::BufferId pinned = -1;
  for (uint32_t b = 0; b < 32; ++b) {
    const BlockCache::BufferId id = cache.get_block(file, b, /*extending=*/true);
    if (id == 27) pinned = id;
  }
  ASSERT_EQ(pinned, 27);
  cache.pin(pinned);
  EXPECT_EQ(cache.lend(24 * kBlockBytes).size(), 4 * kBlockBytes);
  EXPECT_EQ(cache.buffer_count(), 28);
  cache.give_back();
  EXPECT_EQ(cache.buffer_count(), 32);
}

}  // namespace
}  // namespace zq
