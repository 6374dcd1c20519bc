/*
 * Drives the cache through its public calls and checks lookups, byte counts and the pointers
 * passed to the freeing callback. The expected sizes rest on the 8-byte entry header and the
 * 239-byte limit. Each test builds its own cache, and the steps within a test depend on the
 * entries left by the ones before.
 */
#include "storage/value_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace zq {
namespace {

std::vector<uint8_t> value(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

TEST(ValueCache, FindsByKeyPositionAndKind) {
  ValueCache cache;
  const uint16_t k = ValueCache::key(2, 5);
  EXPECT_EQ(k, 0x0205);
  ASSERT_TRUE(cache.store(k, 17, 1, value(3, 'a')));
  ASSERT_TRUE(cache.store(k, 18, 1, value(3, 'b')));
  EXPECT_EQ((*cache.lookup(k, 17, 1))[0], 'a');
  EXPECT_FALSE(cache.lookup(k, 17, 2));
  EXPECT_FALSE(cache.lookup(ValueCache::key(3, 5), 17, 1));
  // The same key and position replace the old entry, whatever its kind.
  ASSERT_TRUE(cache.store(k, 17, 2, value(4, 'c')));
  EXPECT_FALSE(cache.lookup(k, 17, 1));
  EXPECT_EQ(cache.lookup(k, 17, 2)->size(), 4u);
  EXPECT_EQ(cache.entries(), 2);
  EXPECT_EQ(cache.used_bytes(), (8 + 3) + (8 + 4));
  EXPECT_FALSE(cache.store(k, 1, 1, value(232, 0))) << "longer than 231 bytes";
  // 231 + 8 fills the limit exactly, so both earlier entries have to go.
  EXPECT_TRUE(cache.store(k, 1, 1, value(231, 0)));
  EXPECT_EQ(cache.entries(), 1) << "a 239-byte entry leaves room for nothing else";
}

TEST(ValueCache, DropsTheOldestEntriesUntilTheNewOneFits) {
  ValueCache cache;
  for (uint32_t pos = 1; pos <= 4; ++pos) {
    ASSERT_TRUE(cache.store(ValueCache::key(1, 1), pos, 0, value(50, 0)));
  }
  EXPECT_EQ(cache.used_bytes(), 4 * 58);
  // 232 + 58 = 290 is over 239; dropping position 1 leaves 174 + 58 = 232, which fits.
  ASSERT_TRUE(cache.store(ValueCache::key(1, 1), 5, 0, value(50, 0)));
  EXPECT_EQ(cache.entries(), 4);
  EXPECT_FALSE(cache.lookup(ValueCache::key(1, 1), 1, 0));
  EXPECT_TRUE(cache.lookup(ValueCache::key(1, 1), 2, 0));
  // This entry takes 128 bytes. Dropping positions 2 and 3 still gives 116 + 128 = 244, so
  // position 4 goes too, leaving 58 + 128 = 186.
  ASSERT_TRUE(cache.store(ValueCache::key(1, 1), 6, 0, value(120, 0)));
  EXPECT_EQ(cache.entries(), 2);
  EXPECT_LE(cache.used_bytes(), ValueCache::kUseLimit);
}

TEST(ValueCache, DroppingAScratchTextFreesItsObject) {
  std::vector<uint32_t> freed;
  ValueCache cache([&](uint32_t p) { freed.push_back(p); });
  // The low byte comes first, so these bytes name object 0x1234, and the third byte marks the
  // scratch store.
  const uint8_t scratch_text[] = {0x34, 0x12, 0xFF};
  const uint8_t file_text[] = {0x34, 0x12, 0x00};
  ASSERT_TRUE(cache.store(ValueCache::key(1, 1), 1, 3, scratch_text));
  ASSERT_TRUE(cache.store(ValueCache::key(1, 2), 1, 3, file_text));
  ASSERT_TRUE(cache.store(ValueCache::key(1, 3), 1, 2, scratch_text));  // kind 2
  ASSERT_TRUE(cache.store(ValueCache::key(2, 1), 1, 3, scratch_text));
  ASSERT_TRUE(cache.store(ValueCache::key(1, 1), 1, 3, scratch_text));  // replaces
  EXPECT_EQ(freed, std::vector<uint32_t>{0x1234});
  // Only the entry with key (2, 1) belongs to this panel; the three of panel 1 stay.
  cache.remove_panel(2);
  EXPECT_EQ(freed.size(), 2u);
  EXPECT_EQ(cache.entries(), 3);
  // Of the three entries left, only the replaced (1, 1) has both kind 3 and the mark, so one more
  // object is freed.
  cache.clear();
  EXPECT_EQ(freed.size(), 3u) << "only scratch texts are freed";
  EXPECT_EQ(cache.used_bytes(), 0);
}

}  // namespace
}  // namespace zq
