// Addition, subtraction, comparison, multiplication and division of
// PackedDecimal values.
//
// Normalize and round, the last step of every operation: when the
// fourteen result digits are all zero the result is zero whatever the
// digits behind them hold; otherwise the digits are shifted left until d0
// is not zero, and one unit is added to d13 when the next digit is 5 or
// more (half away from zero).
//
// Addition and subtraction work digit-serially on the BCD digits, all
// fourteen at once in one 64-bit word: the smaller operand is shifted right
// by the exponent difference (its digits past d13 are dropped in a
// same-sign addition and kept, as a 30-digit subtraction would, in a
// different-sign one). Multiplication and division convert the digits to a
// binary integer and back; the 28-digit product and the quotient with its
// rounding digit are rounded as above. decimal_reference_test.cpp checks
// all of it against exact arithmetic.
//
// Operands are brought to normal form first, so an unnormalized value
// (from decimal_from_digits or a foreign file) computes like the same
// value normalized, and a zero with a stray exponent byte acts as zero.

#include "values/decimal_mantissa.h"
#include "values/packed_decimal.h"

namespace zq {

using decimal_internal::bcd_add;
using decimal_internal::bcd_subtract;
using decimal_internal::kBcdLowest;
using decimal_internal::kBcdNearlyHighest;
using decimal_internal::kMantissaLimit;
using decimal_internal::kMantissaLow;
using decimal_internal::kPow10;
using decimal_internal::leading_zero_digits;
using decimal_internal::Mantissa;
using decimal_internal::Operand;
using decimal_internal::round_half_away;
using decimal_internal::store;
using decimal_internal::store_operand;
using decimal_internal::uint128;
using decimal_internal::unpack_operand;

namespace {

// The largest exponent difference at which the smaller operand still
// reaches the 30 working digits of the larger one.
constexpr int kMaxAlignShift = 15;
constexpr uint64_t kBcdOverflow = uint64_t{1} << 56;  // a carry out of d0

// Stores sign, exponent and a normal digit field (or 0), keeping the
// exponent in range as store_operand does.
inline void finish(uint64_t sign, int biased, uint64_t digits, PackedDecimal& out) {
  if (biased >= decimal_internal::kMinBiased &&
      biased <= decimal_internal::kMaxBiased && digits != 0) {
    decimal_internal::store_word(sign | static_cast<uint64_t>(biased) << 56 | digits,
                                 out);
  } else {
    store_operand(digits, biased, sign != 0, out);
  }
}

// x + y for two stored normal forms (words as load_word gives them).
inline void add_normal_words(uint64_t wx, uint64_t wy, PackedDecimal& out) {
  constexpr uint64_t kSign = uint64_t{1} << 63;
  // The operand with the larger exponent leads; on a tie x leads.
  const int ex = static_cast<int>(wx >> 56 & 0x7F),
            ey = static_cast<int>(wy >> 56 & 0x7F);
  const bool x_leads = ex >= ey;
  const uint64_t lead = x_leads ? wx : wy;
  const uint64_t other = x_leads ? wy : wx;
  int biased = x_leads ? ex : ey;
  const int k = x_leads ? ex - ey : ey - ex;
  if (k > kMaxAlignShift) {
    decimal_internal::store_word(lead, out);
    return;
  }
  uint64_t sign = lead & kSign;
  const uint64_t lead_digits = lead & decimal_internal::kDigitMask;
  const uint64_t other_digits = other & decimal_internal::kDigitMask;

  if (((lead ^ other) & kSign) == 0) {
    // Digits of the smaller operand shifted past d13 are dropped.
    uint64_t sum = bcd_add(lead_digits, other_digits >> (4 * k));
    if (sum >= kBcdOverflow) {
      uint64_t guard = sum & 0xF;
      sum >>= 4;
      ++biased;
      if (guard >= 5) sum = bcd_add(sum, 1);  // cannot carry again
    }
    finish(sign, biased, sum, out);
    return;
  }

  if (k == 0) {  // exact: no digit is shifted out
    uint64_t difference;
    if (lead_digits >= other_digits) {  // BCD orders like the numbers
      difference = bcd_subtract(lead_digits, other_digits);
      if (difference == 0) {
        out = PackedDecimal{};
        return;
      }
    } else {
      difference = bcd_subtract(other_digits, lead_digits);
      sign ^= kSign;
    }
    int shift = leading_zero_digits(difference);
    finish(sign, biased - shift, difference << (4 * shift), out);
    return;
  }

  // Thirty digits: other = aligned x 10^k + below (below has k digits),
  // and the exact difference is top x 10^k + rest with 0 <= rest < 10^k.
  // The lead is the larger magnitude (its first digit is not zero, the
  // aligned operand's is).
  const uint64_t below_mask = (uint64_t{1} << (4 * k)) - 1;
  const uint64_t aligned = other_digits >> (4 * k);
  const uint64_t below = other_digits & below_mask;
  uint64_t top = bcd_subtract(lead_digits, aligned);
  uint64_t rest = 0;
  if (below != 0) {
    top = bcd_subtract(top, 1);
    rest = bcd_add((0x9999999999999999ULL & below_mask) - below, 1);  // 10^k - below
  }
  if (top == 0) {  // the zero test precedes normalization
    out = PackedDecimal{};
    return;
  }
  const int shift = leading_zero_digits(top);
  uint64_t digits = top << (4 * shift);
  uint64_t rounding = 0;
  if (shift >= k) {
    digits |= rest << (4 * (shift - k));
  } else {
    digits |= rest >> (4 * (k - shift));
    rounding = (rest >> (4 * (k - shift - 1))) & 0xF;
  }
  biased -= shift;
  if (rounding >= 5) {
    digits = bcd_add(digits, 1);
    if (digits >= kBcdOverflow) {
      digits = kBcdLowest;
      ++biased;
    }
  }
  finish(sign, biased, digits, out);
}

// x + y when one operand is not a stored normal form: each is normalized
// first (the signs are those of wx and wy).
[[gnu::noinline]] void add_other_words(const PackedDecimal& x, uint64_t wx,
                                       const PackedDecimal& y, uint64_t wy,
                                       PackedDecimal& out) {
  auto normal_word = [](const PackedDecimal& v, uint64_t w) -> uint64_t {
    const Operand o = unpack_operand(v);
    if (o.digits == 0) return 0;
    return (w & (uint64_t{1} << 63)) | static_cast<uint64_t>(o.biased) << 56 | o.digits;
  };
  const uint64_t nx = normal_word(x, wx), ny = normal_word(y, wy);
  if (nx == 0 || ny == 0) {
    decimal_internal::store_word(nx == 0 ? ny : nx, out);
    return;
  }
  add_normal_words(nx, ny, out);
}

inline void add_words(const PackedDecimal& x, uint64_t wx, const PackedDecimal& y,
                      uint64_t wy, PackedDecimal& out) {
  if (decimal_internal::are_normal_words(wx, wy)) [[likely]] {
    add_normal_words(wx, wy, out);
  } else {
    add_other_words(x, wx, y, wy, out);
  }
}

// n / d. REQUIRES: the quotient fits in 64 bits.
uint64_t divide_narrow(uint128 n, uint64_t d, uint64_t* remainder) {
#if defined(__x86_64__)
  uint64_t quotient;
  __asm__("divq %4"
          : "=a"(quotient), "=d"(*remainder)
          : "a"(static_cast<uint64_t>(n)), "d"(static_cast<uint64_t>(n >> 64)),
            "rm"(d));
  return quotient;
#else
  *remainder = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
#endif
}

}  // namespace

void decimal_add(PackedDecimal& x, const PackedDecimal& y) {
  add_words(x, decimal_internal::load_word(x), y, decimal_internal::load_word(y), x);
}

void decimal_subtract(PackedDecimal& x, const PackedDecimal& y) {
  if (&x == &y) {
    x = PackedDecimal{};
    return;
  }
  // The sign is taken from the word, so flipping it there negates y.
  add_words(x, decimal_internal::load_word(x), y,
            decimal_internal::load_word(y) ^ (uint64_t{1} << 63), x);
}

namespace {

// The sign of y - x as decimal_subtract rounds it (-1 when x < y), for
// two stored normal forms (words as load_word gives them).
inline int compare_normal_words(uint64_t wx, uint64_t wy) {
  constexpr uint64_t kSign = uint64_t{1} << 63;
  if ((wx ^ wy) & kSign) return (wx & kSign) ? -1 : 1;
  // Without the sign a word orders like the magnitude: exponent byte
  // first, then the digits.
  const uint64_t mx = wx & ~kSign, my = wy & ~kSign;
  if (mx == my) return 0;
  // With exponents one apart, 0.1 x 10^e and anything above
  // 0.99999999999990 x 10^(e-1) differ by less than one unit of the
  // larger's last place, so the difference rounds to zero.
  const uint64_t lead = mx > my ? mx : my, other = mx > my ? my : mx;
  if ((lead >> 56) - (other >> 56) == 1 &&
      (lead & decimal_internal::kDigitMask) == kBcdLowest &&
      (other & decimal_internal::kDigitMask) > kBcdNearlyHighest) {
    return 0;
  }
  const int magnitude = mx > my ? 1 : -1;
  return (wx & kSign) ? -magnitude : magnitude;
}

// The same when one operand is not a stored normal form: each is
// normalized first, and zeros compare by the other's sign.
[[gnu::noinline]] int compare_other(const PackedDecimal& x, const PackedDecimal& y) {
  const Operand a = unpack_operand(x);
  const Operand b = unpack_operand(y);
  if (a.digits == 0 || b.digits == 0) {
    if (a.digits == b.digits) return 0;
    if (a.digits == 0) return b.negative ? 1 : -1;
    return a.negative ? -1 : 1;
  }
  auto word = [](const Operand& o) {
    return (o.negative ? uint64_t{1} << 63 : 0) |
           static_cast<uint64_t>(o.biased) << 56 | o.digits;
  };
  return compare_normal_words(word(a), word(b));
}

}  // namespace

int decimal_compare(const PackedDecimal& x, const PackedDecimal& y) {
  const uint64_t wx = decimal_internal::load_word(x);
  const uint64_t wy = decimal_internal::load_word(y);
  if (decimal_internal::are_normal_words(wx, wy)) [[likely]] {
    return compare_normal_words(wx, wy);
  }
  return compare_other(x, y);
}

// Both operands as Operands: stored normal forms taken as they stand, any
// others normalized.
inline void unpack_pair(const PackedDecimal& x, const PackedDecimal& y, Operand& ox,
                        Operand& oy) {
  const uint64_t wx = decimal_internal::load_word(x);
  const uint64_t wy = decimal_internal::load_word(y);
  if (decimal_internal::are_normal_words(wx, wy)) [[likely]] {
    ox = decimal_internal::operand_of(wx);
    oy = decimal_internal::operand_of(wy);
  } else {
    ox = unpack_operand(x);
    oy = unpack_operand(y);
  }
}

// x * y for two normal digit fields as bcd_to_halves gives them. `biased`
// is the exponent byte of the product before normalizing (the exponents
// added) and `negative` its sign.
[[gnu::always_inline]] inline void multiply_halves(const decimal_internal::Halves& a,
                                                   const decimal_internal::Halves& b,
                                                   int biased, bool negative,
                                                   PackedDecimal& out) {
  // With each mantissa split into 6 and 8 digits the product is
  //   P = hh 10^16 + (hl + lh) 10^8 + ll,
  // and floor(P / 10^8) = hh 10^8 + u with u = hl + lh + floor(ll / 10^8).
  // Every quotient the result needs follows from hh and u without a
  // carry chain between the parts: for k <= 8,
  //   floor((P + c 10^8) / 10^(8 + k)) = hh 10^(8 - k) + floor((u + c) / 10^k).
  // Rounding half away from zero on the first dropped digit is adding
  // half a unit before truncating.
  const uint64_t hh = a.high * b.high;  // < 10^12
  const uint64_t u =
      a.high * b.low + a.low * b.high + a.low * b.low / 100000000;  // < 2.1 x 10^14
  // Both mantissas are at least 10^13, so P has 27 or 28 digits; it has
  // 28 when floor(P / 10^12) has 16.
  uint64_t m;
  if (hh * 10000 + u / 10000 >= kPow10[15]) {
    m = hh * 100 + (u + 500000) / 1000000;  // P / 10^14, rounded
  } else {                                  // one leading zero digit
    m = hh * 1000 + (u + 50000) / 100000;   // P / 10^13, rounded
    --biased;
  }
  if (m == kMantissaLimit) [[unlikely]] {  // the nines rounded up
    m = kMantissaLow;
    ++biased;
  }
  // m is never zero here, so only the exponent's range is tested before
  // the digits are made; store() would test both and lay the common case
  // out behind a taken branch.
  if (biased >= decimal_internal::kMinBiased && biased <= decimal_internal::kMaxBiased)
      [[likely]] {
    const uint64_t top = static_cast<uint64_t>(biased) | (negative ? 0x80 : 0);
    decimal_internal::store_word(top << 56 | decimal_internal::binary_to_bcd(m), out);
    return;
  }
  store_operand(decimal_internal::binary_to_bcd(m), biased, negative, out);
}

[[gnu::noinline]] void multiply_other(const PackedDecimal& x, const PackedDecimal& y,
                                      PackedDecimal& out) {
  const Operand ox = unpack_operand(x), oy = unpack_operand(y);
  if (ox.digits == 0 || oy.digits == 0) {
    out = PackedDecimal{};
    return;
  }
  decimal_internal::Halves a, b;
  decimal_internal::bcd_to_halves(ox.digits, oy.digits, a, b);
  multiply_halves(a, b, ox.biased + oy.biased - PackedDecimal::kExponentBias,
                  ox.negative != oy.negative, out);
}

void decimal_multiply(PackedDecimal& x, const PackedDecimal& y) {
  const uint64_t wx = decimal_internal::load_word(x);
  const uint64_t wy = decimal_internal::load_word(y);
  // Stored normal forms: exponent bytes and first digits not 0, tested
  // here, and digits 0..9, which the conversion tests as it goes.
  constexpr uint64_t kFirstDigit = 0x00F0000000000000ULL;
  constexpr uint64_t kExponent = 0x7F00000000000000ULL;
  if ((wx & kFirstDigit) != 0 && (wy & kFirstDigit) != 0 && (wx & kExponent) != 0 &&
      (wy & kExponent) != 0) [[likely]] {
    decimal_internal::Halves a, b;
    if (decimal_internal::bcd_to_halves(wx & decimal_internal::kDigitMask,
                                        wy & decimal_internal::kDigitMask, a, b))
        [[likely]] {
      const int biased = static_cast<int>(wx >> 56 & 0x7F) +
                         static_cast<int>(wy >> 56 & 0x7F) -
                         PackedDecimal::kExponentBias;
      multiply_halves(a, b, biased, ((wx ^ wy) >> 63) != 0, x);
      return;
    }
  }
  multiply_other(x, y, x);
}

void decimal_divide(PackedDecimal& x, const PackedDecimal& y) {
  Operand ox, oy;
  unpack_pair(x, y, ox, oy);
  if (ox.digits == 0 || oy.digits == 0) {
    x = PackedDecimal{};
    return;
  }
  decimal_internal::Halves hx, hy;
  decimal_internal::bcd_to_halves(ox.digits, oy.digits, hx, hy);
  const Mantissa a{hx.high * 100000000 + hx.low, ox.biased, ox.negative};
  const Mantissa b{hy.high * 100000000 + hy.low, oy.biased, oy.negative};
  // Fifteen quotient digits: fourteen and the rounding digit. A quotient
  // that starts with a zero digit is taken one position further.
  const bool first_digit_nonzero = a.m >= b.m;
  const int biased = a.biased - b.biased + PackedDecimal::kExponentBias +
                     (first_digit_nonzero ? 1 : 0);
  const uint128 numerator =
      uint128{a.m} * (first_digit_nonzero ? kPow10[14] : kPow10[15]);
  uint64_t remainder;
  const uint64_t q = divide_narrow(numerator, b.m, &remainder);
  Mantissa r{q / 10, biased, a.negative != b.negative};
  round_half_away(r, q % 10);
  store(r, x);
}

}  // namespace zq
