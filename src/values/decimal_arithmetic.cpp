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

// x + y, stored into `out`.
void add_operands(const Operand& x, const Operand& y, PackedDecimal& out) {
  // The operand with the larger exponent leads; on a tie x leads.
  const bool x_leads = x.biased >= y.biased;
  const Operand& lead = x_leads ? x : y;
  const Operand& other = x_leads ? y : x;
  if (other.digits == 0 || lead.digits == 0) {
    const Operand& r = other.digits == 0 ? lead : other;
    store_operand(r.digits, r.biased, r.negative, out);
    return;
  }
  const int k = lead.biased - other.biased;
  if (k > kMaxAlignShift) {
    store_operand(lead.digits, lead.biased, lead.negative, out);
    return;
  }
  int biased = lead.biased;
  bool negative = lead.negative;

  if (lead.negative == other.negative) {
    // Digits of the smaller operand shifted past d13 are dropped.
    uint64_t sum = bcd_add(lead.digits, other.digits >> (4 * k));
    if (sum >= kBcdOverflow) {
      uint64_t guard = sum & 0xF;
      sum >>= 4;
      ++biased;
      if (guard >= 5) sum = bcd_add(sum, 1);  // cannot carry again
    }
    store_operand(sum, biased, negative, out);
    return;
  }

  if (k == 0) {  // exact: no digit is shifted out
    if (lead.digits == other.digits) {
      out = PackedDecimal{};
      return;
    }
    uint64_t difference;
    if (lead.digits > other.digits) {  // BCD orders like the numbers
      difference = bcd_subtract(lead.digits, other.digits);
    } else {
      difference = bcd_subtract(other.digits, lead.digits);
      negative = !negative;
    }
    int shift = leading_zero_digits(difference);
    store_operand(difference << (4 * shift), biased - shift, negative, out);
    return;
  }

  // Thirty digits: other = aligned x 10^k + below (below has k digits),
  // and the exact difference is top x 10^k + rest with 0 <= rest < 10^k.
  // The lead is the larger magnitude (its first digit is not zero, the
  // aligned operand's is).
  const uint64_t below_mask = (uint64_t{1} << (4 * k)) - 1;
  const uint64_t aligned = other.digits >> (4 * k);
  const uint64_t below = other.digits & below_mask;
  uint64_t top = bcd_subtract(lead.digits, aligned);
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
  store_operand(digits, biased, negative, out);
}

Mantissa binary(const Operand& x) {
  return {decimal_internal::bcd_to_binary(x.digits), x.biased, x.negative};
}

// n / d. REQUIRES: the quotient fits in 64 bits.
uint64_t divide_narrow(uint128 n, uint64_t d, uint64_t* remainder) {
#if defined(__x86_64__)
  uint64_t quotient;
  __asm__("divq %4"
          : "=a"(quotient), "=d"(*remainder)
          : "a"(static_cast<uint64_t>(n)), "d"(static_cast<uint64_t>(n >> 64)), "rm"(d));
  return quotient;
#else
  *remainder = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
#endif
}

}  // namespace

void decimal_add(PackedDecimal& x, const PackedDecimal& y) {
  add_operands(unpack_operand(x), unpack_operand(y), x);
}

void decimal_subtract(PackedDecimal& x, const PackedDecimal& y) {
  if (&x == &y) {
    x = PackedDecimal{};
    return;
  }
  Operand minus_y = unpack_operand(y);
  minus_y.negative = !minus_y.negative;
  add_operands(unpack_operand(x), minus_y, x);
}

int decimal_compare(const PackedDecimal& x, const PackedDecimal& y) {
  // The sign of y - x rounded as decimal_subtract rounds it.
  const Operand a = unpack_operand(x);
  const Operand b = unpack_operand(y);
  if (a.digits == 0 || b.digits == 0) {
    if (a.digits == b.digits) return 0;
    if (a.digits == 0) return b.negative ? 1 : -1;
    return a.negative ? -1 : 1;
  }
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude;
  if (a.biased == b.biased) {
    magnitude = a.digits < b.digits ? -1 : (a.digits > b.digits ? 1 : 0);
  } else {
    // With exponents one apart, 0.1 x 10^e and anything above
    // 0.99999999999990 x 10^(e-1) differ by less than one unit of the
    // larger's last place, so the difference rounds to zero.
    const Operand& lead = a.biased > b.biased ? a : b;
    const Operand& other = a.biased > b.biased ? b : a;
    bool equal = lead.biased - other.biased == 1 && lead.digits == kBcdLowest &&
                 other.digits > kBcdNearlyHighest;
    magnitude = equal ? 0 : (a.biased > b.biased ? 1 : -1);
  }
  return a.negative ? -magnitude : magnitude;
}

void decimal_multiply(PackedDecimal& x, const PackedDecimal& y) {
  const Operand ox = unpack_operand(x);
  const Operand oy = unpack_operand(y);
  if (ox.digits == 0 || oy.digits == 0) {
    x = PackedDecimal{};
    return;
  }
  const Mantissa a = binary(ox), b = binary(oy);
  // The product has 27 or 28 digits (both mantissas are at least 10^13);
  // dividing by 10^13 leaves 14 or 15 of them.
  const uint128 product = uint128{a.m} * b.m;
  uint64_t remainder;
  uint64_t q = divide_narrow(product, kMantissaLow, &remainder);
  Mantissa r{q, a.biased + b.biased - PackedDecimal::kExponentBias,
             a.negative != b.negative};
  uint64_t rounding;
  if (q >= kMantissaLimit) {
    r.m = q / 10;
    rounding = q % 10;
  } else {  // one leading zero digit
    rounding = remainder / (kMantissaLow / 10);
    --r.biased;
  }
  round_half_away(r, rounding);
  store(r, x);
}

void decimal_divide(PackedDecimal& x, const PackedDecimal& y) {
  const Operand ox = unpack_operand(x);
  const Operand oy = unpack_operand(y);
  if (ox.digits == 0 || oy.digits == 0) {
    x = PackedDecimal{};
    return;
  }
  const Mantissa a = binary(ox), b = binary(oy);
  // Fifteen quotient digits: fourteen and the rounding digit. A quotient
  // that starts with a zero digit is taken one position further.
  int biased = a.biased - b.biased + PackedDecimal::kExponentBias;
  uint128 numerator = a.m;
  if (a.m >= b.m) {
    numerator *= kPow10[14];
    ++biased;
  } else {
    numerator *= kPow10[15];
  }
  uint64_t remainder;
  const uint64_t q = divide_narrow(numerator, b.m, &remainder);
  Mantissa r{q / 10, biased, a.negative != b.negative};
  round_half_away(r, q % 10);
  store(r, x);
}

}  // namespace zq
