/*
 * Checks the calendar functions against known day numbers, over the whole range of day numbers,
 * and at the edges where dates, years and times stop being valid. The tests share no state, and
 * the clock test fills in a LocalTime by hand, so no result depends on the day of the run.
 */
#include "values/calendar.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

TEST(CalendarTest, DocumentedDayNumbers) {
  EXPECT_EQ(date_to_day_number(2, 3, 1900), 1u);
  // March to December 1900 have 306 days, and counting starts with 0 on 1 March.
  EXPECT_EQ(date_to_day_number(1, 1, 1901), 306u);
  EXPECT_EQ(date_to_day_number(31, 12, 1999), 36464u);
  EXPECT_EQ(date_to_day_number(31, 12, 2078), kLastDayNumber);
  EXPECT_EQ(date_to_day_number(29, 2, 2000), 36464u + 31 + 29);
}

TEST(CalendarTest, EveryDayNumberRoundTrips) {
  // The date of number 0, written out because day_number_to_date(0) gives no date; number 1 must
  // be the day after it.
  CalendarDate previous{1, 3, 1900};
  for (DayNumber n = 1; n <= kLastDayNumber; ++n) {
    CalendarDate d = day_number_to_date(n);
    ASSERT_EQ(date_to_day_number(d.day, d.month, d.year), n) << n;
    // Consecutive numbers are consecutive days.
    bool next_day = d.day == previous.day + 1 && d.month == previous.month;
    bool next_month = d.day == 1 && (d.month == previous.month + 1 ||
                                     (d.month == 1 && previous.month == 12));
    ASSERT_TRUE(next_day || next_month) << n;
    previous = d;
  }
  EXPECT_EQ(day_number_to_date(0), CalendarDate{});
}

TEST(CalendarTest, InvalidDates) {
  const struct {
    // The first two lie before 1 March 1900. 1899 is not above 1899, so it counts as years since
    // 1900 and is far past the limit of 178; 2079 becomes 179, one too many.
    int day, month, year;
  } cases[] = {
      {29, 2, 1900}, {1, 1, 1900}, {1, 3, 1899}, {1, 1, 2079}, {0, 5, 1950},
      {31, 4, 1950}, {29, 2, 1901}, {1, 13, 1950}, {1, 0, 1950}, {30, 2, 2000},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(date_to_day_number(c.day, c.month, c.year)) << c.day << "." << c.month << "." << c.year;
  }
  // Tests that a value is present, not that it is nonzero: the first valid date has number 0.
  EXPECT_TRUE(date_to_day_number(1, 3, 1900));
}

TEST(CalendarTest, YearWindow) {
  EXPECT_EQ(date_to_day_number(1, 1, 29, 30), date_to_day_number(1, 1, 2029));
  EXPECT_EQ(date_to_day_number(1, 1, 30, 30), date_to_day_number(1, 1, 1930));
  EXPECT_EQ(date_to_day_number(1, 1, 29), date_to_day_number(1, 1, 1929));
  // 78 is below the window and becomes 178, the last year allowed.
  EXPECT_EQ(date_to_day_number(1, 1, 78, 80), date_to_day_number(1, 1, 2078));
  EXPECT_FALSE(date_to_day_number(1, 1, 79, 80));  // 2079
}

TEST(CalendarTest, Times) {
  EXPECT_EQ(time_to_seconds(24, 0, 0), 86400u);
  EXPECT_FALSE(time_to_seconds(24, 0, 1));
  EXPECT_FALSE(time_to_seconds(-1, 0, 0));
  EXPECT_EQ(time_to_seconds(1, 2, 3), 3723u);
  // 86400 / 3600 is 24 with nothing left over, so the end of the day does not turn into 0:00:00.
  EXPECT_EQ(seconds_to_time(86400), (TimeOfDay{24, 0, 0}));
  EXPECT_EQ(seconds_to_time(3723), (TimeOfDay{1, 2, 3}));
}

TEST(CalendarTest, TodayAndNowFromTheClock) {
  LocalTime clock;
  clock.year = 2024;
  clock.month = 2;
  clock.day = 29;
  clock.hour = 13;
  clock.minute = 5;
  clock.second = 9;
  clock.hundredths = 42;
  EXPECT_EQ(today(clock), date_to_day_number(29, 2, 2024));
  EXPECT_EQ(now(clock).seconds, 13u * 3600 + 5 * 60 + 9);
  EXPECT_EQ(now(clock).hundredths, 42);
  // 2090 is 190 years after 1900, past the limit of 178, so today falls back to 0.
  clock.year = 2090;
  EXPECT_EQ(today(clock), 0u);
}

}  // namespace
}  // namespace zq
