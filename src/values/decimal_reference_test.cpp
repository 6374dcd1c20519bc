// Checks the packed decimal arithmetic against a reference computed
// another way: exact integer arithmetic on the aligned operands, then the
// rounding rule applied digit by digit to the decimal text of the exact
// result. Random operands cover carries, borrows across all 30 digits,
// exponents up to 17 apart, all-nines and exact halves.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "values/decimal_test_util.h"
#include "values/packed_decimal.h"

namespace zq {
namespace {

__extension__ typedef unsigned __int128 uint128;
__extension__ typedef __int128 int128;

using testing::to_hex;

constexpr uint64_t k10e13 = 10000000000000ULL;

struct Operand {
  bool negative = false;
  uint64_t mantissa = 0;  // 14 digits, 0 for zero
  int biased = 0;         // exponent byte
};

Operand operand_of(const PackedDecimal& x) {
  Operand o;
  for (int i = 0; i < 14; ++i) o.mantissa = o.mantissa * 10 + decimal_digit(x, i);
  if (o.mantissa == 0) return o;
  o.negative = decimal_sign(x);
  o.biased = x.bytes[0] & 0x7F;
  return o;
}

std::string digits_of(uint128 v, int width) {
  std::string s(static_cast<size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i) {
    s[static_cast<size_t>(i)] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  EXPECT_EQ(v, 0u);
  return s;
}

// Normalize and round, on decimal text: `work` holds the result digits 0..13
// and at least two guard digits; the value is 0.work x 10^e.
PackedDecimal normalize_and_round(std::string work, int e, bool negative) {
  PackedDecimal x;
  if (work.substr(0, 14).find_first_not_of('0') == std::string::npos) return x;
  while (work[0] == '0') {
    work.erase(0, 1);
    work.push_back('0');
    --e;
  }
  std::string result = work.substr(0, 14);
  if (std::stoi(work.substr(14, 2)) >= 50) {
    int i = 13;
    while (i >= 0 && result[static_cast<size_t>(i)] == '9') result[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      result = "1" + result.substr(0, 13);
      ++e;
    } else {
      ++result[static_cast<size_t>(i)];
    }
  }
  int biased = e + 64;
  if (biased < 1) return x;                        // below the range: zero
  if (biased > 127) {                              // above the range: saturated
    return testing::hex_decimal(negative ? "FF 99 99 99 99 99 99 99"
                                         : "7F 99 99 99 99 99 99 99");
  }
  x.bytes[0] = static_cast<uint8_t>(biased | (negative ? 0x80 : 0));
  for (int i = 0; i < 14; ++i) decimal_set_digit(x, i, result[static_cast<size_t>(i)] - '0');
  return x;
}

PackedDecimal reference_add(const PackedDecimal& px, const PackedDecimal& py) {
  Operand x = operand_of(px), y = operand_of(py);
  const Operand& lead = x.biased >= y.biased ? x : y;
  const Operand& other = x.biased >= y.biased ? y : x;
  int e = lead.biased - 64;
  int k = lead.biased - other.biased;
  if (k > 15 || other.mantissa == 0) {
    return normalize_and_round(digits_of(lead.mantissa, 14) + "00", e, lead.negative);
  }
  if (lead.negative == other.negative) {
    // Fourteen digits each; the smaller operand's digits beyond the
    // lead's fourteenth place are dropped.
    uint128 other_aligned = other.mantissa;
    for (int i = 0; i < k; ++i) other_aligned /= 10;
    uint128 sum = uint128{lead.mantissa} + other_aligned;
    if (sum >= uint128{k10e13} * 10) {
      return normalize_and_round(digits_of(sum, 15) + "0", e + 1, lead.negative);
    }
    return normalize_and_round(digits_of(sum, 14) + "00", e, lead.negative);
  }
  // Thirty digits: the 14 and 16 more.
  int128 a = lead.mantissa, b = other.mantissa;
  for (int i = 0; i < 16; ++i) a *= 10;
  for (int i = 0; i < 16 - k; ++i) b *= 10;
  int128 diff = a - b;
  bool negative = lead.negative;
  if (diff < 0) {
    diff = -diff;
    negative = !negative;
  }
  return normalize_and_round(digits_of(static_cast<uint128>(diff), 30), e, negative);
}

PackedDecimal reference_multiply(const PackedDecimal& px, const PackedDecimal& py) {
  Operand x = operand_of(px), y = operand_of(py);
  if (x.mantissa == 0 || y.mantissa == 0) return PackedDecimal{};
  uint128 product = uint128{x.mantissa} * y.mantissa;
  return normalize_and_round(digits_of(product, 28), x.biased + y.biased - 128,
                             x.negative != y.negative);
}

PackedDecimal reference_divide(const PackedDecimal& px, const PackedDecimal& py) {
  Operand x = operand_of(px), y = operand_of(py);
  if (x.mantissa == 0 || y.mantissa == 0) return PackedDecimal{};
  // 0.X / 0.Y = (X x 10^16 / Y) x 10^-16, truncated far below the
  // rounding digit; the rounding rule then sees the exact leading digits.
  uint128 q = uint128{x.mantissa};
  for (int i = 0; i < 16; ++i) q *= 10;
  q /= y.mantissa;
  // q has 16 or 17 digits: 0.q x 10^(e + 1) with e = ex - ey.
  return normalize_and_round(digits_of(q, 17), x.biased - y.biased + 1,
                             x.negative != y.negative);
}

int reference_compare(const PackedDecimal& x, const PackedDecimal& y) {
  PackedDecimal minus_x = x;
  decimal_negate(minus_x);
  PackedDecimal t = reference_add(y, minus_x);
  if (decimal_is_zero(t)) return 0;
  return decimal_sign(t) ? 1 : -1;
}

// Random normalized operands: mantissas of every shape that makes
// carries, borrows and halves, exponents near each other.
class OperandSource {
 public:
  explicit OperandSource(uint32_t seed) : rng_(seed) {}

  PackedDecimal next(int biased) {
    uint64_t m;
    switch (rng_() % 8) {
      case 0: m = 99999999999999ULL; break;               // all nines
      case 1: m = k10e13; break;                           // 0.1
      case 2: m = significant(1 + rng_() % 14, true); break;  // ends in 5
      case 3: m = 99999999999999ULL - rng_() % 20; break;  // near all nines
      case 4: m = k10e13 + rng_() % 20; break;             // near 0.1
      case 5: m = significant(1 + rng_() % 6, false); break;
      default: m = significant(14, false); break;
    }
    PackedDecimal x;
    x.bytes[0] = static_cast<uint8_t>(biased | (rng_() % 2 ? 0x80 : 0));
    for (int i = 13; i >= 0; --i) {
      decimal_set_digit(x, i, static_cast<int>(m % 10));
      m /= 10;
    }
    return x;
  }

  // A pair with exponents 0..17 apart (mostly close), either way round.
  std::pair<PackedDecimal, PackedDecimal> pair() {
    int base = 40 + static_cast<int>(rng_() % 48);
    int apart = rng_() % 4 == 0 ? static_cast<int>(rng_() % 18) : static_cast<int>(rng_() % 3);
    PackedDecimal a = next(base), b = next(base - apart);
    if (rng_() % 10 == 0) b = PackedDecimal{};
    if (rng_() % 2) std::swap(a, b);
    return {a, b};
  }

  // A mantissa with `width` significant digits, optionally ending in 5.
  uint64_t significant(uint32_t width, bool ends_in_five) {
    uint64_t m = 1 + rng_() % 9;
    for (uint32_t i = 1; i < width; ++i) m = m * 10 + rng_() % 10;
    if (ends_in_five) m = m - m % 10 + 5;
    for (uint32_t i = width; i < 14; ++i) m *= 10;
    return m;
  }

 private:
  std::mt19937 rng_;
};

constexpr int kPairs = 200000;

TEST(DecimalReferenceTest, AddSubtractCompareMatchExactArithmetic) {
  OperandSource source(20260101);
  for (int i = 0; i < kPairs; ++i) {
    auto [x, y] = source.pair();
    PackedDecimal sum = x;
    decimal_add(sum, y);
    ASSERT_EQ(sum, reference_add(x, y)) << to_hex(x) << " + " << to_hex(y);
    PackedDecimal difference = x;
    decimal_subtract(difference, y);
    PackedDecimal minus_y = y;
    decimal_negate(minus_y);
    ASSERT_EQ(difference, reference_add(x, minus_y))
        << to_hex(x) << " - " << to_hex(y);
    ASSERT_EQ(decimal_compare(x, y), reference_compare(x, y)) << to_hex(x) << " ? " << to_hex(y);
  }
}

TEST(DecimalReferenceTest, MultiplyDivideMatchExactArithmetic) {
  OperandSource source(4711);
  for (int i = 0; i < kPairs; ++i) {
    auto [x, y] = source.pair();
    PackedDecimal product = x;
    decimal_multiply(product, y);
    ASSERT_EQ(product, reference_multiply(x, y))
        << to_hex(x) << " * " << to_hex(y);
    PackedDecimal quotient = x;
    decimal_divide(quotient, y);
    ASSERT_EQ(quotient, reference_divide(x, y))
        << to_hex(x) << " / " << to_hex(y);
  }
}

// The conversions against decimal_parse of their printed form.
TEST(DecimalReferenceTest, ConversionsMatchParsedText) {
  std::mt19937 rng(99);
  char text[64];
  for (int i = 0; i < kPairs; ++i) {
    int32_t d = static_cast<int32_t>(rng());
    if (i % 3 == 0) d %= 100000;
    int n = static_cast<int>(rng() % 12);
    // d / 10^n printed with n decimals.
    int64_t magnitude = d < 0 ? -int64_t{d} : d;
    int64_t scale = 1;
    for (int j = 0; j < n; ++j) scale *= 10;
    std::snprintf(text, sizeof text, "%s%lld.%0*lld", d < 0 ? "-" : "",
                  static_cast<long long>(magnitude / scale), n,
                  static_cast<long long>(magnitude % scale));
    if (n == 0) std::snprintf(text, sizeof text, "%d", d);
    PackedDecimal x = decimal_from_int32(d, n);
    ASSERT_EQ(x, decimal_parse(text)) << text;

    // Back to an integer with n decimals: exact, and truncation of the
    // value itself.
    ASSERT_EQ(decimal_to_scaled_int32(x, n), d == INT32_MIN ? -INT32_MAX : d) << text;
    ASSERT_EQ(decimal_to_int32(x), d == INT32_MIN && n == 0 ? -INT32_MAX
                                                            : static_cast<int32_t>(d / scale))
        << text;

    // Rounding half up to fewer decimals.
    if (n > 0) {
      int m = static_cast<int>(rng() % static_cast<uint32_t>(n));
      int64_t unit = 1;
      for (int j = 0; j < n - m; ++j) unit *= 10;
      int64_t v = d;
      int64_t floor_div = v >= 0 ? v / unit : -((-v + unit - 1) / unit);
      int64_t rem = v - floor_div * unit;
      int64_t rounded = floor_div + (2 * rem >= unit ? 1 : 0);
      ASSERT_EQ(decimal_to_scaled_int32(x, m), static_cast<int32_t>(rounded))
          << text << " to " << m << " decimals";
    }
  }
}

}  // namespace
}  // namespace zq
