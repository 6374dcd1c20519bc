// The mathematical functions of calculations on PackedDecimal numbers,
// each computed the one documented way so that every station gets the
// same digits:
//
//   power        x = 0 gives 0 (also for y = 0); a whole y (equal to its
//                32-bit truncation) by square-and-multiply over the bits of
//                |y| (limited to 1024), with 1 / x for a negative y; any
//                other y as e^(y ln |x|)
//   ln           of |x|; 0 gives -990; x with first digits 15..47 is
//                multiplied by the square root of 10 first (and ln 10 / 2
//                taken off at the end); then x = m 10^k with m in [0.2, 2),
//                u = 1 - m and ln m = -u (1 + u/2 + u^2/3 ...) by 40 terms
//                in Horner form
//   exp          e^n by the integer power of e for the whole part n, times
//                the 20-term series of the fraction
//   sqrt         of |x|: seven Newton steps from x with its exponent e
//                replaced by e - floor(e / 2)
//   remainder    x - y trunc(x / y): the sign of x; x when y is 0
//   round        to a multiple of y: trunc(x / y + 0.5) y, with
//                -0.49999999999999 for a negative quotient, so that halves
//                go up (2.5 -> 3, -2.5 -> -2); 0 when y is 0

#ifndef ZQ_CALC_DECIMAL_MATH_H_
#define ZQ_CALC_DECIMAL_MATH_H_

#include <cstdint>

#include "values/packed_decimal.h"

namespace zq {

struct DecimalConstants {
  static constexpr int kMaxIntegerPower = 1024;
  static constexpr int kLnTerms = 41;
  static constexpr int kExpTerms = 20;
  static constexpr int kSqrtSteps = 7;
};

// The integer part, truncated toward zero.
PackedDecimal decimal_truncate(const PackedDecimal& x);
// True when x equals its 32-bit truncation.
bool decimal_is_whole_int32(const PackedDecimal& x);
PackedDecimal decimal_from_int(int n);

PackedDecimal decimal_integer_power(const PackedDecimal& x, int n);
PackedDecimal decimal_power(const PackedDecimal& x, const PackedDecimal& y);
PackedDecimal decimal_ln(const PackedDecimal& x);
PackedDecimal decimal_exp(const PackedDecimal& x);
PackedDecimal decimal_sqrt(const PackedDecimal& x);
PackedDecimal decimal_remainder(const PackedDecimal& x, const PackedDecimal& y);
PackedDecimal decimal_round_to_multiple(const PackedDecimal& x, const PackedDecimal& y);

// The arithmetic as values, for writing formulas.
namespace decimal_values {
inline PackedDecimal add(PackedDecimal a, const PackedDecimal& b) {
  decimal_add(a, b);
  return a;
}
inline PackedDecimal sub(PackedDecimal a, const PackedDecimal& b) {
  decimal_subtract(a, b);
  return a;
}
inline PackedDecimal mul(PackedDecimal a, const PackedDecimal& b) {
  decimal_multiply(a, b);
  return a;
}
inline PackedDecimal div(PackedDecimal a, const PackedDecimal& b) {
  decimal_divide(a, b);
  return a;
}
inline PackedDecimal neg(PackedDecimal a) {
  decimal_negate(a);
  return a;
}
}  // namespace decimal_values

}  // namespace zq

#endif  // ZQ_CALC_DECIMAL_MATH_H_
