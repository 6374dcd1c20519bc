/*
 * Builds power, logarithm, exponential, root, remainder and rounding from the basic decimal
 * operations and direct access to digits and exponents. decimal_power sends whole exponents to
 * repeated multiplication and others through decimal_ln and decimal_exp, which itself needs
 * decimal_integer_power for its whole part. decimal_truncate supplies the whole part for
 * exponential, remainder and rounding. The functions share constants but no changing state, and
 * leave their arguments untouched.
 */
#include "calc/decimal_math.h"

#include <cstdlib>

namespace zq {

using namespace decimal_values;

namespace {

// 3.1622776601684, 2.302585092994, 1.151292546497 and 2.718281828459.
constexpr PackedDecimal kSquareRootOfTen{{0x41, 0x31, 0x62, 0x27, 0x76, 0x60, 0x16, 0x84}};
constexpr PackedDecimal kLnTen{{0x41, 0x23, 0x02, 0x58, 0x50, 0x92, 0x99, 0x40}};
constexpr PackedDecimal kHalfLnTen{{0x41, 0x11, 0x51, 0x29, 0x25, 0x46, 0x49, 0x70}};
constexpr PackedDecimal kE{{0x41, 0x27, 0x18, 0x28, 0x18, 0x28, 0x45, 0x90}};
// -990: the logarithm of zero.
constexpr PackedDecimal kLnOfZero{{0xC3, 0x99, 0, 0, 0, 0, 0, 0}};

PackedDecimal normalized(const PackedDecimal& x) {
  PackedDecimal n = x;
  decimal_multiply(n, kDecimalOne);
  return n;
}

PackedDecimal magnitude(const PackedDecimal& x) {
  PackedDecimal n = normalized(x);
  decimal_set_sign(n, false);
  return n;
}

}  // namespace

PackedDecimal decimal_from_int(int n) { return decimal_from_int32(n, 0); }

PackedDecimal decimal_truncate(const PackedDecimal& x) {
  PackedDecimal n = normalized(x);
  if (decimal_is_zero(n)) return n;
  // The exponent counts the digits before the decimal point: 12.75 has e = 2, so digits from index
  // 2 on are cleared and 12 is left. With e <= 0, as for 0.75, there is no whole part.
  const int e = decimal_exponent(n);
  if (e <= 0) return PackedDecimal{};
  for (int i = e; i < PackedDecimal::kDigits; ++i) decimal_set_digit(n, i, 0);
  return n;
}

bool decimal_is_whole_int32(const PackedDecimal& x) {
  return decimal_compare(x, decimal_from_int(decimal_to_int32(x))) == 0;
}

PackedDecimal decimal_integer_power(const PackedDecimal& x, int n) {
  PackedDecimal base = x;
  if (n < 0) base = div(kDecimalOne, x);
  unsigned bits = static_cast<unsigned>(std::min(std::abs(static_cast<long>(n)),
                                                 long{DecimalConstants::kMaxIntegerPower}));
  PackedDecimal r = kDecimalOne;
  // Eleven bits are enough for the limit of 1024. For n = 5 the set bits 2 and 0 give x, then x^2,
  // then x^4 times x; n = 0 leaves 1.
  for (int bit = 10; bit >= 0; --bit) {
    decimal_multiply(r, r);
    if ((bits >> bit) & 1) decimal_multiply(r, base);
  }
  return r;
}

PackedDecimal decimal_power(const PackedDecimal& x, const PackedDecimal& y) {
  if (decimal_is_zero(x)) return PackedDecimal{};
  if (decimal_is_whole_int32(y)) return decimal_integer_power(x, decimal_to_int32(y));
  return decimal_exp(mul(y, decimal_ln(x)));
}

PackedDecimal decimal_ln(const PackedDecimal& x) {
  PackedDecimal a = magnitude(x);
  if (decimal_is_zero(a)) return kLnOfZero;
  const int leading = decimal_digit(a, 0) * 10 + decimal_digit(a, 1);
  // Multiplying this middle range moves m close to 1: 1.5 becomes about 4.74 and m = 0.474. The
  // size of u thus stays below about 0.53 and the series converges.
  const bool scaled = leading >= 15 && leading <= 47;
  if (scaled) decimal_multiply(a, kSquareRootOfTen);
  const int e = decimal_exponent(a);
  // m = d1.d2d3... with k = e - 1, or m = 0.d1d2... with k = e.
  PackedDecimal m = a;
  int k = e;
  // 123 gives m = 1.23 and k = 2; 80 gives m = 0.8 and k = 2.
  if (decimal_digit(a, 0) < 2) {
    decimal_scale(m, 1 - e);
    k = e - 1;
  } else {
    decimal_scale(m, -e);
  }
  const PackedDecimal u = sub(kDecimalOne, m);
  PackedDecimal s = kDecimalOne;
  // Works from the innermost term outwards; the factors (i - 1) / i multiply up to the divisors 2,
  // 3, 4 of the series.
  for (int i = DecimalConstants::kLnTerms; i >= 2; --i) {
    decimal_multiply(s, u);
    decimal_multiply(s, decimal_from_int(i - 1));
    decimal_divide(s, decimal_from_int(i));
    decimal_add(s, kDecimalOne);
  }
  PackedDecimal ln_m = mul(s, u);
  decimal_negate(ln_m);
  PackedDecimal r = add(mul(decimal_from_int(k), kLnTen), ln_m);
  if (scaled) decimal_subtract(r, kHalfLnTen);
  return r;
}

PackedDecimal decimal_exp(const PackedDecimal& x) {
  const PackedDecimal whole = decimal_truncate(x);
  // The fraction keeps the sign of x: -2.5 splits into -2 and -0.5.
  const PackedDecimal f = sub(x, whole);
  PackedDecimal r = kDecimalOne;
  for (int i = DecimalConstants::kExpTerms; i >= 1; --i) {
    decimal_multiply(r, f);
    decimal_divide(r, decimal_from_int(i));
    decimal_add(r, kDecimalOne);
  }
  return mul(decimal_integer_power(kE, decimal_to_int32(whole)), r);
}

PackedDecimal decimal_sqrt(const PackedDecimal& x) {
  const PackedDecimal a = magnitude(x);
  if (decimal_is_zero(a)) return a;
  const int e = decimal_exponent(a);
  // Plain division would round -1 / 2 up to 0. For 0.04, e = -1 and half = -1, so the start is
  // 0.4.
  const int half = e >= 0 ? e / 2 : -((-e + 1) / 2);  // floor(e / 2)
  PackedDecimal g = a;
  decimal_scale(g, -half);
  for (int i = 0; i < DecimalConstants::kSqrtSteps; ++i) {
    g = mul(add(div(a, g), g), kDecimalHalf);
  }
  return g;
}

PackedDecimal decimal_remainder(const PackedDecimal& x, const PackedDecimal& y) {
  const PackedDecimal q = decimal_truncate(div(x, y));
  return sub(x, mul(y, q));
}

PackedDecimal decimal_round_to_multiple(const PackedDecimal& x, const PackedDecimal& y) {
  PackedDecimal q = div(x, y);
  // With multiple 5, 17 gives 3.4, then 3.9, cut to 3, so 15.
  if (!decimal_is_zero(q)) decimal_add(q, decimal_sign(q) ? kDecimalMinusBias : kDecimalHalf);
  return mul(decimal_truncate(q), y);
}

}  // namespace zq
