/*
 * Checks PackedDecimal by running table rows through parsing, field access, arithmetic and
 * conversions, and comparing against literal bytes or parsed text. Operands come from dec,
 * hex_decimal or the integer conversions. Arithmetic overwrites its first operand, so a fresh x is
 * set before each operation. EXPECT_EQ on two PackedDecimal values compares bytes, so it checks
 * the normalized form as well as the number. Comparisons through to_hex check the same bytes but
 * print them readably on failure.
 */
#include "values/packed_decimal.h"

#include <gtest/gtest.h>

#include "values/decimal_test_util.h"

namespace zq {
namespace {

using testing::dec;
using testing::hex_decimal;
using testing::to_hex;

// The exponent is the count of significant digits minus the count of digits after the point. For
// -12.5 that is 3 - 1 = 2, so byte 0 is 0x42 plus the sign bit, 0xC2. Leading zeros are not
// significant but still count as fraction digits: 0.05 gives 1 - 2 = -1, byte 0x3F. The two long
// fractions sit on either side of the lower limit: 64 places give exponent byte 1, and 65 places
// would give 0 and so vanish.
TEST(PackedDecimalTest, ParseGivesTheDocumentedBytes) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"0", "00 00 00 00 00 00 00 00"},
      {"1", "41 10 00 00 00 00 00 00"},
      {"1.5", "41 15 00 00 00 00 00 00"},
      {"0.5", "40 50 00 00 00 00 00 00"},
      {"0.05", "3F 50 00 00 00 00 00 00"},
      {"-12.5", "C2 12 50 00 00 00 00 00"},
      {"1234", "44 12 34 00 00 00 00 00"},
      {"-0.49999999999999", "C0 49 99 99 99 99 99 99"},
      {"1,234.50-", "C4 12 34 50 00 00 00 00"},
      {"-0.05", "BF 50 00 00 00 00 00 00"},
      {"no digits", "00 00 00 00 00 00 00 00"},
      {"-0.00", "00 00 00 00 00 00 00 00"},
      {"+$ 00042", "42 42 00 00 00 00 00 00"},
      // Digits past the fourteenth significant one scale or are cut off.
      {"123456789012345678", "52 12 34 56 78 90 12 34"},
      {"1.23456789012345678", "41 12 34 56 78 90 12 34"},
      {"0.000123456789012349", "3D 12 34 56 78 90 12 34"},
      // Out of range: saturated or zero.
      {"1e", "41 10 00 00 00 00 00 00"},
      {"10000000000000000000000000000000000000000000000000000000000000000",
       "7F 99 99 99 99 99 99 99"},
      {"0.0000000000000000000000000000000000000000000000000000000000000001",
       "01 10 00 00 00 00 00 00"},
      {"0.00000000000000000000000000000000000000000000000000000000000000001",
       "00 00 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_hex(dec(c.text)), c.bytes) << c.text;
  }
  // With ',' as the decimal point the '.' is just a skipped character. Five digits with one after
  // the comma give exponent 4, byte 0x44.
  EXPECT_EQ(to_hex(decimal_parse("1.234,5", ',')), "44 12 34 50 00 00 00 00");
}

TEST(PackedDecimalTest, ConstantsAreTheDocumentedValues) {
  // Byte equality means the constants must be written in the same normalized form that parsing
  // produces.
  EXPECT_EQ(kDecimalOne, dec("1"));
  EXPECT_EQ(kDecimalHalf, dec("0.5"));
  EXPECT_EQ(kDecimalMinusBias, dec("-0.49999999999999"));
}

TEST(PackedDecimalTest, FieldAccess) {
  PackedDecimal x = dec("-12.5");
  EXPECT_TRUE(decimal_sign(x));
  EXPECT_EQ(decimal_exponent(x), 2);
  EXPECT_EQ(decimal_digit(x, 0), 1);
  EXPECT_EQ(decimal_digit(x, 2), 5);
  EXPECT_EQ(decimal_significant_digits(x), 3);
  // Digit 13 is the low nibble of byte 7, so digit 12 in the high nibble must stay 0.
  decimal_set_digit(x, 13, 7);
  decimal_set_digit(x, 14, 9);  // ignored
  decimal_set_digit(x, -1, 9);  // ignored
  EXPECT_EQ(to_hex(x), "C2 12 50 00 00 00 00 07");
  EXPECT_EQ(decimal_significant_digits(x), 14);
  decimal_set_sign(x, false);
  EXPECT_EQ(x.bytes[0], 0x42);

  // An exponent byte of 0 reads as exponent 0, not as 0 - 64.
  EXPECT_EQ(decimal_exponent(PackedDecimal{}), 0);
  EXPECT_EQ(decimal_significant_digits(PackedDecimal{}), 0);
  EXPECT_TRUE(decimal_is_zero(hex_decimal("C5 00")));  // zero whatever byte 0 holds
}

// Flipping the sign bit of zero would leave 0x80 in byte 0 and break byte equality with
// PackedDecimal{}, so decimal_negate returns early for it.
TEST(PackedDecimalTest, NegateLeavesZeroPositive) {
  PackedDecimal zero;
  decimal_negate(zero);
  EXPECT_EQ(zero, PackedDecimal{});
  PackedDecimal x = dec("3");
  decimal_negate(x);
  EXPECT_EQ(x, dec("-3"));
  decimal_negate(x);
  EXPECT_EQ(x, dec("3"));
}

TEST(PackedDecimalTest, ScaleMovesTheExponent) {
  // 1.5 has exponent byte 0x41. Scaling by 3 gives 0x44 and then by -5 gives 0x3F, which is 0.15 x
  // 10^-1; the digits are not touched.
  PackedDecimal x = dec("1.5");
  decimal_scale(x, 3);
  EXPECT_EQ(x, dec("1500"));
  decimal_scale(x, -5);
  EXPECT_EQ(x, dec("0.015"));
  // Zero has to skip the exponent change, or it would end up with a stray exponent byte.
  PackedDecimal zero;
  decimal_scale(zero, 4);
  EXPECT_EQ(zero, PackedDecimal{});
  PackedDecimal stray = hex_decimal("00 50");  // exponent byte 0 taken as 64
  decimal_scale(stray, 1);
  EXPECT_EQ(stray, dec("5"));
  // -5 has biased exponent 65. Adding 70 gives 135, above the largest value 127, so the result
  // saturates and keeps its sign. Subtracting 70 from the same exponent below gives -5, under the
  // smallest value 1, so the result is zero.
  PackedDecimal big = dec("-5");
  decimal_scale(big, 70);
  EXPECT_EQ(to_hex(big), "FF 99 99 99 99 99 99 99");
  PackedDecimal tiny = dec("5");
  decimal_scale(tiny, -70);
  EXPECT_EQ(tiny, PackedDecimal{});
}

// One row of an addition, product or quotient table; the operator is chosen by the loop that reads
// the table.
struct BinaryCase {
  const char* x;
  const char* y;
  const char* result;  // as text for decimal_parse, or bytes when it has a space
};

// A space anywhere selects the byte form, so decimal text in a result column must not contain one.
// Text results also pass through the fourteen-digit cut: 1000000000000005 has sixteen digits and
// therefore stands for 1000000000000000.
PackedDecimal expected(const char* s) {
  return std::string(s).find(' ') != std::string::npos ? hex_decimal(s) : dec(s);
}

// The rows cluster around the rounding digit. 1 - 0.000000000000005 is 0.999999999999995, whose
// fifteenth digit 5 rounds back up to 1, while subtracting ...006 leaves a 4 there and gives
// 0.99999999999999. 99999999999999 + 9 is 100000000000008, which has fifteen digits, so the 8
// rounds the result up to 100000000000010.
TEST(PackedDecimalTest, AddAndSubtract) {
  const BinaryCase adds[] = {
      {"0", "0", "00 00 00 00 00 00 00 00"},
      {"1", "0.00000000000001", "1"},                  // dropped, not rounded
      {"99999999999999", "1", "4F 10 00 00 00 00 00 00"},
      {"1", "-0.000000000000005", "1"},                // rounds back up
      {"1", "-0.000000000000006", "0.99999999999999"},
      {"0.1", "-0.099999999999999", "0"},              // zero test first
      {"0.1", "-0.09999999999999", "0.00000000000001"},
      {"1", "1000000000000000", "1000000000000000"},   // 16 apart
      {"5", "1000000000000000", "1000000000000005"},   // 15 apart
      {"-2.5", "1", "-1.5"},
      {"2.5", "-7.25", "-4.75"},
      {"99999999999999", "0.5", "99999999999999"},     // shifted out: dropped
      {"99999999999999", "9", "100000000000010"},      // carry, guard 8 rounds
      {"99999999999999", "4", "100000000000000"},      // carry, guard 3
      {"-99999999999999", "-9", "-100000000000010"},
  };
  // Each row runs twice, as x + y and as x - (-y), so both sign paths must agree to the byte. When
  // y is zero, negation leaves it unchanged and the second run subtracts plain zero.
  for (const auto& c : adds) {
    PackedDecimal x = dec(c.x);
    decimal_add(x, dec(c.y));
    EXPECT_EQ(to_hex(x), to_hex(expected(c.result))) << c.x << " + " << c.y;
    // Subtracting the negated operand gives the same bytes.
    PackedDecimal z = dec(c.x);
    PackedDecimal minus_y = dec(c.y);
    decimal_negate(minus_y);
    PackedDecimal saved = minus_y;
    decimal_subtract(z, minus_y);
    EXPECT_EQ(to_hex(z), to_hex(expected(c.result))) << c.x << " - -" << c.y;
    EXPECT_EQ(minus_y, saved);  // the second operand is never changed
  }
}

// Here the destination is also the second operand, so writing x changes y in the middle of the
// operation. The result must still be the all-zero form.
TEST(PackedDecimalTest, SubtractingItselfGivesZero) {
  PackedDecimal x = dec("-123.45");
  decimal_subtract(x, x);
  EXPECT_EQ(x, PackedDecimal{});
}

// 0.1 - 0.099999999999991 is 0.000000000000009, which has only zeros in its first fourteen places,
// so the two count as equal. Against 0.09999999999999 the difference is 0.00000000000001, still
// visible in the fourteenth place, so the answer is 1.
TEST(PackedDecimalTest, Compare) {
  const struct {
    const char* x;
    const char* y;
    int result;
  } cases[] = {
      {"1", "2", -1},       {"2", "1", 1},         {"1.0", "1", 0},
      {"-1", "1", -1},      {"0", "-0.001", 1},    {"0", "0", 0},
      {"-3", "-2", -1},     {"100", "99.9", 1},
      // Equal after rounding the difference to fourteen digits.
      {"0.1", "0.099999999999991", 0}, {"0.1", "0.09999999999999", 1},
      {"-0.099999999999999", "-0.1", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decimal_compare(dec(c.x), dec(c.y)), c.result) << c.x << " vs " << c.y;
  }
  // Unnormalized and stray-exponent forms compare by value.
  EXPECT_EQ(decimal_compare(decimal_from_digits(5, 3), dec("5")), 0);
  // The operands differ as bytes, so operator== would call them unequal; only the numeric
  // comparison ignores the exponent of a zero.
  EXPECT_EQ(decimal_compare(hex_decimal("50 00"), PackedDecimal{}), 0);
}

// Products and quotients have to be cut back to fourteen digits. 2 / 3 continues with another 6
// after fourteen and ends in 7, while 1 / 3 continues with a 3 and stays as it is. 99999999999999
// squared is 9999999999999800000000000001, whose final 1 lies far beyond the kept digits.
TEST(PackedDecimalTest, MultiplyAndDivide) {
  const BinaryCase products[] = {
      {"0", "5", "0"},
      {"1.5", "-2", "-3"},
      {"-1.5", "-1.5", "2.25"},
      {"99999999999999", "99999999999999", "9999999999999800000000000000"},
      {"0.33333333333333", "3", "0.99999999999999"},
      {"1.1111111111111", "9", "9.9999999999999"},
      {"12345678.901234", "0.00000001", "0.12345678901234"},
      {"1.0000000000001", "1.0000000000005", "1.0000000000006"},  // 1.00000000000060000000000005
      {"3.1622776601684", "3.1622776601684", "10.000000000000"},
  };
  for (const auto& c : products) {
    PackedDecimal x = dec(c.x);
    decimal_multiply(x, dec(c.y));
    EXPECT_EQ(to_hex(x), to_hex(expected(c.result))) << c.x << " * " << c.y;
  }
  const BinaryCase quotients[] = {
      {"2", "3", "0.66666666666667"},
      {"-2", "3", "-0.66666666666667"},
      {"2", "-3", "-0.66666666666667"},
      {"1", "0", "00 00 00 00 00 00 00 00"},
      {"0", "5", "00 00 00 00 00 00 00 00"},
      {"1", "3", "0.33333333333333"},
      {"10", "4", "2.5"},
      {"1", "7", "0.14285714285714"},
      {"99999999999999", "0.99999999999999", "100000000000000"},
      {"1", "1.0000000000001", "0.9999999999999"},
      {"1", "0.99999999999995", "1.0000000000001"},  // 1.00000000000005000...
  };
  for (const auto& c : quotients) {
    PackedDecimal x = dec(c.x);
    decimal_divide(x, dec(c.y));
    EXPECT_EQ(to_hex(x), to_hex(expected(c.result))) << c.x << " / " << c.y;
  }
}

// 10^40 squared is 10^80, which is beyond the largest exponent and saturates, with the sign of the
// product. 10^-40 squared and 10^-40 / 10^40 are both 10^-80, which is too small and becomes
// exactly zero.
TEST(PackedDecimalTest, ResultsOutsideTheExponentRange) {
  PackedDecimal big = decimal_from_int32(1, -40);  // 10^40
  PackedDecimal x = big;
  decimal_multiply(x, big);
  EXPECT_EQ(to_hex(x), "7F 99 99 99 99 99 99 99");
  x = big;
  decimal_negate(x);
  decimal_multiply(x, big);
  EXPECT_EQ(to_hex(x), "FF 99 99 99 99 99 99 99");
  PackedDecimal small = decimal_from_int32(1, 40);  // 10^-40
  x = small;
  decimal_multiply(x, small);
  EXPECT_EQ(x, PackedDecimal{});
  x = small;
  decimal_divide(x, big);
  EXPECT_EQ(x, PackedDecimal{});
  // Adding the largest value to itself covers saturation on addition together with a destination
  // that is also the second operand.
  x = hex_decimal("7F 99 99 99 99 99 99 99");
  decimal_add(x, x);
  EXPECT_EQ(to_hex(x), "7F 99 99 99 99 99 99 99");
}

TEST(PackedDecimalTest, UnnormalizedOperandsComputeByValue) {
  // decimal_from_digits(1, 10) is 0.0000000001 x 10^10: the value 1.
  PackedDecimal one = decimal_from_digits(1, 10);
  PackedDecimal x = one;
  decimal_multiply(x, one);
  EXPECT_EQ(x, dec("1"));
  x = decimal_from_digits(5, 3);
  decimal_divide(x, dec("3"));
  EXPECT_EQ(x, dec("1.6666666666667"));
  // With exponent 10, only d10 to d13 are left for a fraction, so adding without normalizing first
  // would keep just 0.1234 of the second operand.
  x = one;
  decimal_add(x, dec("0.123456789"));
  EXPECT_EQ(x, dec("1.123456789"));
  // A zero with a stray exponent byte adds as zero.
  x = hex_decimal("50 00");
  decimal_add(x, dec("1"));
  EXPECT_EQ(x, dec("1"));
}

TEST(PackedDecimalTest, DigitsAboveNineInForeignBytesMultiplyAtFaceValue) {
  // 42 1A is 0.1(10) x 10^2 = 20; 41 9F is 0.9(15) x 10 = 10.5; 41 A0 is
  // 10. A digit above 9 in any place of either operand counts so.
  struct Case {
    const char *x, *y, *product;
  };
  // The last row needs a carry through every place: thirteen nines followed by a digit worth 10
  // make exactly 10, so the product with 1 is 42 10.
  const Case kCases[] = {
      {"42 1A", "41 20", "42 40"},
      {"41 20", "42 1A", "42 40"},
      {"41 9F", "41 20", "42 21"},
      {"41 10 00 00 00 00 00 0F", "41 20", "41 20 00 00 00 00 00 30"},
      {"41 A0", "41 20", "42 20"},
      {"41 F0", "41 F0", "43 22 50"},
      {"41 30", "41 F5", "42 46 50"},
      {"41 99 99 99 99 99 99 9A", "41 10", "42 10"},
  };
  for (const Case& c : kCases) {
    PackedDecimal x = hex_decimal(c.x);
    decimal_multiply(x, hex_decimal(c.y));
    EXPECT_EQ(to_hex(x), to_hex(hex_decimal(c.product))) << c.x << " * " << c.y;
  }
}

// The exponent byte is 64 plus the digit count minus n: -1234 with n = 2 gives 64 + 4 - 2 = 0x42,
// plus the sign bit. INT32_MIN is included because its magnitude does not fit in int32_t.
TEST(PackedDecimalTest, ConversionsFromIntegers) {
  EXPECT_EQ(to_hex(decimal_from_int32(-1234, 2)), "C2 12 34 00 00 00 00 00");
  EXPECT_EQ(decimal_from_int32(0, 2), PackedDecimal{});
  EXPECT_EQ(decimal_from_int32(5, 2), dec("0.05"));
  EXPECT_EQ(decimal_from_int32(INT32_MIN, 0), dec("-2147483648"));
  EXPECT_EQ(decimal_from_int32(2147483647, 3), dec("2147483.647"));

  // The digits fill positions 4, 3 and 2 from the right, leaving d0 and d1 zero, so the value
  // stays unnormalized. When the n low digits are all zero, or n is 0, the result is plain zero
  // with no exponent.
  EXPECT_EQ(to_hex(decimal_from_digits(321, 5)), "45 00 32 10 00 00 00 00");
  EXPECT_EQ(to_hex(decimal_from_digits(-987654, 3)), "43 65 40 00 00 00 00 00");
  EXPECT_EQ(decimal_from_digits(1000, 3), PackedDecimal{});
  EXPECT_EQ(decimal_from_digits(7, 0), PackedDecimal{});
}

// The magnitude is limited to 2147483647 before the sign is applied, so even -2147483648 becomes
// -2147483647. The last row has exponent 20, which makes the conversion go past the fourteen
// stored digits and fill up with zeros until the limit is hit.
TEST(PackedDecimalTest, ConversionToInt32) {
  const struct {
    const char* x;
    int32_t result;
  } cases[] = {
      {"3000000000", 2147483647}, {"-3000000000", -2147483647},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647},
      {"-2.9", -2},               {"0.4", 0},
      {"123456.789", 123456},     {"0", 0},
      {"99999999999999000000", 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decimal_to_int32(dec(c.x)), c.result) << c.x;
  }
}

// For -2.5 the bias gives -2.99999999999999, which truncates to -2; for -2.51 the sum passes -3
// and truncates to -3. In the last row the scaled value is -1234567.5, so the tie again goes
// toward zero.
TEST(PackedDecimalTest, StoringIntoAFieldWithDecimalsRoundsHalfUp) {
  const struct {
    const char* x;
    int n;
    int32_t stored;
  } cases[] = {
      {"2.345", 2, 235},  {"-2.345", 2, -234}, {"-2.355", 2, -235},
      {"2.5", 0, 3},      {"-2.5", 0, -2},     {"-2.51", 0, -3},
      {"0.001", 2, 0},    {"-0.005", 2, 0},    {"-0.0051", 2, -1},
      {"12345678901.234", 2, 2147483647},
      {"-0.000012345675", 11, -1234567},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decimal_to_scaled_int32(dec(c.x), c.n), c.stored) << c.x << " @" << c.n;
  }
}

}  // namespace
}  // namespace zq
