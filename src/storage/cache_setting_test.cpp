/*
 * Checks which setting texts give a size, and that the pool derived from memory stays between the
 * default and the largest count.
 */
#include "storage/cache_setting.h"

#include <gtest/gtest.h>

#include "storage/block_cache.h"

namespace zq {
namespace {

TEST(CacheSetting, MegabytesAreWholeNumbersWithinThePool) {
  // "65" is one past the largest pool; the eleven-digit text is refused by its length, before any
  // digit is added up.
  const struct {
    const char* setting;
    std::optional<int> megabytes;
  } cases[] = {
      {"1", 1},
      {"64", 64},
      {"016", 16},
      {"0", std::nullopt},
      {"65", std::nullopt},
      {"", std::nullopt},
      {"8M", std::nullopt},
      {"-4", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cache_megabytes(c.setting), c.megabytes) << c.setting;
}

TEST(CacheSetting, ThePoolFollowsTheMachinesMemoryWithinItsBounds) {
  constexpr uint64_t kMiB = 1 << 20;
  EXPECT_EQ(BlockCache::buffers_for_memory(0), BlockCache::kDefaultBufferCount)
      << "not known";
  EXPECT_EQ(BlockCache::buffers_for_memory(16 * kMiB), BlockCache::kDefaultBufferCount);
  // 32768 buffers of 512 bytes are 16 MiB, a 64th of the memory given.
  EXPECT_EQ(BlockCache::buffers_for_memory(1024 * kMiB), 32768) << "16 MB";
  EXPECT_EQ(BlockCache::buffers_for_memory(64 * 1024 * kMiB),
            BlockCache::kMaxBufferCount);
}

}  // namespace
}  // namespace zq
