/*
 * These tests check the conversions of the national settings in both directions: order numbers and
 * letters, the stored settings object, the month block, and the texts and keys of the settings
 * screen. Expected values are written out as literals, so a changed cycle, offset or column shows
 * up as a failure.
 */
#include "values/national_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zq {
namespace {

// Each order is checked as number to letters and back, since the two directions are separate code
// that must agree.
TEST(NationalSettingsTest, OrderNumbers) {
  const struct {
    int order;
    const char* date;
    const char* time;
  } cases[] = {{1, "DMY", "SMH"}, {2, "MYD", "MHS"}, {3, "YDM", "HSM"},
               {5, "DYM", "SHM"}, {6, "YMD", "HMS"}, {7, "MDY", "MSH"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NationalSettings::date_order_letters(c.order), c.date);
    EXPECT_EQ(NationalSettings::time_order_letters(c.order), c.time);
    EXPECT_EQ(NationalSettings::date_order_of(c.date), c.order);
    EXPECT_EQ(NationalSettings::time_order_of(c.time), c.order);
  }
  // Lower-case input is folded before the comparison, while a repeated letter such as in "DDY"
  // occurs in neither cycle.
  EXPECT_EQ(NationalSettings::date_order_of("dmy"), 1);
  EXPECT_EQ(NationalSettings::date_order_of("DDY"), 0);
  EXPECT_EQ(NationalSettings::date_order_letters(4), "MDY");  // invalid: the default
  NationalSettings defaults;
  EXPECT_EQ(defaults.date_order, 7);
  EXPECT_EQ(defaults.time_order, 6);
  EXPECT_EQ(defaults.month_name(1), "JAN");
  EXPECT_EQ(defaults.month_name(12), "DEC");
  EXPECT_EQ(defaults.upper('a'), 'A');
  EXPECT_EQ(defaults.upper(0x84), 0x8E);  // a-umlaut
}

TEST(NationalSettingsTest, SettingsObjectBytes) {
  uint8_t object[28] = {};
  object[5] = ',';
  object[6] = '.';
  object[7] = 1;
  object[8] = 3;
  object[9] = 0x55;  // not ours: left alone
  NationalSettings s;
  s.read_settings_object(object);
  EXPECT_EQ(s.decimal_point_char, ',');
  EXPECT_EQ(s.thousands_separator_char, '.');
  EXPECT_EQ(s.date_order, 1);
  EXPECT_EQ(s.time_order, 3);

  // Writing back into the same object shows that the new order reaches byte 7 while byte 9 keeps
  // its marker.
  s.date_order = 5;
  s.write_settings_object(object);
  EXPECT_EQ(object[7], 5);
  EXPECT_EQ(object[9], 0x55);

  // A zero-filled or short object keeps the defaults.
  uint8_t zeros[28] = {};
  NationalSettings from_zeros;
  from_zeros.read_settings_object(zeros);
  EXPECT_EQ(from_zeros.decimal_point_char, '.');
  EXPECT_EQ(from_zeros.thousands_separator_char, ',');
  EXPECT_EQ(from_zeros.date_order, 7);
  NationalSettings from_short;
  // The first 15 bytes still hold ',' at offset 5, so getting '.' proves that the length check,
  // not the content, decides.
  from_short.read_settings_object(std::span<const uint8_t>(object, 15));
  EXPECT_EQ(from_short.decimal_point_char, '.');

  const uint8_t attributes[5] = {7, 15, 1, 9, 112};
  auto fresh = s.new_settings_object(attributes);
  EXPECT_EQ(fresh[0], 7);
  EXPECT_EQ(fresh[4], 112);
  EXPECT_EQ(fresh[5], ',');
  EXPECT_EQ(fresh[7], 5);
  EXPECT_EQ(fresh[11], 1);
  // Byte 11 is the last nonzero one; everything from 12 on must be zero.
  EXPECT_TRUE(std::all_of(fresh.begin() + 12, fresh.end(), [](uint8_t b) { return b == 0; }));
}

TEST(NationalSettingsTest, MonthBlockAndScreenLine) {
  NationalSettings s;
  auto block = s.month_block();
  EXPECT_EQ(block[0], 36);
  EXPECT_EQ(std::string(block.begin() + 1, block.end()), "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC");

  EXPECT_EQ(NationalSettingsScreen::month_line(s),
            "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC ");
  EXPECT_FALSE(NationalSettingsScreen::apply_month_line("", s));
  // The twelve groups fill exactly 48 characters, so "and more" lies past the end and must not
  // disturb "DEZ".
  EXPECT_TRUE(NationalSettingsScreen::apply_month_line(
      "JAN FEB MRZ APR MAI JUN JUL AUG SEP OKT NOV DEZ and more", s));
  EXPECT_EQ(s.month_name(3), "MRZ");
  EXPECT_EQ(s.month_name(12), "DEZ");
  // A short line still replaces all twelve names: the padding blanks overwrite February to
  // December, including the names set just before.
  EXPECT_TRUE(NationalSettingsScreen::apply_month_line("ENE", s));  // short: blanks
  EXPECT_EQ(s.month_name(1), "ENE");
  EXPECT_EQ(s.month_name(2), "   ");

  // The blank names make this round trip differ from the defaults that copy starts with, so a read
  // that did nothing would fail.
  NationalSettings copy;
  copy.read_month_block(s.month_block());
  EXPECT_EQ(copy.month_names, s.month_names);
}

TEST(NationalSettingsTest, ScreenChoices) {
  // Screen column and digit key must lead to the same order for each k. For k = 3 that is order 5,
  // column 53 and key '4'.
  const int columns[] = {35, 41, 47, 53, 59, 65};  // 29 + 6k for k = 1..6
  for (int k = 0; k < 6; ++k) {
    int order = NationalSettings::kOrderNumbers[static_cast<size_t>(k)];
    EXPECT_EQ(NationalSettingsScreen::choice_column(order), columns[k]);
    EXPECT_EQ(NationalSettingsScreen::order_from_digit_key(static_cast<uint8_t>('1' + k)), order);
  }
  // Order 4 has no choice on the screen, and the keys just outside '1'..'6' give 0, which is not
  // an order number.
  EXPECT_EQ(NationalSettingsScreen::choice_column(4), -1);
  EXPECT_EQ(NationalSettingsScreen::order_from_digit_key('7'), 0);
  EXPECT_EQ(NationalSettingsScreen::order_from_digit_key('0'), 0);
}

}  // namespace
}  // namespace zq
