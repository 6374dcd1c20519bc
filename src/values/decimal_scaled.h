// ScaledDecimal: a number as a whole count of units of 10^-decimals, the
// form in which records keep their numbers (32-bit integers with implied
// decimals). Sums, differences, products and comparisons of such numbers
// are exact binary integer arithmetic, without the BCD digits of
// PackedDecimal; a chain of them is packed once, at its end.
//
// Every ScaledDecimal stands for a value that a PackedDecimal holds
// exactly: |units| < 10^14 and 0 <= decimals <= kMaxDecimals. Its packed
// form (decimal_from_scaled) is the normal form of that value, and eight
// zero bytes for zero.
//
// The operations give exactly what the decimal operations give for the
// packed forms of their operands, or they return false and leave x alone
// so that the caller computes with the packed forms instead. Sums,
// differences and comparisons succeed only when both operands, brought to
// the larger count of decimals, and the exact result have fewer than 10^14
// units; products when the exact product has, with at most kMaxDecimals
// decimals. The decimal operations then keep every digit and round
// nothing (decimal_arithmetic.cpp), so their result is the exact one. Anything else (a fourteenth digit lost in
// a sum, 0.1 - 0.099999999999999 rounding to zero, a product of more than
// fourteen digits) is left to PackedDecimal.

#ifndef ZQ_VALUES_DECIMAL_SCALED_H_
#define ZQ_VALUES_DECIMAL_SCALED_H_

#include <cstdint>

#include "values/decimal_mantissa.h"
#include "values/packed_decimal.h"

namespace zq {

struct ScaledDecimal {
  static constexpr int64_t kUnitsLimit = 100000000000000LL;  // 10^14
  // Even a one-digit number then packs with an exponent in range.
  static constexpr int kMaxDecimals = 63;

  int64_t units = 0;
  int decimals = 0;

  friend bool operator==(const ScaledDecimal&, const ScaledDecimal&) = default;
};

namespace decimal_internal {

inline uint64_t magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

inline bool within_units(int64_t v) {
  return magnitude(v) < static_cast<uint64_t>(ScaledDecimal::kUnitsLimit);
}

// x and y brought to the larger count of decimals, both within the units
// limit; false when one of them would leave it. REQUIRES: x.units != 0
// and y.units != 0.
inline bool align(const ScaledDecimal& x, const ScaledDecimal& y, int64_t& ux,
                  int64_t& uy, int& decimals) {
  ux = x.units;
  uy = y.units;
  decimals = x.decimals;
  if (x.decimals == y.decimals) return true;
  // A non-zero operand moved by 14 places or more has 10^14 units or more.
  const int shift =
      x.decimals > y.decimals ? x.decimals - y.decimals : y.decimals - x.decimals;
  if (shift >= PackedDecimal::kDigits) return false;
  int64_t& moved = x.decimals > y.decimals ? uy : ux;
  // Tested before the multiplication, which could overflow otherwise.
  if (magnitude(moved) >= kPow10[static_cast<size_t>(PackedDecimal::kDigits - shift)]) {
    return false;
  }
  moved *= static_cast<int64_t>(kPow10[static_cast<size_t>(shift)]);
  decimals = x.decimals > y.decimals ? x.decimals : y.decimals;
  return true;
}

}  // namespace decimal_internal

// Within the limits above.
inline bool is_valid_scaled(const ScaledDecimal& x) {
  // One unsigned comparison for each bound.
  return static_cast<unsigned>(x.decimals) <= ScaledDecimal::kMaxDecimals &&
         static_cast<uint64_t>(x.units + (ScaledDecimal::kUnitsLimit - 1)) <
             static_cast<uint64_t>(2 * ScaledDecimal::kUnitsLimit - 1);
}

// d / 10^n; false when n lies outside 0..kMaxDecimals.
inline bool scaled_from_int32(int32_t d, int n, ScaledDecimal& out) {
  if (n < 0 || n > ScaledDecimal::kMaxDecimals) return false;
  out = {d, n};
  return true;
}

// x as a ScaledDecimal when its bytes are those decimal_from_scaled gives
// back: a stored normal form (exponent byte not 0, first digit not 0,
// digits 0..9) within the limits, or eight zero bytes. Unnormalized
// values, other zeros and foreign bytes give false.
inline bool scaled_from_decimal(const PackedDecimal& x, ScaledDecimal& out) {
  using namespace decimal_internal;
  const uint64_t w = load_word(x);
  if (w == 0) {
    out = {};
    return true;
  }
  if (!is_normal_word(w)) return false;
  // Trailing zero digits do not count, so that 1.50 is 15 tenths.
  const uint64_t digits = w & kDigitMask;
  const int trailing = __builtin_ctzll(digits) >> 2;
  const int significant = PackedDecimal::kDigits - trailing;
  const int exponent =
      static_cast<int>((w >> 56) & 0x7F) - PackedDecimal::kExponentBias;
  // value = 0.d0..d13 x 10^e = (the significant digits) x 10^(e - significant)
  int decimals = significant - exponent;
  uint64_t units = bcd_to_binary(digits >> (4 * trailing));
  if (decimals < 0) {
    // A whole number with zeros behind its digits: 10^14 units or more
    // once e passes 14.
    if (exponent > PackedDecimal::kDigits) return false;
    units *= kPow10[static_cast<size_t>(-decimals)];
    decimals = 0;
  }
  if (decimals > ScaledDecimal::kMaxDecimals) return false;
  const int64_t u = static_cast<int64_t>(units);
  out = {(w >> 63) != 0 ? -u : u, decimals};
  return true;
}

// The normal form of x (eight zero bytes for zero).
inline PackedDecimal decimal_from_scaled(const ScaledDecimal& x) {
  using namespace decimal_internal;
  PackedDecimal out;
  if (x.units == 0) return out;
  const uint64_t m = magnitude(x.units);
  const int width = decimal_width(m);
  const uint64_t digits = binary_to_bcd(m) << (4 * (PackedDecimal::kDigits - width));
  const uint64_t top =
      static_cast<uint64_t>(PackedDecimal::kExponentBias + width - x.decimals) |
      (x.units < 0 ? 0x80 : 0);
  store_word(top << 56 | digits, out);
  return out;
}

// x := x + y.
inline bool scaled_add(ScaledDecimal& x, const ScaledDecimal& y) {
  if (y.units == 0) return true;
  if (x.units == 0) {
    x = y;
    return true;
  }
  int64_t ux, uy;
  int decimals;
  if (!decimal_internal::align(x, y, ux, uy, decimals)) return false;
  const int64_t sum = ux + uy;
  if (!decimal_internal::within_units(sum)) return false;
  x = {sum, sum == 0 ? 0 : decimals};
  return true;
}

// x := x - y.
inline bool scaled_subtract(ScaledDecimal& x, const ScaledDecimal& y) {
  return scaled_add(x, ScaledDecimal{-y.units, y.decimals});
}

// x := x * y.
inline bool scaled_multiply(ScaledDecimal& x, const ScaledDecimal& y) {
  if (x.units == 0 || y.units == 0) {
    x = {};
    return true;
  }
  int64_t product;
  if (__builtin_mul_overflow(x.units, y.units, &product) ||
      !decimal_internal::within_units(product)) {
    return false;
  }
  const int decimals = x.decimals + y.decimals;
  if (decimals > ScaledDecimal::kMaxDecimals) return false;
  x = {product, decimals};
  return true;
}

// The order of x and y as decimal_compare gives it, into `order`.
inline bool scaled_compare(const ScaledDecimal& x, const ScaledDecimal& y, int& order) {
  if (x.units == 0 || y.units == 0) {
    const int64_t a = x.units, b = y.units;  // a zero against anything: signs decide
    order = a < b ? -1 : (a > b ? 1 : 0);
    return true;
  }
  int64_t ux, uy;
  int decimals;
  if (!decimal_internal::align(x, y, ux, uy, decimals)) return false;
  order = ux < uy ? -1 : (ux > uy ? 1 : 0);
  return true;
}

}  // namespace zq

#endif  // ZQ_VALUES_DECIMAL_SCALED_H_
