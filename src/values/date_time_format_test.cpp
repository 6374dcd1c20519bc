/*
 * These tests check the conversion between numbers and text under a picture, where dates are day
 * numbers and times are seconds. picture_parse turns the picture text and the national settings
 * into a Picture, which format_date_time and parse_date_time then share. Several tables run both
 * directions on the same row, so an order of day, month and year misread the same way twice still
 * fails against the literal text.
 */
#include "values/date_time_format.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

// Takes day, month, year in that order whatever the picture under test; the result is dereferenced
// unchecked, so pass only real dates.
DayNumber day(int d, int m, int y) { return *date_to_day_number(d, m, y); }

TEST(DateTimeFormatTest, DigitGroupsInEveryOrder) {
  const DayNumber date = day(4, 7, 1986);
  const struct {
    // The letters after the leading D order the digit groups: DYDM reads year, day, month, so 4
    // July 1986 gives 86.04.07.
    const char* picture;
    const char* text;
  } cases[] = {
      {"DDMYZ9/99/99", " 4/07/86"},   {"DMYD99-99-99", "07-86-04"},
      {"DYDM99.99.99", "86.04.07"},   {"DDYM99 9999 99", "04 1986 07"},
      {"DYMD9999-99-99", "1986-07-04"}, {"DMDYZ9/99/99", " 7/04/86"},
  };
  NationalSettings national;
  for (const auto& c : cases) {
    Picture p = picture_parse(c.picture, national);
    EXPECT_EQ(format_date_time(date, p), c.text) << c.picture;
    EXPECT_EQ(parse_date_time(c.text, p), date) << c.picture;
  }
}

TEST(DateTimeFormatTest, NationalOrderWhenThePictureGivesNone) {
  NationalSettings national;
  national.date_order = 1;  // day, month, year
  Picture p = picture_parse("D99.99.9999", national);
  EXPECT_EQ(format_date_time(day(4, 7, 1986), p), "04.07.1986");
  // Order 7 puts the month first. format_date_time takes no settings, so the picture is parsed
  // again after the change.
  national.date_order = 7;
  EXPECT_EQ(format_date_time(day(4, 7, 1986), picture_parse("D99.99.9999", national)),
            "07.04.1986");
}

TEST(DateTimeFormatTest, DocumentedExamples) {
  NationalSettings national;
  EXPECT_EQ(format_date_time(day(1, 1, 1901), picture_parse("DYMD9999-99-99", national)),
            "1901-01-01");
  Picture system_date = picture_parse(kSystemDatePicture, national);
  EXPECT_EQ(format_date_time(day(1, 1, 1901), system_date), " 1/01/01");
  // Day number 0 stands for no date and prints as zeros.
  EXPECT_EQ(format_date_time(0, system_date), " 0/00/00");
  Picture system_time = picture_parse(kSystemTimePicture, national);
  EXPECT_EQ(format_date_time(*time_to_seconds(9, 5, 0), system_time), " 9:05");
  Picture full_time = picture_parse("THMS99:99:99", national);
  // 86400 is 24 x 3600, the end of the day and the last value accepted; one second more is
  // refused.
  EXPECT_EQ(format_date_time(86400, full_time), "24:00:00");
  EXPECT_EQ(parse_date_time("24:00:00", full_time), 86400u);
  EXPECT_EQ(parse_date_time("24:00:01", full_time), std::nullopt);
}

TEST(DateTimeFormatTest, LetterLayouts) {
  NationalSettings national;
  const DayNumber date = day(4, 7, 1986);
  const struct {
    const char* picture;
    const char* text;
  } cases[] = {
      {"DDD/MM/YY", "04/07/86"},
      {"DYYYY-MM-DD", "1986-07-04"},
      {"DMM.DD.YYYY", "07.04.1986"},
      {"Ddd mm yy", "04 07 86"},
  };
  for (const auto& c : cases) {
    Picture p = picture_parse(c.picture, national);
    EXPECT_EQ(format_date_time(date, p), c.text) << c.picture;
    EXPECT_EQ(parse_date_time(c.text, p, 0), date) << c.picture;
  }
  Picture p = picture_parse("DDD/MM/YY", national);
  // Separators with only blanks between them read as no date, 0, not as an error.
  EXPECT_EQ(parse_date_time("  /  /  ", p), 0u);
  EXPECT_EQ(parse_date_time("  /07/86", p), day(1, 7, 1986));  // no day: the 1st
  EXPECT_EQ(parse_date_time("31/02/86", p), std::nullopt);
}

TEST(DateTimeFormatTest, ParsingDigitGroups) {
  NationalSettings national;
  Picture mdy = picture_parse("DMDYZ9/99/99", national);
  const struct {
    const char* text;
    // Two-digit years below the window fall in 20xx, the others in 19xx: with 30, 29 gives 2029
    // and 30 gives 1930.
    int window;
    // Empty or all-zero text gives 0, while nullopt marks refused text.
    std::optional<uint32_t> value;
  } cases[] = {
      {"", 0, 0u},
      {"0/0/0", 0, 0u},
      {"7/4/86", 0, day(4, 7, 1986)},
      {"7-4-1986", 0, day(4, 7, 1986)},
      {"7/4/29", 30, day(4, 7, 2029)},
      {"7/4/30", 30, day(4, 7, 1930)},
      {"2/29", 0, day(29, 2, 1904)},   // no year: a leap year
      {"2/29", 10, day(29, 2, 2004)},
      {"2/29/00", 0, std::nullopt},    // 1900
      {"2/29/00", 10, day(29, 2, 2000)},
      {"12/31/2078", 0, day(31, 12, 2078)},
      {"1/1/2079", 0, std::nullopt},
      {"13/1/86", 0, std::nullopt},
      {"7", 0, day(1, 7, 1904)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_date_time(c.text, mdy, c.window), c.value) << c.text << " window " << c.window;
  }
  Picture hm = picture_parse("THMSZ9:99", national);
  EXPECT_EQ(parse_date_time("9:05", hm), 9u * 3600 + 5 * 60);
  // Text may carry seconds the picture has no group for: 3600 + 120 + 3 = 3723.
  EXPECT_EQ(parse_date_time("1:2:3", hm), 3723u);
  Picture smh = picture_parse("TSMH99 99 99", national);
  EXPECT_EQ(format_date_time(3723, smh), "03 02 01");
  EXPECT_EQ(parse_date_time("03 02 01", smh), 3723u);
}

}  // namespace
}  // namespace zq
