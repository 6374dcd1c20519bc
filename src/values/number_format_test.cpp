/*
 * Checks picture parsing, the text numbers get through pictures, and reading such text back.
 * Tables of value, picture and expected text cover the chosen cases. Two random tests cover the
 * rest: one holds the block path against the position-by-position walk, the other holds the shown
 * digits against decimal_round_scaled. Both use fixed seeds, so a failing case comes back on the
 * next run.
 */
#include "values/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/control.h"
#include "values/decimal_test_util.h"

namespace zq {
namespace {

using testing::dec;

// Parses for report use, which accepts pictures that a field refuses, such as "FN16".
std::string show(const char* value, std::string_view picture) {
  NationalSettings national;
  return format_number(dec(value), picture_parse(picture, national, PictureUse::kReport));
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The intended use matters: "A79" is refused for a field but accepted for a report, where "A200"
// is cut to a width of 180. For edited numbers the width counts the layout without its letter, so
// "H-ZZ9.99" is 7 wide. Digit positions stop at 14.
TEST(PictureTest, KindsWidthsAndValidity) {
  const struct {
    const char* picture;
    PictureUse use;
    bool valid;
    // Kind and width are compared for valid rows alone; in the others they are placeholders.
    PictureKind kind;
    int width;
  } cases[] = {
      {"A10", PictureUse::kField, true, PictureKind::kText, 10},
      {"U78", PictureUse::kField, true, PictureKind::kText, 78},
      {"A79", PictureUse::kField, false, PictureKind::kText, 0},
      {"A79", PictureUse::kReport, true, PictureKind::kText, 79},
      {"A200", PictureUse::kReport, true, PictureKind::kText, 180},
      {"A0", PictureUse::kField, false, PictureKind::kText, 0},
      {"A", PictureUse::kField, false, PictureKind::kText, 0},
      {"A40A5", PictureUse::kField, true, PictureKind::kMultiLineText, 40},
      {"DMDYZ9/99/99", PictureUse::kField, true, PictureKind::kDateTime, 8},
      {"T", PictureUse::kField, true, PictureKind::kDateTime, 0},
      {"N(999) 999-9999", PictureUse::kField, true, PictureKind::kFixedDigits, 14},
      {"N--", PictureUse::kField, false, PictureKind::kFixedDigits, 0},
      {"N999999999999999", PictureUse::kField, false, PictureKind::kFixedDigits, 0},
      {"G99999999999999", PictureUse::kField, true, PictureKind::kEditedNumber, 14},
      {"G999999999999999", PictureUse::kField, false, PictureKind::kEditedNumber, 0},
      {"H-ZZ9.99", PictureUse::kField, true, PictureKind::kEditedNumber, 7},
      {"g-ZZ9.99", PictureUse::kField, true, PictureKind::kEditedNumber, 7},
      {"G$", PictureUse::kField, false, PictureKind::kEditedNumber, 0},
      {"FN16", PictureUse::kField, false, PictureKind::kEditedNumber, 0},
      {"FN16", PictureUse::kReport, true, PictureKind::kEditedNumber, 16},
      {"FZ3", PictureUse::kReport, true, PictureKind::kEditedNumber, 3},
      {"FN2", PictureUse::kReport, false, PictureKind::kEditedNumber, 0},
      {"FN17", PictureUse::kReport, false, PictureKind::kEditedNumber, 0},
      {"X10", PictureUse::kField, false, PictureKind::kText, 0},
      {"", PictureUse::kField, false, PictureKind::kText, 0},
      {"GZZ9.99::a note", PictureUse::kField, true, PictureKind::kEditedNumber, 6},
      {"A12;;R", PictureUse::kField, true, PictureKind::kText, 12},
  };
  // Longer than a counted string can be.
  EXPECT_FALSE(picture_try_parse("G" + std::string(255, '9'), NationalSettings{}));
  NationalSettings national;
  for (const auto& c : cases) {
    auto p = picture_try_parse(c.picture, national, c.use);
    ASSERT_EQ(p.has_value(), c.valid) << c.picture;
    if (!p) continue;
    EXPECT_EQ(p->kind, c.kind) << c.picture;
    EXPECT_EQ(p->width, c.width) << c.picture;
  }
  // Width does not show these parts: the line count after the second "A", the option after ";;",
  // and a note after "::" being left out of the layout.
  EXPECT_EQ(picture_parse("A40A5", national).lines, 5);
  EXPECT_EQ(picture_parse("A12;;R", national).display_option, 'R');
  EXPECT_EQ(picture_parse("GZZ9.99::a note", national).layout, "ZZ9.99");
}

TEST(PictureTest, UnusablePictureIsError183) {
  NationalSettings national;
  // "N" has no digit position. FAIL() catches the case where picture_parse returns normally, since
  // the handler would then not run and the test would pass unnoticed.
  try {
    (void)picture_parse("N", national);
    FAIL() << "no error";
  } catch (const ErrorAbort& e) {
    EXPECT_EQ(e.number(), 183);
  }
}

TEST(PictureTest, DecimalsSeparatorsAndNegativeValues) {
  NationalSettings national;
  EXPECT_EQ(picture_decimals(picture_parse("GZZ9.99", national)), 2);
  EXPECT_EQ(picture_decimals(picture_parse("GZZ9", national)), 0);
  // The leading ",." in the picture sets its decimal point and separator, overriding the national
  // settings. The remaining layout is "Z.ZZ9,99", with two decimals.
  Picture prefixed = picture_parse("G,.Z.ZZ9,99", national);
  EXPECT_EQ(prefixed.decimal_point, ',');
  EXPECT_EQ(prefixed.thousands_separator, '.');
  EXPECT_EQ(picture_decimals(prefixed), 2);
  // The same swap made through the settings needs no prefix in the picture.
  national.decimal_point_char = ',';
  national.thousands_separator_char = '.';
  EXPECT_EQ(picture_decimals(picture_parse("GZ.ZZ9,9", national)), 1);

  const struct {
    const char* picture;
    bool negative;
  } cases[] = {{"G-ZZ9", true},     {"G+ZZ9", true},  {"G(ZZ9)", true},
               {"GZZ9-", true},     {"GZZ9+", true},  {"GZZ9.99CD", true},
               {"GZZ9.99DB", true}, {"GZZ9.99", false}, {"N999", false},
               {"G$ZZ9", false}};
  for (const auto& c : cases) {
    // Uses fresh settings because `national` has its point and separator swapped by now, and these
    // pictures write the point as ".".
    EXPECT_EQ(picture_parse(c.picture, NationalSettings{}).allows_negative(), c.negative)
        << c.picture;
  }
}

// Halves round up for positive values and toward zero for negative ones: 2.345 gives 2.35 but
// -2.345 gives -2.34. The sign and "$" float to the first unused "Z" or "*" position, and go to
// the left end when the digits fill every position, as with 123 through "G-$ZZ9". A value with too
// many digits shows stars but keeps its sign.
TEST(NumberFormatTest, EditedNumbers) {
  const struct {
    const char* value;
    const char* picture;
    std::string text;
  } cases[] = {
      {"1234.5", "G-ZZZZZZZZZZZ9.99", blanks(9) + "1234.50"},
      {"-1234.5", "G-ZZZZZZZZZZZ9.99", blanks(8) + "-1234.50"},
      {"0", "G-ZZZZZZZZZZZ9.99", blanks(12) + "0.00"},
      {"1234.5", "GZZ,ZZ9.99", " 1,234.50"},
      {"34.5", "GZZ,ZZ9.99", "    34.50"},
      {"1234567", "GZ,ZZZ,ZZ9", "1,234,567"},
      {"1.5", "GZZ9.ZZ", "  1.5 "},
      {"1", "GZZ9.ZZ", "  1   "},
      {"1.05", "GZZ9.ZZ", "  1.05"},
      {"34.5", "G**,**9.99", "****34.50"},
      {"-12.5", "G(ZZZ9.99)", "(  12.50)"},
      {"12.5", "G(ZZZ9.99)", "   12.50 "},
      {"123", "GZ9.99", "**.**"},
      {"-123", "G-Z9.99", "-**.**"},
      {"2.345", "GZ9.99", " 2.35"},
      {"-2.345", "G-Z9.99", " -2.34"},
      {"-0.001", "G-Z9.99", "  0.00"},   // rounds to zero: no sign
      {"1234.5", "G,.Z.ZZ9,99", "1.234,50"},
      {"34.5", "G$ZZ,ZZ9.99", "    $34.50"},
      {"-12.5", "G-$ZZZ9.99", "  -$12.50"},
      {"123", "G-$ZZ9", " $123"},  // no room left: placed at the left end
      {"-123", "G-$ZZ9", "-$123"},
      {"-5", "GZZ9.99-", "  5.00-"},
      {"5", "GZZ9.99-", "  5.00 "},
      {"5", "GZZ9.99+", "  5.00+"},
      {"-5", "GZZ9.99CD", "  5.00CD"},
      {"5", "GZZ9.99CD", "  5.00  "},
      {"5", "G+ZZ9", "  +5"},
      {"-5", "G+ZZ9", "  -5"},
      {"5", "G99,999", "00,005"},
      {"0.05", "G9.99", "0.05"},
      {"0", "HZZ9.99", blanks(6)},
      {"0.001", "HZZ9.99", blanks(6)},
      {"7", "HZZ9.99", "  7.00"},
      {"1.5", "GZZ9.9*", "  1.5*"},  // a blanked "*" fraction digit shows "*"
      {"-0.5", "G+$ZZ9.ZZ", "  -$0.5 "},
      {"7", "GZ*9", " *7"},    // the fill follows each position's own letter
      {"5", "G9Z9", "0 5"},    // a "9" past a blanked position still shows 0
      {"5", "GZZ9,", "  5,"},  // a separator behind the digits shows with any digit
      {"5", "G**,", "*5,"},
      {"0", "G**,", "***"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(c.value, c.picture), c.text) << c.value << " through " << c.picture;
  }
}

// Compact layouts are built in blocks; every other layout, and every
// value too large, takes the position-by-position walk. Random edited
// pictures and values hold the two paths to the same text.
TEST(NumberFormatTest, BlockPathMatchesTheWalk) {
  // The standard fixes this generator's output, and the picks below use plain remainders, so the
  // sequence of cases depends on the seed alone.
  std::mt19937_64 rng(2612);
  const std::string_view letters = "GGH";
  // Repeated characters are weights: "Z" and "9" come up most, to give many usable pictures, while
  // the rest mix in separators, signs, suffix letters and literals.
  const std::string_view layout_chars = "ZZZ999**,.-+$()CDB ";
  for (const bool comma_point : {false, true}) {
    NationalSettings national;
    if (comma_point) {
      national.decimal_point_char = ',';
      national.thousands_separator_char = '.';
    }
    // Counts the pictures that parsed. Without the check after the loop, a generator producing
    // nothing but invalid text would pass the test.
    int compared = 0;
    for (int t = 0; t < 200000; ++t) {
      std::string text(1, letters[rng() % letters.size()]);
      if (rng() % 3 == 0) text += "+-("[rng() % 3];
      if (rng() % 4 == 0) text += '$';
      const int length = 1 + static_cast<int>(rng() % 16);
      for (int i = 0; i < length; ++i)
        text += layout_chars[rng() % layout_chars.size()];
      if (rng() % 5 == 0) text += rng() % 2 ? "CD" : "-";
      const auto picture = picture_try_parse(text, national, PictureUse::kReport);
      if (!picture || !picture->is_number()) continue;
      // The text may end up empty, or a lone sign or point. That does no harm here, as both paths
      // get the same parsed x.
      std::string value = rng() % 2 ? "-" : "";
      // Up to 15 integer digits, which is more than many of the pictures hold, so overflow occurs
      // too.
      const int digits = static_cast<int>(rng() % 16);
      for (int i = 0; i < digits; ++i) value += static_cast<char>('0' + rng() % 10);
      if (rng() % 2) {
        value += '.';
        const int fraction = static_cast<int>(rng() % 5);
        for (int i = 0; i < fraction; ++i) value += static_cast<char>('0' + rng() % 10);
      }
      const PackedDecimal x = decimal_parse(value);
      // The comparison tells something for compact layouts whose value fits. Overflow, other
      // layouts and a blank "H" zero run the same code on both sides.
      ASSERT_EQ(format_number(x, *picture),
                number_format_internal::format_by_walk(x, *picture))
          << value << " through " << text;
      ++compared;
    }
    EXPECT_GT(compared, 50000);
  }
}

// "F" chooses the decimals to suit the width. 9.9996 in 5 characters first gets three decimals,
// but rounding carries it to 10.000, one digit too wide, so one decimal is dropped and 10.00 is
// shown. "FN" keeps a digit before the point and "FZ" does not, hence "0.6667" against ".5". Fixed
// digits show leading zeros even at "Z" positions.
TEST(NumberFormatTest, FittedAndFixedDigits) {
  const struct {
    const char* value;
    const char* picture;
    std::string text;
  } cases[] = {
      {"1234.5", "FN16", blanks(10) + "1234.5"},
      {"0.66666666666667", "FN6", "0.6667"},
      {"0.5", "FZ6", "    .5"},
      {"0", "FN6", "     0"},
      {"0", "FZ6", blanks(6)},
      {"9.9996", "FN5", "10.00"},
      {"-1.5", "FN6", "  -1.5"},
      {"1200", "FN6", "  1200"},
      {"12345678", "FN6", "******"},
      {"321", "N(999) 999-9999", "(000) 000-0321"},
      {"12345", "NZZ9", "***"},
      {"7", "NZZ9", "007"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(c.value, c.picture), c.text) << c.value << " through " << c.picture;
  }
}

// Fixed-digit pictures read by position: in "(1 2) 3x4-5678" the blank and the "x" each count as
// 0, giving 1023045678, and "12" under "N999" lacks its third position and gives 120. For edited
// numbers a "CD" or "DB" suffix or a leading "(" makes the value negative, while blanks in the
// suffix place leave it positive.
TEST(NumberFormatTest, ParseNumberReadsWhatWasShown) {
  NationalSettings national;
  const struct {
    const char* text;
    const char* picture;
    const char* value;
  } cases[] = {
      {"1,234.50-", "G-ZZZZZZZZZZZ9.99", "-1234.5"},
      {"(  12.50)", "G(ZZZ9.99)", "-12.5"},
      {"   12.50 ", "G(ZZZ9.99)", "12.5"},
      {"  12.50CD", "GZZ9.99CD", "-12.5"},
      {"  12.50DB", "GZZ9.99DB", "-12.5"},
      {"  12.50  ", "GZZ9.99DB", "12.5"},
      {"$1,234.5", "G$ZZ,ZZ9.99", "1234.5"},
      {"1.234,50", "G,.Z.ZZ9,99", "1234.5"},
      {"(000) 000-0321", "N(999) 999-9999", "321"},
      {"(1 2) 3x4-5678", "N(999) 999-9999", "1023045678"},
      {"12", "N999", "120"},
  };
  for (const auto& c : cases) {
    Picture p = picture_parse(c.picture, national);
    EXPECT_EQ(parse_number(c.text, p), dec(c.value)) << c.text << " through " << c.picture;
  }
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

// The digits shown are those that storing the value with the picture's
// decimals gives: decimal_round_scaled, then the integer digits.
TEST(NumberFormatTest, ShownDigitsAreTheStoredRounding) {
  std::mt19937_64 rng(7);
  NationalSettings national;
  for (int i = 0; i < 20000; ++i) {
    PackedDecimal x;
    // The exponent stays within 40..79, clear of the 0x80 bit that holds the sign.
    x.bytes[0] = static_cast<uint8_t>((40 + rng() % 40) | (rng() % 2 ? 0x80 : 0));
    int width = 1 + static_cast<int>(rng() % 14);
    bool unnormalized = rng() % 5 == 0;  // as decimal_from_digits makes them
    for (int d = 0; d < 14; ++d) {
      int digit = d < width ? static_cast<int>(rng() % 10) : 0;
      // A normalized value has a nonzero first digit; about one in five gets a leading zero
      // instead, so that formatting is tried on both forms.
      if (d == 0) digit = unnormalized ? 0 : std::max(digit, 1);
      // A final 5 with zeros behind it is an exact half when the rounding falls on that place, the
      // case where the sign decides the direction.
      if (d == width - 1 && rng() % 3 == 0) digit = 5;  // halves
      decimal_set_digit(x, d, digit);
    }
    int decimals = static_cast<int>(rng() % 7);
    // The picture has 14 digit positions in all, each a "9", so none of them blanks. It has no
    // place for a sign, which is why the expected text leaves the sign out even for negative
    // values.
    std::string picture = "G" + std::string(14 - static_cast<size_t>(decimals), '9');
    if (decimals > 0) picture += "." + std::string(static_cast<size_t>(decimals), '9');

    PackedDecimal r = x;
    // This scales as well as rounds, so the integer digits of r already include the picture's
    // decimals: 12.345 with two decimals becomes 1235.
    decimal_round_scaled(r, decimals);
    std::string expected;  // the integer digits, without leading zeros
    for (int k = 0; k < decimal_exponent(r); ++k) {
      // Beyond the 14 stored digits a large exponent stands for zeros. With an exponent of 0 or
      // below the loop does not run and the expected text is all zeros.
      int digit = k < 14 ? decimal_digit(r, k) : 0;
      if (!expected.empty() || digit != 0) expected += static_cast<char>('0' + digit);
    }
    // More digits than positions puts a star in every position; fewer are padded with zeros, as
    // "9" positions show them.
    if (expected.size() > 14) {
      expected = std::string(14, '*');
    } else {
      expected.insert(0, 14 - expected.size(), '0');
    }
    std::string shown = format_number(x, picture_parse(picture, national));
    // The expected text has no decimal point, so the shown one is removed before comparing.
    shown.erase(std::remove(shown.begin(), shown.end(), '.'), shown.end());
    ASSERT_EQ(shown, expected) << testing::to_hex(x) << " with " << decimals << " decimals";
  }
}

}  // namespace
}  // namespace zq
