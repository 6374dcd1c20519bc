// ScaledDecimal against the decimal operations: where a scaled operation
// gives a result it is the packed one byte for byte, and it declines
// exactly where the packed arithmetic drops or rounds a digit.

#include "values/decimal_scaled.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "values/decimal_test_util.h"

namespace zq {
namespace {

using testing::dec;
using testing::hex_decimal;
using testing::to_hex;

enum class Op { kAdd, kSubtract, kMultiply, kCompare };

// The operation both ways; false when the scaled one declined. With a
// result, the packed result is in `packed` and the scaled one's packed
// form in `scaled` (a comparison gives the order as the number).
bool both_ways(Op op, ScaledDecimal x, const ScaledDecimal& y, PackedDecimal& packed,
               PackedDecimal& scaled) {
  packed = decimal_from_scaled(x);
  const PackedDecimal py = decimal_from_scaled(y);
  bool ok = false;
  switch (op) {
    case Op::kAdd:
      decimal_add(packed, py);
      ok = scaled_add(x, y);
      break;
    case Op::kSubtract:
      decimal_subtract(packed, py);
      ok = scaled_subtract(x, y);
      break;
    case Op::kMultiply:
      decimal_multiply(packed, py);
      ok = scaled_multiply(x, y);
      break;
    case Op::kCompare: {
      packed = decimal_from_int32(decimal_compare(packed, py), 0);
      int order = 2;
      ok = scaled_compare(x, y, order);
      x = {order, 0};
      break;
    }
  }
  scaled = decimal_from_scaled(x);
  return ok;
}

// Units of 0 to 14 digits, either sign, and decimals mostly near those of
// records, sometimes anywhere up to the limit.
ScaledDecimal random_scaled(std::mt19937_64& rng) {
  const int digits = static_cast<int>(rng() % 15);
  int64_t units = 0;
  for (int i = 0; i < digits; ++i)
    units = units * 10 + static_cast<int64_t>(rng() % 10);
  if (rng() % 2) units = -units;
  const int decimals = rng() % 4 == 0
                           ? static_cast<int>(rng() % (ScaledDecimal::kMaxDecimals + 1))
                           : static_cast<int>(rng() % 8);
  return {units, decimals};
}

TEST(DecimalScaled, ResultsAreThoseOfTheDecimalOperationsOrDeclined) {
  std::mt19937_64 rng(20);
  int results[4] = {}, declined[4] = {};
  for (int i = 0; i < 100000; ++i) {
    const ScaledDecimal x = random_scaled(rng), y = random_scaled(rng);
    for (Op op : {Op::kAdd, Op::kSubtract, Op::kMultiply, Op::kCompare}) {
      PackedDecimal packed, scaled;
      if (!both_ways(op, x, y, packed, scaled)) {
        ++declined[static_cast<int>(op)];
        continue;
      }
      ++results[static_cast<int>(op)];
      ASSERT_EQ(to_hex(scaled), to_hex(packed))
          << "op " << static_cast<int>(op) << ": " << x.units << "e-" << x.decimals
          << ", " << y.units << "e-" << y.decimals;
    }
  }
  // Both ways are taken for every operation.
  for (int op = 0; op < 4; ++op) {
    EXPECT_GT(results[op], 5000) << op;
    EXPECT_GT(declined[op], 500) << op;
  }
}

TEST(DecimalScaled, DeclinesWhereTheDecimalOperationsDropOrRoundADigit) {
  struct Case {
    Op op;
    ScaledDecimal x, y;
    const char* packed;  // what the decimal operation gives
  };
  const Case kCases[] = {
      // 0.1 - 0.099999999999999: the difference lies past the fourteen
      // digits of 0.1 and the packed result is zero; the two compare equal.
      {Op::kSubtract, {1, 1}, {99999999999999, 15}, "00 00 00 00 00 00 00 00"},
      {Op::kCompare, {1, 1}, {99999999999999, 15}, "00 00 00 00 00 00 00 00"},
      // 1 + 10^-14 stays 1: the smaller operand's digit is dropped.
      {Op::kAdd, {1, 0}, {1, 14}, "41 10 00 00 00 00 00 00"},
      // 99999999999999 + 1 needs a fifteenth digit.
      {Op::kAdd, {99999999999999, 0}, {1, 0}, "4F 10 00 00 00 00 00 00"},
      // 1 - 0.000000000000005 rounds back to 1.
      {Op::kSubtract, {1, 0}, {5, 15}, "41 10 00 00 00 00 00 00"},
      // A product of fifteen digits is rounded: 12345678 x 12345678.
      {Op::kMultiply, {12345678, 0}, {12345678, 0}, "4F 15 24 15 76 52 79 68"},
      // 2.1 x 10^-63 has 64 decimals: more than a scaled number carries.
      {Op::kMultiply, {3, 40}, {7, 24}, "02 21 00 00 00 00 00 00"},
  };
  for (const Case& c : kCases) {
    PackedDecimal packed, scaled;
    EXPECT_FALSE(both_ways(c.op, c.x, c.y, packed, scaled)) << c.packed;
    EXPECT_EQ(to_hex(packed), c.packed);
  }
}

TEST(DecimalScaled, ReadsExactlyThePackedFormsItGivesBack) {
  struct Case {
    const char* bytes;
    bool read;
    ScaledDecimal value;
  };
  const Case kCases[] = {
      {"00 00 00 00 00 00 00 00", true, {0, 0}},
      {"41 15 00 00 00 00 00 00", true, {15, 1}},    // 1.5, trailing zeros dropped
      {"C2 12 50 00 00 00 00 00", true, {-125, 1}},  // -12.5
      {"44 12 34 00 00 00 00 00", true, {1234, 0}},  // 1234
      {"4E 99 99 99 99 99 99 99", true, {99999999999999, 0}},
      {"4E 10 00 00 00 00 00 00",
       true,
       {10000000000000, 0}},                      // 10^13, zeros made units
      {"4F 10 00 00 00 00 00 00", false, {}},     // 10^14: too many units
      {"3F 50 00 00 00 00 00 00", true, {5, 2}},  // 0.05
      {"01 10 00 00 00 00 00 00", false, {}},     // 10^-64: too many decimals
      {"80 00 00 00 00 00 00 00", false, {}},     // a negative zero
      {"41 00 00 00 00 00 00 00", false, {}},     // a zero with an exponent
      {"42 01 00 00 00 00 00 00", false, {}},     // unnormalized 1
      {"41 1A 00 00 00 00 00 00", false, {}},     // a digit above 9
  };
  for (const Case& c : kCases) {
    const PackedDecimal x = hex_decimal(c.bytes);
    ScaledDecimal s{7, 7};
    ASSERT_EQ(scaled_from_decimal(x, s), c.read) << c.bytes;
    if (!c.read) continue;
    EXPECT_EQ(s, c.value) << c.bytes;
    EXPECT_EQ(to_hex(decimal_from_scaled(s)), c.bytes);
  }
  // A record's integer with its implied decimals packs as the decimal
  // conversion does, across the range of 32-bit values.
  for (int32_t d : {0, 5, -5, 1234, -1234, 2147483647, -2147483647 - 1}) {
    for (int n : {0, 2, 9, ScaledDecimal::kMaxDecimals}) {
      ScaledDecimal s;
      ASSERT_TRUE(scaled_from_int32(d, n, s));
      EXPECT_EQ(to_hex(decimal_from_scaled(s)), to_hex(decimal_from_int32(d, n)))
          << d << " " << n;
    }
  }
  ScaledDecimal s;
  EXPECT_FALSE(scaled_from_int32(1, ScaledDecimal::kMaxDecimals + 1, s));
  EXPECT_FALSE(scaled_from_int32(1, -1, s));
  EXPECT_EQ(to_hex(decimal_from_scaled({0, 5})), to_hex(dec("0")));
}

}  // namespace
}  // namespace zq
