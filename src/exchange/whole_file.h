// The whole of an open file read into memory, from its first byte.

#ifndef ZQ_EXCHANGE_WHOLE_FILE_H_
#define ZQ_EXCHANGE_WHOLE_FILE_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/env.h"

namespace zq {

// Nothing when a seek or read fails.
std::optional<std::vector<uint8_t>> read_whole_file(File& file);

}  // namespace zq

#endif  // ZQ_EXCHANGE_WHOLE_FILE_H_
