// Field access and conversions of PackedDecimal (format in
// packed_decimal.h).

#include "values/packed_decimal.h"

#include <algorithm>

#include "values/decimal_mantissa.h"

namespace zq {

using decimal_internal::kMantissaLimit;
using decimal_internal::kPow10;
using decimal_internal::Mantissa;
using decimal_internal::store;

namespace {

constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kExponentBits = 0x7F;

// Keeps exponent arithmetic on caller-supplied counts far from int
// overflow; anything this far out of range saturates or vanishes anyway.
int clamp_shift(long long n) {
  return static_cast<int>(std::clamp<long long>(n, -1000, 1000));
}

}  // namespace

bool decimal_is_zero(const PackedDecimal& x) {
  for (int i = 1; i < PackedDecimal::kSize; ++i) {
    if (x.bytes[i] != 0) return false;
  }
  return true;
}

int decimal_exponent(const PackedDecimal& x) {
  int biased = x.bytes[0] & kExponentBits;
  return biased == 0 ? 0 : biased - PackedDecimal::kExponentBias;
}

bool decimal_sign(const PackedDecimal& x) { return (x.bytes[0] & kSignBit) != 0; }

void decimal_set_sign(PackedDecimal& x, bool negative) {
  x.bytes[0] = static_cast<uint8_t>(negative ? x.bytes[0] | kSignBit
                                             : x.bytes[0] & kExponentBits);
}

int decimal_digit(const PackedDecimal& x, int i) {
  uint8_t pair = x.bytes[1 + i / 2];
  return i % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

void decimal_set_digit(PackedDecimal& x, int i, int d) {
  if (i < 0 || i >= PackedDecimal::kDigits) return;
  uint8_t& pair = x.bytes[1 + i / 2];
  uint8_t nibble = static_cast<uint8_t>(d & 0x0F);
  pair = static_cast<uint8_t>(i % 2 == 0 ? (pair & 0x0F) | nibble << 4
                                         : (pair & 0xF0) | nibble);
}

void decimal_scale(PackedDecimal& x, int n) {
  if (decimal_is_zero(x)) return;
  int biased = x.bytes[0] & kExponentBits;
  if (biased == 0) biased = PackedDecimal::kExponentBias;
  biased += clamp_shift(n);
  if (biased >= decimal_internal::kMinBiased &&
      biased <= decimal_internal::kMaxBiased) {
    x.bytes[0] = static_cast<uint8_t>((x.bytes[0] & kSignBit) | biased);
    return;
  }
  // Out of range: saturate or vanish. The normal form's exponent differs
  // from the stored byte by the normalizing shift; apply it to the new one.
  Mantissa r = decimal_internal::unpack_normalized(x);
  r.biased = biased + (r.biased - (x.bytes[0] & kExponentBits));
  store(r, x);
}

void decimal_negate(PackedDecimal& x) {
  if ((x.bytes[0] & kExponentBits) == 0 && decimal_digit(x, 0) == 0) return;
  x.bytes[0] ^= kSignBit;
}

int decimal_significant_digits(const PackedDecimal& x) {
  for (int i = PackedDecimal::kDigits - 1; i >= 0; --i) {
    if (decimal_digit(x, i) != 0) return i + 1;
  }
  return 0;
}

PackedDecimal decimal_from_int32(int32_t d, int n) {
  PackedDecimal x;
  if (d == 0) return x;
  uint64_t magnitude = d < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(d))
                             : static_cast<uint64_t>(d);
  // The at most ten digits go to BCD as they are and are then moved up
  // to d0: the width and the conversion do not wait for each other.
  const int width = decimal_internal::decimal_width(magnitude);
  const uint64_t digits = decimal_internal::binary_to_bcd(magnitude)
                          << (4 * (PackedDecimal::kDigits - width));
  decimal_internal::store_operand(
      digits, PackedDecimal::kExponentBias + width - clamp_shift(n), d < 0, x);
  return x;
}

PackedDecimal decimal_from_digits(int32_t d, int n) {
  PackedDecimal x;
  uint32_t magnitude = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  bool any = false;
  // Positions n-1 down to 0; positions from 14 on consume digits unseen.
  for (int position = n - 1; position >= 0 && magnitude != 0; --position) {
    int digit = static_cast<int>(magnitude % 10);
    magnitude /= 10;
    if (position < PackedDecimal::kDigits && digit != 0) {
      decimal_set_digit(x, position, digit);
      any = true;
    }
  }
  if (!any) return x;
  int biased = PackedDecimal::kExponentBias + clamp_shift(n);
  if (biased <= decimal_internal::kMaxBiased) {
    x.bytes[0] = static_cast<uint8_t>(biased);
  } else {  // beyond the exponent range: saturate like any other result
    Mantissa r = decimal_internal::unpack_normalized(x);
    r.biased += biased;
    store(r, x);
  }
  return x;
}

int32_t decimal_to_int32(const PackedDecimal& x) {
  constexpr uint64_t kMax = 2147483647;
  int e = decimal_exponent(x);
  if (e <= 0) return 0;
  uint64_t r = 0;
  for (int i = 0; i < e; ++i) {
    r = r * 10 + (i < PackedDecimal::kDigits ? decimal_digit(x, i) : 0);
    if (r > kMax) {
      r = kMax;
      break;
    }
  }
  int32_t v = static_cast<int32_t>(r);
  return decimal_sign(x) ? -v : v;
}

void decimal_round_scaled(PackedDecimal& x, int n) {
  decimal_scale(x, n);
  if (decimal_exponent(x) < PackedDecimal::kDigits) {
    decimal_add(x, decimal_sign(x) ? kDecimalMinusBias : kDecimalHalf);
  }
}

int32_t decimal_to_scaled_int32(PackedDecimal x, int n) {
  decimal_round_scaled(x, n);
  return decimal_to_int32(x);
}

PackedDecimal decimal_parse(std::string_view text, uint8_t decimal_point) {
  uint64_t digits = 0;        // the first fourteen significant digits
  long long significant = 0;  // significant digits seen, stored or not
  long long fraction = 0;     // digits seen after the decimal point
  bool negative = false;
  bool after_point = false;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c == '-') {
      negative = true;
    } else if (c == decimal_point) {
      after_point = true;
    } else if (c >= '0' && c <= '9') {
      if (significant > 0 || c != '0') {
        if (significant < PackedDecimal::kDigits) digits = digits * 10 + (c - '0');
        ++significant;
      }
      if (after_point) ++fraction;
    }
  }
  PackedDecimal x;
  if (digits == 0) return x;
  int stored =
      static_cast<int>(std::min<long long>(significant, PackedDecimal::kDigits));
  Mantissa r{digits * kPow10[PackedDecimal::kDigits - stored],
             PackedDecimal::kExponentBias + clamp_shift(significant - fraction),
             negative};
  store(r, x);
  return x;
}

}  // namespace zq
