/*
 * Tests a text store in a memory file at three levels: the pointers and sizes its operations
 * return, the raw chain heads and header fields in the cache, and the bytes on disk after a flush.
 * New blocks are laid out from subblock 3 in the order of the calls, so a test knows where its
 * objects lie and steers merging, splitting and shortening by which ones it frees. The full store
 * check runs in the tests that do not damage the store.
 */
#include "storage/object_store.h"

#include <gtest/gtest.h>

#include "platform/coding.h"
#include "platform/memory_env.h"
#include "storage/object_store_check.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/storage_errors.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

constexpr char kPath[] = "/shop.txx";

class ObjectStoreTest : public ::testing::Test {
 protected:
  ObjectStoreTest() { reopen(); }

  void reopen() {
    storage_.reset();
    storage_ = std::make_unique<Storage>(env_, notices_);
    storage_->files().register_file(kTextFileNumber, kPath, 32);
    EXPECT_TRUE(storage_->files().open(kTextFileNumber));
  }
  ObjectStore& store() { return storage_->text_store(); }
  uint32_t count() { return store().file().count; }
  uint32_t chain_head(int k) {
    // Read from the file's bytes, not through the store's own operations. Chain 21, for example,
    // has its head at 32 + 3 * 20 = 92.
    return storage_->cache().read_u24(store().file(), 32 + 3 * (k - 1));
  }
  // An object that fills exactly `subblocks` subblocks.
  uint32_t object_of(uint32_t subblocks, uint8_t fill = 'x') {
    // The 4 bytes left out are the block header: 2 subblocks take 60 bytes of data.
    return store().store(std::vector<uint8_t>(subblocks * 32 - 4, fill));
  }
  void expect_sound() {
    const StoreCheck check = check_object_store(store());
    for (const std::string& p : check.problems) ADD_FAILURE() << p;
  }

  MemoryEnv env_;
  RecordingNotices notices_;
  std::unique_ptr<Storage> storage_;
};

TEST_F(ObjectStoreTest, BlockLengthsFollowTheObjectSize) {
  struct Case {
    uint32_t size;
    uint32_t subblocks;
  };
  // 28 and 60 fill their blocks exactly, and one byte more takes another subblock: 28 + 4 = 32,
  // but 29 + 4 = 33.
  const Case cases[] = {{1, 1}, {28, 1}, {29, 2}, {60, 2}, {61, 3}, {1000, 32}};
  for (const Case& c : cases) {
    const uint32_t before = count();
    const uint32_t p = store().allocate(c.size);
    EXPECT_EQ(p, std::max(before, 3u)) << "a new block replaces the sentinel";
    EXPECT_EQ(count() - p, c.subblocks) << c.size << " bytes";
    EXPECT_EQ(store().object_size(p), c.size);
  }
  expect_sound();
}

TEST_F(ObjectStoreTest, ReadsReplacesAndWritesObjects) {
  const uint32_t p = store().store(bytes_of("hello"));
  const ObjectBuffer& o = store().read(p);
  EXPECT_EQ(o.size(), 5);
  EXPECT_EQ(std::string(o.data().begin(), o.data().end()), "hello");
  EXPECT_EQ(o.raw()[0], 5);

  // Still one subblock: in place. Three subblocks: moved.
  ObjectStore::Replaced r = store().replace(bytes_of("hello, world"), p);
  EXPECT_EQ(r.pointer, p);
  EXPECT_FALSE(r.moved);
  // Stands behind p, so that p, once freed, stays inside the store as a free block and can serve
  // as one of the bad pointers below.
  const uint32_t guard = store().store(bytes_of("guard"));
  r = store().replace(std::vector<uint8_t>(80, 'z'), p);
  EXPECT_TRUE(r.moved);
  EXPECT_NE(r.pointer, p);
  EXPECT_EQ(store().read(r.pointer).size(), 80);

  store().write(bytes_of("XYZ"), guard);
  EXPECT_EQ(std::string(store().read(guard).data().begin(),
                        store().read(guard).data().end()),
            "XYZrd");
  expect_sound();

  EXPECT_EQ(abort_of([&] { store().read(0); }).number(), kErrorNullObject);
  // In order: two subblocks of chain heads, a freed block, the sentinel and a number past the end.
  for (uint32_t bad : {1u, 2u, p, count(), count() + 50}) {
    const ObjectBuffer& placeholder = store().read(bad);
    EXPECT_TRUE(placeholder.is_placeholder()) << bad;
    EXPECT_EQ(placeholder.size(), 0);
    EXPECT_EQ(std::vector<uint8_t>(placeholder.raw().begin(), placeholder.raw().end()),
              (std::vector<uint8_t>{0, 0, 3, 0, 1, ' '}));
  }
}

TEST_F(ObjectStoreTest, FreeingBetweenTwoFreeBlocksMergesThem) {
  const uint32_t a = object_of(2);
  const uint32_t b = object_of(5);
  const uint32_t c = object_of(4);
  object_of(1);  // keeps the others from the end of the store
  store().free(a);
  store().free(c);
  EXPECT_EQ(chain_head(2), a);
  EXPECT_EQ(chain_head(4), c);
  // a starts at 3, b at 5 and c at 10. Freeing b joins 2 + 5 + 4 = 11 subblocks from a on, and
  // both neighbours must leave their old chains.
  store().free(b);
  EXPECT_EQ(chain_head(11), a);
  EXPECT_EQ(chain_head(2), 0u);
  EXPECT_EQ(chain_head(4), 0u);
  const StoreCheck check = check_object_store(store());
  EXPECT_TRUE(check.ok());
  EXPECT_EQ(check.free_blocks, 1);
  EXPECT_EQ(check.free_subblocks, 11u);

  // A smaller request takes the merged block and leaves the rest free.
  const uint32_t d = object_of(3);
  EXPECT_EQ(d, a);
  // The 3 subblocks come from the front of the 11, and 8 stay free from a + 3 on.
  EXPECT_EQ(chain_head(8), a + 3);
  expect_sound();
}

TEST_F(ObjectStoreTest, LargeRequestsWalkChain21ForABigEnoughBlock) {
  const uint32_t small = object_of(25);
  object_of(1);
  const uint32_t big = object_of(40);
  object_of(1);
  // The block freed last becomes the head, so small is met first. The request for 30 passes over
  // its 25 subblocks and splits big, leaving 40 - 30 = 10.
  store().free(big);
  store().free(small);
  EXPECT_EQ(chain_head(21), small);
  const uint32_t p = object_of(30);
  EXPECT_EQ(p, big) << "the 25-subblock head is skipped";
  EXPECT_EQ(chain_head(21), small);
  EXPECT_EQ(chain_head(10), big + 30);
  expect_sound();
}

TEST_F(ObjectStoreTest, FreeingTheLastObjectsShortensAndFinallyEmptiesTheStore) {
  const uint32_t a = object_of(2);
  const uint32_t b = object_of(3);
  const uint32_t c = object_of(4);
  store().free(b);
  store().free(c);  // the last block: the free block before it goes too
  // b is already free when c goes, so the sentinel moves down past both, from 12 to 5.
  EXPECT_EQ(count(), b);
  EXPECT_EQ(chain_head(3), 0u);
  expect_sound();
  storage_->files().flush(kTextFileNumber);
  const size_t size_with_one = env_.contents(kPath).size();

  for (int i = 0; i < 30; ++i) object_of(20);  // grow the file past one block
  storage_->files().flush(kTextFileNumber);
  ASSERT_GT(env_.contents(kPath).size(), size_with_one);
  // The 30 blocks of 20 subblocks start where b was, at a + 2. The count holds until the last of
  // them is freed, then drops to a + 2 and ends the loop.
  for (uint32_t p = a + 2; p < count();) {
    const uint32_t next = p + 20;
    store().free(p);
    p = next;
  }
  store().free(a);
  EXPECT_EQ(count(), 3u);
  storage_->files().flush(kTextFileNumber);
  // The same bytes as a store that was just created.
  std::vector<uint8_t> disk = env_.contents(kPath);
  ASSERT_EQ(disk.size(), 512u);
  EXPECT_EQ(get_u24(disk.data() + kCountAt), 3u);
  for (size_t i = 32; i < disk.size(); ++i) ASSERT_EQ(disk[i], 0) << i;
  reopen();
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(object_of(1), 3u);
  expect_sound();
}

TEST_F(ObjectStoreTest, ABlockWhoseNeighboursDisagreeIsNotFreed) {
  const uint32_t a = object_of(2);
  const uint32_t b = object_of(2);
  object_of(2);
  // Damage b's previous-length field.
  storage_->cache().write_u16(store().file(), uint64_t{b} * 32, 5);
  store().free(b);
  EXPECT_EQ(store().object_size(b), 60);
  storage_->cache().write_u16(store().file(), uint64_t{b} * 32, 2);
  // Damage the field after a: a's end disagrees.
  storage_->cache().write_u16(store().file(), uint64_t{a + 2} * 32, 1);
  store().free(a);
  EXPECT_EQ(store().object_size(a), 60);
  // a + 1 holds object data. Read as a header, its fill bytes 0x7878 would give a size of 30840,
  // far past the sentinel.
  store().free(a + 1);  // inside a block: no such object
  EXPECT_EQ(store().object_size(a), 60);
}

TEST_F(ObjectStoreTest, ADamagedChainIsGivenUpWithMessage278) {
  const uint32_t a = object_of(3);
  const uint32_t b = object_of(3);
  object_of(1);
  store().free(a);
  ASSERT_EQ(chain_head(3), a);
  // The head now names a used block.
  storage_->cache().write_u24(store().file(), 32 + 3 * 2, b);
  // The free block a can no longer be reached from chain 3, so new space has to come from the
  // sentinel on.
  const uint32_t end = count();
  const uint32_t p = object_of(3);
  EXPECT_EQ(p, end) << "the allocation goes on at the end of the store";
  EXPECT_EQ(chain_head(3), 0u);
  EXPECT_EQ(notices_.count(StorageNotices::kDamagedChainMessage), 1);
  EXPECT_EQ(notices_.messages.back().second, kPath);
  EXPECT_EQ(store().object_size(b), 92) << "the used block is untouched";
}

TEST_F(ObjectStoreTest, ArraysGrowByTwentyElementsUpToTwoHundredThirty) {
  // The root table has to be the first object, at subblock 3, before a root is set.
  store().store(std::vector<uint8_t>(ObjectStore::kRootTableBytes, 0));
  store().root_set(store().store(std::vector<uint8_t>(57, 0)), 7);
  EXPECT_EQ(store().array_get(1, 7), 0u);
  EXPECT_EQ(store().array_get(100, 7), 0u);
  for (int j = 1; j <= 19; ++j) EXPECT_EQ(store().array_add(1000 + j, 7), j);
  EXPECT_EQ(store().object_size(store().root_get(7)), 57);
  // The last element is in use: the array grows before taking a new one.
  EXPECT_EQ(store().array_add(2000, 7), 20);
  // 19 + 20 = 39 elements of 3 bytes. The block grows from 2 to 4 subblocks, so the array moves
  // and root 7 must follow it.
  EXPECT_EQ(store().object_size(store().root_get(7)), 117);
  EXPECT_EQ(store().array_get(19, 7), 1019u) << "elements survive the move";

  // The high byte 255 alone makes the entry free, whatever the low bytes hold. As the lowest free
  // element it is taken before 21.
  store().array_set(ObjectStore::kDeletedElement | 5, 4, 7);
  EXPECT_EQ(store().array_add(3000, 7), 4) << "a deleted entry is free";
  for (int j = 21; j <= 230; ++j) ASSERT_EQ(store().array_add(4000 + j, 7), j);
  EXPECT_EQ(store().array_add(9999, 7), 0);
  EXPECT_EQ(notices_.array_full, 1);
  EXPECT_EQ(store().array_get(230, 7), 4230u);
  expect_sound();
}

}  // namespace
}  // namespace zq
