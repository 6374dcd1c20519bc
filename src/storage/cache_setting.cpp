/*
 * Turns the ZQ_CACHE text into a number of buffers, falling back on the machine's memory when the
 * text is absent or refused.
 */
#include "storage/cache_setting.h"

#include "storage/block_cache.h"

namespace zq {

namespace {
constexpr int kBuffersPerMegabyte = (1 << 20) / kBlockBytes;
}  // namespace

std::optional<int> cache_megabytes(const std::string& setting) {
  constexpr int kMost = BlockCache::kMaxBufferCount / kBuffersPerMegabyte;
  // Three characters at most keep n below 1000, so it cannot overflow; leading zeros pass, and
  // "016" gives 16.
  if (setting.empty() || setting.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : setting) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMost) return std::nullopt;
  return n;
}

int block_cache_buffers(Env& env) {
  if (std::optional<std::string> v = env.get_variable("ZQ_CACHE")) {
    if (std::optional<int> mb = cache_megabytes(*v)) return *mb * kBuffersPerMegabyte;
  }
  return BlockCache::buffers_for_memory(env.physical_memory());
}

}  // namespace zq
