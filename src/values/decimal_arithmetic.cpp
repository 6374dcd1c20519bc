// Addition, subtraction, comparison, multiplication and division of
// PackedDecimal values.
//
// The results are those of the digit-serial BCD method: 30-digit aligned
// subtraction, a 28-digit base-100 product, a quotient digit by digit with
// one rounding digit, then "normalize and round" (below). They are
// computed here on binary mantissas, which gives the same bytes faster;
// decimal_reference_test.cpp checks that against exact arithmetic.
//
// Normalize and round: when the fourteen result digits are all zero the
// result is zero whatever the digits behind them hold; otherwise the
// digits are shifted left until d0 is not zero, and one unit is added to
// d13 when the next digit is 5 or more.
//
// Operands are brought to normal form first, so an unnormalized value
// (from decimal_from_digits or a foreign file) computes like the same
// value normalized, and a zero with a stray exponent byte acts as zero.

#include "values/decimal_mantissa.h"
#include "values/packed_decimal.h"

namespace zq {

using decimal_internal::kMantissaLimit;
using decimal_internal::kMantissaLow;
using decimal_internal::kPow10;
using decimal_internal::Mantissa;
using decimal_internal::round_half_away;
using decimal_internal::store;
using decimal_internal::unpack_normalized;

namespace {

using decimal_internal::uint128;

// The largest exponent difference at which the smaller operand still
// reaches the working digits of the larger one.
constexpr int kMaxAlignShift = 15;

// Shifts a non-zero mantissa below 10^13 up to normal form.
void normalize_up(Mantissa& r) {
  int shift = PackedDecimal::kDigits - decimal_internal::decimal_width(r.m);
  r.m *= kPow10[shift];
  r.biased -= shift;
}

// x + y for operands in normal form.
Mantissa add_normal(const Mantissa& x, const Mantissa& y) {
  // The operand with the larger exponent leads; on a tie x leads.
  const bool x_leads = x.biased >= y.biased;
  const Mantissa& lead = x_leads ? x : y;
  const Mantissa& other = x_leads ? y : x;
  if (other.m == 0) return lead;
  if (lead.m == 0) return other;
  const int k = lead.biased - other.biased;
  if (k > kMaxAlignShift) return lead;

  if (lead.negative == other.negative) {
    // Digits of the smaller operand shifted past d13 are dropped.
    uint64_t aligned = k >= PackedDecimal::kDigits ? 0 : decimal_internal::div_pow10(other.m, k);
    Mantissa r{lead.m + aligned, lead.biased, lead.negative};
    if (r.m >= kMantissaLimit) {
      uint64_t guard = r.m % 10;
      r.m /= 10;
      ++r.biased;
      round_half_away(r, guard);
    }
    return r;
  }

  if (k == 0) {  // exact: no digit is shifted out
    if (lead.m == other.m) return Mantissa{};
    Mantissa r = lead;
    if (lead.m > other.m) {
      r.m = lead.m - other.m;
    } else {
      r.m = other.m - lead.m;
      r.negative = !r.negative;
    }
    normalize_up(r);
    return r;
  }

  // Over 30 digits: other.m = aligned * 10^k + below, and the exact
  // difference is top * 10^k + rest with 0 <= rest < 10^k. The lead is the
  // larger magnitude (its mantissa is at least 10^13 > aligned).
  uint64_t aligned = 0;
  uint64_t below = other.m;
  if (k < PackedDecimal::kDigits) {
    aligned = decimal_internal::div_pow10(other.m, k);
    below = other.m - aligned * kPow10[k];
  }
  const uint64_t top = lead.m - aligned - (below != 0 ? 1 : 0);
  if (top == 0) return Mantissa{};  // the zero test precedes normalization
  const uint64_t rest = below != 0 ? kPow10[k] - below : 0;
  Mantissa r{top, lead.biased, lead.negative};
  normalize_up(r);
  const int shift = lead.biased - r.biased;
  uint64_t rounding = 0;
  if (shift >= k) {
    r.m += rest * kPow10[shift - k];
  } else {
    uint64_t next = decimal_internal::div_pow10(rest, k - shift - 1);  // shifted-in digits + 1
    r.m += next / 10;
    rounding = next % 10;
  }
  round_half_away(r, rounding);
  return r;
}

// n / d. REQUIRES: the quotient fits in 64 bits.
uint64_t divide_narrow(uint128 n, uint64_t d) {
#if defined(__x86_64__)
  uint64_t quotient, remainder;
  __asm__("divq %4"
          : "=a"(quotient), "=d"(remainder)
          : "a"(static_cast<uint64_t>(n)), "d"(static_cast<uint64_t>(n >> 64)),
            "rm"(d));
  return quotient;
#else
  return static_cast<uint64_t>(n / d);
#endif
}

}  // namespace

void decimal_add(PackedDecimal& x, const PackedDecimal& y) {
  store(add_normal(unpack_normalized(x), unpack_normalized(y)), x);
}

void decimal_subtract(PackedDecimal& x, const PackedDecimal& y) {
  if (&x == &y) {
    x = PackedDecimal{};
    return;
  }
  Mantissa minus_y = unpack_normalized(y);
  minus_y.negative = !minus_y.negative;
  store(add_normal(unpack_normalized(x), minus_y), x);
}

int decimal_compare(const PackedDecimal& x, const PackedDecimal& y) {
  // The sign of y - x rounded as decimal_subtract rounds it. For normal
  // forms with valid digits BCD orders like the numbers, so the words are
  // compared as they stand; anything else is normalized first.
  const uint64_t wx = decimal_internal::load_word(x);
  const uint64_t wy = decimal_internal::load_word(y);
  Mantissa a, b;
  const bool normal = (wx & 0x00F0000000000000ULL) != 0 && (wy & 0x00F0000000000000ULL) != 0 &&
                      (wx & 0x7F00000000000000ULL) != 0 && (wy & 0x7F00000000000000ULL) != 0 &&
                      decimal_internal::is_valid_bcd(wx) && decimal_internal::is_valid_bcd(wy);
  if (normal) {
    // Word values stand in for the mantissas: BCD keeps their order, and
    // 0x10000000000000 / 0x99999999999990 are 10^13 and 10^14 - 10.
    a = {wx & decimal_internal::kDigitMask, static_cast<int>((wx >> 56) & 0x7F), (wx >> 63) != 0};
    b = {wy & decimal_internal::kDigitMask, static_cast<int>((wy >> 56) & 0x7F), (wy >> 63) != 0};
  } else {
    a = unpack_normalized(x);
    b = unpack_normalized(y);
    if (a.m == 0 || b.m == 0) {
      if (a.m == b.m) return 0;
      if (a.m == 0) return b.negative ? 1 : -1;
      return a.negative ? -1 : 1;
    }
  }
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  const uint64_t lowest = normal ? 0x10000000000000ULL : kMantissaLow;
  const uint64_t nearly_highest = normal ? 0x99999999999990ULL : kMantissaLimit - 10;
  int magnitude;
  if (a.biased == b.biased) {
    magnitude = a.m < b.m ? -1 : (a.m > b.m ? 1 : 0);
  } else {
    // With exponents one apart, 0.1 x 10^e and anything above
    // 0.99999999999990 x 10^(e-1) differ by less than one unit of the
    // larger's last place, so the difference rounds to zero.
    const Mantissa& lead = a.biased > b.biased ? a : b;
    const Mantissa& other = a.biased > b.biased ? b : a;
    bool equal = lead.biased - other.biased == 1 && lead.m == lowest &&
                 other.m > nearly_highest;
    magnitude = equal ? 0 : (a.biased > b.biased ? 1 : -1);
  }
  return a.negative ? -magnitude : magnitude;
}

void decimal_multiply(PackedDecimal& x, const PackedDecimal& y) {
  const Mantissa a = unpack_normalized(x);
  const Mantissa b = unpack_normalized(y);
  if (a.m == 0 || b.m == 0) {
    x = PackedDecimal{};
    return;
  }
  // The 28-digit product as high * 10^14 + low, from 7-digit halves.
  constexpr uint64_t kHalf = 10000000;  // 10^7
  const uint64_t xh = a.m / kHalf, xl = a.m % kHalf;
  const uint64_t yh = b.m / kHalf, yl = b.m % kHalf;
  const uint64_t middle = xh * yl + xl * yh;
  uint64_t low = xl * yl + (middle % kHalf) * kHalf;
  uint64_t high = xh * yh + middle / kHalf;
  if (low >= kMantissaLimit) {
    low -= kMantissaLimit;
    ++high;
  }
  Mantissa r{high, a.biased + b.biased - PackedDecimal::kExponentBias,
             a.negative != b.negative};
  uint64_t rounding;
  if (high >= kMantissaLow) {
    rounding = low / kMantissaLow;
  } else {  // one leading zero: both mantissas are at least 10^13
    r.m = high * 10 + low / kMantissaLow;
    rounding = low / (kMantissaLow / 10) % 10;
    --r.biased;
  }
  round_half_away(r, rounding);
  store(r, x);
}

void decimal_divide(PackedDecimal& x, const PackedDecimal& y) {
  const Mantissa a = unpack_normalized(x);
  const Mantissa b = unpack_normalized(y);
  if (a.m == 0 || b.m == 0) {
    x = PackedDecimal{};
    return;
  }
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
  const uint64_t q = divide_narrow(numerator, b.m);
  Mantissa r{q / 10, biased, a.negative != b.negative};
  round_half_away(r, q % 10);
  store(r, x);
}

}  // namespace zq
