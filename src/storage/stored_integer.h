// The stored form of an integer field, the one decoder for records and
// keys alike:
//
//   width  form
//   2      unsigned, little-endian
//   3      unsigned, little-endian
//   4      signed (two's complement), little-endian
//
// Any other width comes only from a damaged definition; each reader says
// what it makes of one.

#ifndef ZQ_STORAGE_STORED_INTEGER_H_
#define ZQ_STORAGE_STORED_INTEGER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "platform/coding.h"

namespace zq {

// The integer `b` holds; nothing for a width the format does not have.
inline std::optional<int32_t> decode_stored_integer(std::span<const uint8_t> b) {
  switch (b.size()) {
    case 2: return get_u16(b.data());
    case 3: return static_cast<int32_t>(get_u24(b.data()));
    case 4: return get_i32(b.data());
    default: return std::nullopt;
  }
}

}  // namespace zq

#endif  // ZQ_STORAGE_STORED_INTEGER_H_
