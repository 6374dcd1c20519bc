// Internal to the decimal code: a PackedDecimal taken apart and put back
// together, in two working forms.
//
// The eight bytes are read as one big-endian word: byte 0 in bits 56..63,
// digit d0 in bits 52..55, digit d13 in bits 0..3. Addition, subtraction
// and comparison work on the 14 BCD digits of that word as they stand
// (Operand); multiplication, division and the conversions use the digits
// as one binary integer M (Mantissa: 0 <= M < 10^14, value
// M x 10^(b - 64 - 14) with b the exponent byte). Both give the bytes of
// the digit-by-digit method; they are only faster.

#ifndef ZQ_VALUES_DECIMAL_MANTISSA_H_
#define ZQ_VALUES_DECIMAL_MANTISSA_H_

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "values/packed_decimal.h"

namespace zq::decimal_internal {

__extension__ typedef unsigned __int128 uint128;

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
inline constexpr uint64_t kDigitMask = 0x00FFFFFFFFFFFFFFULL;    // bytes 1..7
inline constexpr int kMinBiased = 1;
inline constexpr int kMaxBiased = 127;

struct Mantissa {
  uint64_t m = 0;     // the digits as an integer
  int biased = 0;     // exponent + 64, not range-limited while working
  bool negative = false;
};

static_assert(std::endian::native == std::endian::little,
              "load_word and store_word assume a little-endian machine");

inline uint64_t load_word(const PackedDecimal& x) {
  uint64_t w;
  std::memcpy(&w, x.bytes.data(), sizeof w);
  return __builtin_bswap64(w);
}

inline void store_word(uint64_t w, PackedDecimal& x) {
  w = __builtin_bswap64(w);
  std::memcpy(x.bytes.data(), &w, sizeof w);
}

// Number of decimal digits of v (1 for 0). REQUIRES: v < 10^19.
inline int decimal_width(uint64_t v) {
  if (v == 0) return 1;
  // floor(log10) estimate from the bit length, then one correction.
  int bits = 64 - __builtin_clzll(v);
  int guess = (bits * 1233) >> 12;  // 1233 / 4096 ~ log10(2)
  return guess + (v >= kPow10[guess] ? 1 : 0);
}

// The 14 BCD digits in the low 56 bits of a word as a binary integer.
// Nibbles above 9 (foreign bytes) are taken at face value, so the result
// may reach 1.67 x 10^14; callers bring it below 10^14 when they normalize.
inline uint64_t bcd_to_binary(uint64_t w) {
  uint64_t v = w & kDigitMask;
  // Nibble pairs -> 8-bit lanes (0..165), lane pairs -> 16-bit lanes
  // (0..16665), -> 32-bit lanes, -> one integer. No lane overflows even
  // for nibbles above 9.
  v = ((v >> 4) & 0x000F0F0F0F0F0F0FULL) * 10 + (v & 0x000F0F0F0F0F0F0FULL);
  v = ((v >> 8) & 0x00FF00FF00FF00FFULL) * 100 + (v & 0x00FF00FF00FF00FFULL);
  v = ((v >> 16) & 0x0000FFFF0000FFFFULL) * 10000 + (v & 0x0000FFFF0000FFFFULL);
  return (v >> 32) * 100000000ULL + (v & 0xFFFFFFFFULL);
}

// True when no digit nibble of the word is above 9.
inline bool is_valid_bcd(uint64_t w) {
  uint64_t v = w & kDigitMask;
  // Adding 6 to each nibble carries out of exactly the nibbles above 9.
  uint64_t sum = v + 0x0066666666666666ULL;
  uint64_t carries = (sum ^ v ^ 0x0066666666666666ULL) & 0x0111111111111110ULL;
  return carries == 0;
}

// The 14 BCD digits split into binary halves: digits 0..5 and 6..13.
struct Halves {
  uint64_t high;  // below 10^6
  uint64_t low;   // below 10^8
};
inline Halves bcd_to_halves(uint64_t w) {
  uint64_t v = w & kDigitMask;
  v = ((v >> 4) & 0x000F0F0F0F0F0F0FULL) * 10 + (v & 0x000F0F0F0F0F0F0FULL);
  v = ((v >> 8) & 0x00FF00FF00FF00FFULL) * 100 + (v & 0x00FF00FF00FF00FFULL);
  v = ((v >> 16) & 0x0000FFFF0000FFFFULL) * 10000 + (v & 0x0000FFFF0000FFFFULL);
  return {v >> 32, v & 0xFFFFFFFFULL};
}

// bcd_to_halves of two words at once, and whether every digit nibble of
// both is 0..9: with SSE2 the same three steps run on both words side by
// side, the last one as a single multiply-add, and the nibbles are
// checked where they lie apart.
inline bool bcd_to_halves(uint64_t wa, uint64_t wb, Halves& a, Halves& b) {
#if defined(__SSE2__)
  const __m128i v = _mm_set_epi64x(static_cast<long long>(wb & kDigitMask),
                                   static_cast<long long>(wa & kDigitMask));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i low = _mm_and_si128(v, nibble);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
  const __m128i above_nine =  // nibbles are 0..15: unsigned and signed agree
      _mm_cmpgt_epi8(_mm_max_epu8(low, high), _mm_set1_epi8(9));
  // Bytes 0..165: high * 8 + high * 2 + low stays within each byte.
  const __m128i pairs = _mm_add_epi8(
      _mm_add_epi8(_mm_slli_epi16(high, 3), _mm_slli_epi16(high, 1)), low);
  // 16-bit lanes 0..16665, then 32-bit lanes high * 10000 + low. GCC
  // would turn the multiply by a known 100 into a longer chain of shifts
  // and adds; an opaque constant keeps the one pmullw.
  __m128i hundred = _mm_set1_epi16(100);
  __asm__("" : "+x"(hundred));
  const __m128i quads = _mm_add_epi16(
      _mm_mullo_epi16(_mm_srli_epi16(pairs, 8), hundred),
      _mm_and_si128(pairs, _mm_set1_epi16(0xFF)));
  const __m128i halves = _mm_madd_epi16(quads, _mm_set1_epi32(10000 << 16 | 1));
  const uint64_t first = static_cast<uint64_t>(_mm_cvtsi128_si64(halves));
  const uint64_t second =
      static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
  a = {first >> 32, first & 0xFFFFFFFFULL};
  b = {second >> 32, second & 0xFFFFFFFFULL};
  return _mm_movemask_epi8(above_nine) == 0;
#else
  a = bcd_to_halves(wa);
  b = bcd_to_halves(wb);
  return is_valid_bcd(wa) && is_valid_bcd(wb);
#endif
}

// The four BCD digits of every number below 10^4 (20 KB).
inline constexpr std::array<uint16_t, 10000> kBcd4 = [] {
  std::array<uint16_t, 10000> t{};
  for (int i = 0; i < 10000; ++i) {
    t[static_cast<size_t>(i)] = static_cast<uint16_t>(
        (i / 1000) << 12 | (i / 100 % 10) << 8 | (i / 10 % 10) << 4 | i % 10);
  }
  return t;
}();

// m as 14 BCD digits in the low 56 bits. REQUIRES: m < 10^14.
inline uint64_t binary_to_bcd(uint64_t m) {
  // The groups of four digits come from three divisions side by side
  // rather than from halving twice: the divisions are the long part.
  const uint64_t q4 = m / 10000, q8 = m / 100000000, q12 = m / 1000000000000ULL;
  return uint64_t{kBcd4[q12]} << 48 | uint64_t{kBcd4[q8 - q12 * 10000]} << 32 |
         uint64_t{kBcd4[q4 - q8 * 10000]} << 16 | kBcd4[m - q4 * 10000];
}

// Digit arithmetic on BCD words, up to 15 digits (bits 0..59).

// a + b. REQUIRES: valid digits, a + b < 10^15.
inline uint64_t bcd_add(uint64_t a, uint64_t b) {
  // Add 6 to every digit so that decimal carries become binary carries,
  // then take the 6 back from the digits that did not carry out.
  uint64_t biased = a + 0x0666666666666666ULL;
  uint64_t sum = biased + b;
  uint64_t carries = sum ^ biased ^ b;
  uint64_t no_carry = ~carries & 0x1111111111111110ULL;
  return sum - ((no_carry >> 2) | (no_carry >> 3));
}

// a - b. REQUIRES: valid digits, a >= b.
inline uint64_t bcd_subtract(uint64_t a, uint64_t b) {
  // A digit that borrowed took 16 instead of 10 from its neighbour.
  uint64_t difference = a - b;
  uint64_t borrows = (a ^ b ^ difference) & 0x1111111111111110ULL;
  return difference - ((borrows >> 2) | (borrows >> 3));
}

// Zero digits in front of the first non-zero one of a 14-digit field.
// REQUIRES: digits != 0.
inline int leading_zero_digits(uint64_t digits) {
  return (__builtin_clzll(digits) - 8) >> 2;
}

// The digits of 0.1 (10^13) and of 0.99999999999990.
inline constexpr uint64_t kBcdLowest = 0x0010000000000000ULL;
inline constexpr uint64_t kBcdNearlyHighest = 0x0099999999999990ULL;

// A value in normal form with its digits still in BCD: `digits` has a
// non-zero first digit, or is 0 for zero (then biased is 0 and the value
// positive).
struct Operand {
  uint64_t digits = 0;
  int biased = 0;  // may lie outside 1..127 after normalizing foreign values
  bool negative = false;
};

// True for a stored normal form: exponent byte not 0, first digit not 0,
// every digit 0..9.
inline bool is_normal_word(uint64_t w) {
  return (w & 0x00F0000000000000ULL) != 0 && (w & 0x7F00000000000000ULL) != 0 &&
         is_valid_bcd(w);
}

// Both words stored normal forms.
inline bool are_normal_words(uint64_t a, uint64_t b) {
  constexpr uint64_t kSixes = 0x0066666666666666ULL;
  constexpr uint64_t kFirstDigit = 0x00F0000000000000ULL;
  constexpr uint64_t kExponent = 0x7F00000000000000ULL;
  if ((a & kFirstDigit) == 0 || (b & kFirstDigit) == 0 || (a & kExponent) == 0 ||
      (b & kExponent) == 0) {
    return false;
  }
  uint64_t da = a & kDigitMask, db = b & kDigitMask;
  uint64_t carries = ((da + kSixes) ^ da ^ kSixes) | ((db + kSixes) ^ db ^ kSixes);
  return (carries & 0x0111111111111110ULL) == 0;
}

inline Operand operand_of(uint64_t normal_word) {
  return {normal_word & kDigitMask, static_cast<int>((normal_word >> 56) & 0x7F),
          (normal_word >> 63) != 0};
}

// x in normal form: M in [10^13, 10^14) with the exponent adjusted, or
// the canonical zero (M = 0, exponent byte 0, positive) when its digits
// are all zero. An exponent byte of 0 with non-zero digits is taken at
// face value (exponent -64).
inline Mantissa unpack_normalized(const PackedDecimal& x) {
  Mantissa r;
  const uint64_t w = load_word(x);
  uint64_t m = bcd_to_binary(w);
  if (m == 0) return r;
  r.negative = (w >> 63) != 0;
  r.biased = static_cast<int>((w >> 56) & 0x7F);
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

// x as an Operand: stored normal forms as they stand, anything else
// (unnormalized digits, foreign nibbles, zeros with a stray byte 0)
// normalized through the binary form. A normal form whose exponent falls
// below the range (foreign bytes only) counts as zero, one above it (a
// face-value nibble carry) as the largest magnitude, as results do.
inline Operand unpack_operand(const PackedDecimal& x) {
  const uint64_t w = load_word(x);
  if (is_normal_word(w)) return operand_of(w);
  Mantissa m = unpack_normalized(x);
  if (m.m == 0 || m.biased < kMinBiased) return {};
  if (m.biased > kMaxBiased) return {0x0099999999999999ULL, kMaxBiased, m.negative};
  return {binary_to_bcd(m.m), m.biased, m.negative};
}

// Stores a result, keeping the exponent in range: an exponent above +63
// saturates at the largest magnitude, one below -63 gives zero.
// REQUIRES: digits == 0 or a normal 14-digit BCD field.
inline void store_operand(uint64_t digits, int biased, bool negative, PackedDecimal& out) {
  if (digits == 0 || biased < kMinBiased) {
    out = PackedDecimal{};
    return;
  }
  if (biased > kMaxBiased) {
    digits = 0x0099999999999999ULL;
    biased = kMaxBiased;
  }
  uint64_t top = static_cast<uint64_t>(biased) | (negative ? 0x80 : 0);
  store_word(top << 56 | digits, out);
}

// The same for a binary mantissa. REQUIRES: r.m == 0 or
// 10^13 <= r.m < 10^14.
[[gnu::always_inline]] inline void store(const Mantissa& r, PackedDecimal& out) {
  if (r.m != 0 && r.biased >= kMinBiased && r.biased <= kMaxBiased) [[likely]] {
    const uint64_t top = static_cast<uint64_t>(r.biased) | (r.negative ? 0x80 : 0);
    store_word(top << 56 | binary_to_bcd(r.m), out);
  } else {
    store_operand(r.m == 0 ? 0 : binary_to_bcd(r.m), r.biased, r.negative, out);
  }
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
