// Internal to the decimal code: a PackedDecimal taken apart into a binary
// mantissa, a biased exponent and a sign, and put back together.
//
// The arithmetic works on the 14 digits as one binary integer M (0 <= M <
// 10^14, value = M x 10^(b - 64 - 14) with b the exponent byte). Every
// result is rounded exactly as the digit-by-digit BCD method rounds it;
// the binary form is only faster.

#ifndef ZQ_VALUES_DECIMAL_MANTISSA_H_
#define ZQ_VALUES_DECIMAL_MANTISSA_H_

#include <array>
#include <cstdint>

#include "values/packed_decimal.h"

namespace zq::decimal_internal {

inline constexpr std::array<uint64_t, 20> kPow10 = [] {
  std::array<uint64_t, 20> p{};
  uint64_t v = 1;
  for (auto& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}();

inline constexpr uint64_t kMantissaLimit = 100000000000000ULL;  // 10^14
inline constexpr uint64_t kMantissaLow = 10000000000000ULL;     // 10^13
inline constexpr int kMinBiased = 1;
inline constexpr int kMaxBiased = 127;

struct Mantissa {
  uint64_t m = 0;     // the digits as an integer
  int biased = 0;     // exponent + 64, not range-limited while working
  bool negative = false;
};

// Number of decimal digits of v (1 for 0). REQUIRES: v < 10^19.
inline int decimal_width(uint64_t v) {
  if (v == 0) return 1;
  // floor(log10) estimate from the bit length, then one correction.
  int bits = 64 - __builtin_clzll(v);
  int guess = (bits * 1233) >> 12;  // 1233 / 4096 ~ log10(2)
  return guess + (v >= kPow10[guess] ? 1 : 0);
}

// The 14 BCD digits of bytes 1..7 as a binary integer. Nibbles above 9
// (foreign bytes) are taken at face value, so the result may reach
// 1.67 x 10^14; callers bring it below 10^14 when they normalize.
inline uint64_t bcd_to_binary(const PackedDecimal& x) {
  uint64_t v = 0;
  for (int i = 1; i < 8; ++i) v = (v << 8) | x.bytes[i];
  // Nibble pairs -> 8-bit lanes (0..165), lane pairs -> 16-bit lanes
  // (0..16665), -> 32-bit lanes, -> one integer. No lane overflows even
  // for nibbles above 9.
  v = ((v >> 4) & 0x000F0F0F0F0F0F0FULL) * 10 + (v & 0x000F0F0F0F0F0F0FULL);
  v = ((v >> 8) & 0x00FF00FF00FF00FFULL) * 100 + (v & 0x00FF00FF00FF00FFULL);
  v = ((v >> 16) & 0x0000FFFF0000FFFFULL) * 10000 +
      (v & 0x0000FFFF0000FFFFULL);
  return (v >> 32) * 100000000ULL + (v & 0xFFFFFFFFULL);
}

// BCD byte of each value 0..99.
inline constexpr std::array<uint8_t, 100> kBcdByte = [] {
  std::array<uint8_t, 100> t{};
  for (int i = 0; i < 100; ++i) t[i] = static_cast<uint8_t>((i / 10) << 4 | i % 10);
  return t;
}();

// Writes m as the 14 digits of bytes 1..7. REQUIRES: m < 10^14.
inline void binary_to_bcd(uint64_t m, PackedDecimal& x) {
  uint32_t high = static_cast<uint32_t>(m / 100000000ULL);  // digits 0..5
  uint32_t low = static_cast<uint32_t>(m - uint64_t{high} * 100000000ULL);
  uint32_t h1 = high / 10000, h0 = high % 10000;
  uint32_t l1 = low / 10000, l0 = low % 10000;
  x.bytes[1] = kBcdByte[h1];  // high < 10^6, so h1 < 100
  x.bytes[2] = kBcdByte[h0 / 100];
  x.bytes[3] = kBcdByte[h0 % 100];
  x.bytes[4] = kBcdByte[l1 / 100];
  x.bytes[5] = kBcdByte[l1 % 100];
  x.bytes[6] = kBcdByte[l0 / 100];
  x.bytes[7] = kBcdByte[l0 % 100];
}

// x in normal form: M in [10^13, 10^14) with the exponent adjusted, or
// the canonical zero (M = 0, exponent byte 0, positive) when its digits
// are all zero. An exponent byte of 0 with non-zero digits is taken at
// face value (exponent -64).
inline Mantissa unpack_normalized(const PackedDecimal& x) {
  Mantissa r;
  uint64_t m = bcd_to_binary(x);
  if (m == 0) return r;
  r.negative = (x.bytes[0] & 0x80) != 0;
  r.biased = x.bytes[0] & 0x7F;
  if (m >= kMantissaLimit) {  // only with nibbles above 9
    m /= 10;
    ++r.biased;
  } else if (m < kMantissaLow) {
    int shift = PackedDecimal::kDigits - decimal_width(m);
    m *= kPow10[shift];
    r.biased -= shift;
  }
  r.m = m;
  return r;
}

// Stores a working result, keeping the exponent in range: an exponent
// above +63 saturates at the largest magnitude, one below -63 gives zero.
// REQUIRES: r.m == 0 or 10^13 <= r.m < 10^14.
inline void store(const Mantissa& r, PackedDecimal& out) {
  if (r.m == 0 || r.biased < kMinBiased) {
    out = PackedDecimal{};
    return;
  }
  uint64_t m = r.m;
  int biased = r.biased;
  if (biased > kMaxBiased) {
    m = kMantissaLimit - 1;
    biased = kMaxBiased;
  }
  out.bytes[0] = static_cast<uint8_t>(biased | (r.negative ? 0x80 : 0));
  binary_to_bcd(m, out);
}

// Adds one unit in the last place when the rounding digit is 5 or more;
// a carry out of the fourteenth digit moves the exponent.
inline void round_half_away(Mantissa& r, uint64_t rounding_digit) {
  if (rounding_digit >= 5 && ++r.m == kMantissaLimit) {
    r.m = kMantissaLow;
    ++r.biased;
  }
}

}  // namespace zq::decimal_internal

#endif  // ZQ_VALUES_DECIMAL_MANTISSA_H_
