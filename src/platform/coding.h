// Little-endian encoding helpers for every file format of the system.
//
// All multi-byte numbers in database files, the system file and the
// scratch files are little-endian; object pointers, block numbers and
// record counts are unsigned 24-bit values. Formats are always encoded and
// decoded through these helpers, never by overlaying structs on buffers.

#ifndef ZQ_PLATFORM_CODING_H_
#define ZQ_PLATFORM_CODING_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace zq {

inline uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_u24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t get_u32(const uint8_t* p) {
  return get_u24(p) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t get_i16(const uint8_t* p) {
  return static_cast<int16_t>(get_u16(p));
}
inline int32_t get_i32(const uint8_t* p) {
  return static_cast<int32_t>(get_u32(p));
}

inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// REQUIRES: v < 2^24 (higher bits are dropped).
inline void put_u24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  put_u24(p, v);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put_i16(uint8_t* p, int16_t v) {
  put_u16(p, static_cast<uint16_t>(v));
}
inline void put_i32(uint8_t* p, int32_t v) {
  put_u32(p, static_cast<uint32_t>(v));
}

// Span forms, for code that keeps buffers as spans.
inline uint16_t get_u16(std::span<const uint8_t> s, size_t at) {
  return get_u16(s.data() + at);
}
inline uint32_t get_u24(std::span<const uint8_t> s, size_t at) {
  return get_u24(s.data() + at);
}
inline uint32_t get_u32(std::span<const uint8_t> s, size_t at) {
  return get_u32(s.data() + at);
}

constexpr uint32_t kMaxU24 = 0xFFFFFF;

}  // namespace zq

#endif  // ZQ_PLATFORM_CODING_H_
