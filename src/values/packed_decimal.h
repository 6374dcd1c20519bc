// PackedDecimal: the decimal floating-point number of all money and
// quantity arithmetic. There is no binary floating point in the system;
// decimal fractions such as 0.1 are exact.
//
// Byte format (8 bytes):
//
//   byte  bits  meaning
//   0     7     sign: 1 = negative
//   0     6..0  exponent + 64 (excess 64); 0 only for the value zero
//   1..7        14 decimal digits d0..d13, two per byte, most significant
//               first (d0 is the high nibble of byte 1, d13 the low nibble
//               of byte 7)
//
//   value = 0.d0 d1 ... d13 x 10^(exponent)
//
// Zero is eight zero bytes. A value whose 14 digits are all zero counts as
// zero whatever byte 0 holds. Arithmetic results are normalized (d0 != 0
// for non-zero values); decimal_from_digits() deliberately is not. Every
// operation accepts unnormalized values and computes with them as with the
// same value normalized (digits above 9 in foreign bytes count at face
// value).
//
// Arithmetic works in place: the first operand is the destination
// (x := x op y) and the second is never changed. Results round half away
// from zero, decided by the first digit beyond the fourteenth; a same-sign
// addition drops the smaller operand's digits beyond the fourteenth place
// of the larger one without rounding.
//
// Exponents are kept within -63..+63: a result whose magnitude is beyond
// 0.99999999999999 x 10^63 becomes that value (with its sign), and one
// below 0.1 x 10^-63 becomes zero.

#ifndef ZQ_VALUES_PACKED_DECIMAL_H_
#define ZQ_VALUES_PACKED_DECIMAL_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zq {

struct PackedDecimal {
  static constexpr int kSize = 8;
  static constexpr int kDigits = 14;
  static constexpr int kExponentBias = 64;
  static constexpr int kMinExponent = -63;
  static constexpr int kMaxExponent = 63;

  std::array<uint8_t, kSize> bytes{};

  static PackedDecimal from_bytes(const uint8_t* p) {
    PackedDecimal x;
    std::memcpy(x.bytes.data(), p, kSize);
    return x;
  }
  void to_bytes(uint8_t* p) const { std::memcpy(p, bytes.data(), kSize); }

  // Byte equality (1.0 written unnormalized differs from 1.0 normalized;
  // use decimal_compare for numeric equality).
  friend bool operator==(const PackedDecimal&, const PackedDecimal&) = default;
};

// The three constants: one, one half and the negative rounding bias
// -0.49999999999999 used by decimal_round_scaled().
inline constexpr PackedDecimal kDecimalZero{};
inline constexpr PackedDecimal kDecimalOne{{0x41, 0x10, 0, 0, 0, 0, 0, 0}};
inline constexpr PackedDecimal kDecimalHalf{{0x40, 0x50, 0, 0, 0, 0, 0, 0}};
inline constexpr PackedDecimal kDecimalMinusBias{
    {0xC0, 0x49, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}};

// Field access.
bool decimal_is_zero(const PackedDecimal& x);
// e = (byte 0 AND 0x7F) - 64, or 0 when those bits are 0.
int decimal_exponent(const PackedDecimal& x);
bool decimal_sign(const PackedDecimal& x);  // true when negative
void decimal_set_sign(PackedDecimal& x, bool negative);
// REQUIRES: 0 <= i < 14.
int decimal_digit(const PackedDecimal& x, int i);
// Sets digit i to d (0..9); an index outside 0..13 is ignored.
void decimal_set_digit(PackedDecimal& x, int i, int d);
// Multiplies a non-zero x by 10^n by moving its exponent (an exponent
// byte of 0 is taken as 64 first).
void decimal_scale(PackedDecimal& x, int n);
// Flips the sign, except that zero stays positive.
void decimal_negate(PackedDecimal& x);
// Index of the last non-zero digit plus one; 0 for zero.
int decimal_significant_digits(const PackedDecimal& x);

// Arithmetic: x := x op y.
void decimal_add(PackedDecimal& x, const PackedDecimal& y);
// When x and y are the same object the result is zero.
void decimal_subtract(PackedDecimal& x, const PackedDecimal& y);
// -1 when x < y, 0 when equal, +1 when x > y. Values count as equal when
// their difference rounds to zero within the fourteen digits of the larger.
int decimal_compare(const PackedDecimal& x, const PackedDecimal& y);
void decimal_multiply(PackedDecimal& x, const PackedDecimal& y);
// Division by zero gives zero and no error.
void decimal_divide(PackedDecimal& x, const PackedDecimal& y);

// Conversions. They return their result (the caller's copy is the
// scratch value).
// d / 10^n.
PackedDecimal decimal_from_int32(int32_t d, int n);
// The n low-order decimal digits of |d| as digits 0..n-1 with exponent n:
// the integer |d| mod 10^n, unnormalized, sign dropped.
PackedDecimal decimal_from_digits(int32_t d, int n);
// Integer part, truncated toward zero; magnitudes beyond 2^31 - 1 become
// 2^31 - 1.
int32_t decimal_to_int32(const PackedDecimal& x);
// x := x * 10^n plus 0.5 (positive x) or -0.49999999999999 (negative x)
// when a fraction is left within the fourteen digits, so that a following
// decimal_to_int32() rounds x * 10^n half up (2.5 -> 3, -2.5 -> -2).
void decimal_round_scaled(PackedDecimal& x, int n);
// decimal_round_scaled() then decimal_to_int32(): the form in which a
// value is stored into a 32-bit field with n decimal places.
int32_t decimal_to_scaled_int32(PackedDecimal x, int n);
// Reads a number from text: digits accumulate, `decimal_point` starts the
// fraction, a "-" anywhere makes the value negative, every other character
// is skipped. Digits beyond the fourteenth significant one are truncated.
// Text without digits gives zero.
PackedDecimal decimal_parse(std::string_view text, uint8_t decimal_point = '.');

}  // namespace zq

#endif  // ZQ_VALUES_PACKED_DECIMAL_H_
