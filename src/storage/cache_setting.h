// The size of the block cache the program runs with.

#ifndef ZQ_STORAGE_CACHE_SETTING_H_
#define ZQ_STORAGE_CACHE_SETTING_H_

#include <optional>
#include <string>

#include "platform/env.h"

namespace zq {

// ZQ_CACHE in megabytes, when it is a whole number from 1 to the largest
// pool (64); nothing for anything else.
std::optional<int> cache_megabytes(const std::string& setting);

// The buffers of the block cache: ZQ_CACHE when it gives a size, else what
// the machine's memory gives (BlockCache::buffers_for_memory).
int block_cache_buffers(Env& env);

}  // namespace zq

#endif  // ZQ_STORAGE_CACHE_SETTING_H_
