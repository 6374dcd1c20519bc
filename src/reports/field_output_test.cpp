/*
 * Tables of texts and letters check apply_output_letter and split_output_letter, and small sets of
 * integers check TotalAccumulator. The two subjects share no state. A failed letter case prints
 * its text and letter, so its row can be found.
 */
#include "reports/field_output.h"

#include <gtest/gtest.h>

#include "reports/report_totals.h"
#include "values/packed_decimal.h"

namespace zq {
namespace {

TEST(FieldOutputTest, LettersChangeTheFormattedText) {
  struct Case {
    const char* text;
    char letter;
    const char* expected;
  };
  // The five blanks of the C row split as two in front and three behind, so the odd one goes
  // behind. Digit 3 trims both sides before it adds its three blanks.
  const Case cases[] = {
      {"ab   ", 'R', "   ab"},
      {"     ", 'R', "     "},
      {" ab    ", 'C', "  ab   "},
      {"  ab ", 'L', "ab   "},
      {" ab  ", 'T', " ab"},
      {"  ab ", 'S', "ab "},
      {"  a b  ", 'B', "a b"},
      {"  ab ", '3', "ab   "},
      {"     ", '3', ""},
      {" a b c ", 'D', "abc"},
      {"  12.00", 'E', "  12"},
      {"  12.50", 'E', "  12.50"},
      {"   100", 'E', "   100"},
      {"  0.00", 'E', ""},
      {" 1,000.00-", 'E', " 1,000-"},
      {"  12.00", 'P', "  12"},
      {" ab ", 'Q', " ab "},
      {" ab ", 0, " ab "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply_output_letter(c.text, c.letter, '.'), c.expected)
        << "\"" << c.text << "\" :" << c.letter;
  }
  // E looks for the national decimal point.
  EXPECT_EQ(apply_output_letter("12,00", 'E', ','), "12");
  EXPECT_EQ(apply_output_letter("12.00", 'E', ','), "12.00");
}

TEST(FieldOutputTest, TheLetterIsTakenOffThePicture) {
  struct Case {
    const char* text;
    const char* picture;
    char letter;
  };
  // X is no output letter and a doubled colon is not split, so both texts stay whole; a small e
  // comes back as E.
  const Case cases[] = {
      {"A10:R", "A10", 'R'}, {"G-ZZ9.99:e", "G-ZZ9.99", 'E'}, {"A5:7", "A5", '7'},
      {"A10", "A10", 0},     {"A10:X", "A10:X", 0},           {"A10::R", "A10::R", 0},
      {":Q", "", 'Q'},
  };
  for (const Case& c : cases) {
    const SplitPicture s = split_output_letter(c.text);
    EXPECT_EQ(s.picture, c.picture) << c.text;
    EXPECT_EQ(s.letter, c.letter) << c.text;
  }
}

TEST(ReportTotalsTest, KindsOverASet) {
  auto over = [](std::initializer_list<int> values, int kind) {
    TotalAccumulator t;
    for (int v : values) t.add(decimal_from_int32(v, 0), kind);
    return t.value(kind);
  };
  EXPECT_EQ(decimal_to_int32(over({4, -2, 10, 8}, 1)), 20);
  EXPECT_EQ(decimal_to_int32(over({4, -2, 10, 8}, 2)), 5);
  EXPECT_EQ(decimal_to_int32(over({4, -2, 10, 8}, 3)), -2);
  EXPECT_EQ(decimal_to_int32(over({4, -2, 10, 8}, 4)), 10);
  // Squares 16 + 4 + 100 + 64 = 184; (184 - 400 / 4) / 3 = 28.
  PackedDecimal sd = over({4, -2, 10, 8}, 5);
  // The root of 28 is not exact, so its square only comes near 28. Rounding to six decimals
  // absorbs the error, and 28 at that scale reads as 28000000.
  decimal_multiply(sd, sd);
  decimal_round_scaled(sd, 6);
  EXPECT_EQ(decimal_to_int32(sd), 28000000);

  // Fewer than two records have no deviation; no records no average.
  EXPECT_EQ(decimal_to_int32(over({7}, 5)), 0);
  EXPECT_EQ(decimal_to_int32(TotalAccumulator().value(2)), 0);
  // Min and max of negatives only.
  EXPECT_EQ(decimal_to_int32(over({-5, -1, -9}, 3)), -9);
  // A maximum that started from 0 instead of the first value would give 0 here.
  EXPECT_EQ(decimal_to_int32(over({-5, -1, -9}, 4)), -1);
}

}  // namespace
}  // namespace zq
