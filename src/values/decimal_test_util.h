// Test helpers: PackedDecimal values written as hexadecimal bytes.

#ifndef ZQ_VALUES_DECIMAL_TEST_UTIL_H_
#define ZQ_VALUES_DECIMAL_TEST_UTIL_H_

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "values/packed_decimal.h"

namespace zq::testing {

// "41 10 00 00 00 00 00 00" -> bytes. Missing trailing bytes are zero.
inline PackedDecimal hex_decimal(const std::string& hex) {
  PackedDecimal x;
  size_t at = 0;
  for (int i = 0; i < PackedDecimal::kSize && at < hex.size(); ++i) {
    while (at < hex.size() && hex[at] == ' ') ++at;
    x.bytes[i] = static_cast<uint8_t>(std::strtoul(hex.substr(at, 2).c_str(), nullptr, 16));
    at += 2;
  }
  return x;
}

inline std::string to_hex(const PackedDecimal& x) {
  std::string s;
  char buf[4];
  for (int i = 0; i < PackedDecimal::kSize; ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", x.bytes[i]);
    s += buf;
  }
  return s;
}

inline PackedDecimal dec(const char* text) { return decimal_parse(text); }

}  // namespace zq::testing

namespace zq {
// Lets test failures show the bytes.
inline void PrintTo(const PackedDecimal& x, std::ostream* os) { *os << testing::to_hex(x); }
}  // namespace zq

#endif  // ZQ_VALUES_DECIMAL_TEST_UTIL_H_
