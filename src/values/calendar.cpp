#include "values/calendar.h"

namespace zq {

namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kLastYear = 178;  // 2078, in years since 1900

}  // namespace

int days_in_month(int month, int year) {
  return kMonthLengths[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
}

std::optional<DayNumber> date_to_day_number(int day, int month, int year,
                                            int year_window) {
  int y = year;
  if (y > 1899) {
    y -= 1900;
  } else if (y < year_window) {
    y += 100;
  }
  if (y < 0 || y > kLastYear) return std::nullopt;
  // 1900 is counted from 1 March: its January and February do not exist.
  int first_month = y == 0 ? 3 : 1;
  if (month < first_month || month > 12) return std::nullopt;
  if (day < 1 || day > days_in_month(month, y)) return std::nullopt;

  // Years start in March, so the leap day ends a year.
  int m = month - 3;
  if (m < 0) {
    m += 12;
    y -= 1;
  }
  // January and February exist from 1901 on, so y >= 0 here and the
  // divisions never see a negative numerator.
  return static_cast<DayNumber>(1461 * y / 4 + (153 * m + 2) / 5 + day - 1);
}

CalendarDate day_number_to_date(DayNumber n) {
  if (n == 0) return {};
  const uint32_t q = (4 * n + 3) / 1461;
  const uint32_t r = (4 * n + 3) % 1461;
  const uint32_t t = r / 4 + 1;
  const uint32_t u = 5 * t - 3;
  int month = static_cast<int>(u / 153) + 3;
  int day = static_cast<int>((u % 153) / 5) + 1;
  int year = static_cast<int>(q);
  if (month > 12) {
    month -= 12;
    year += 1;
  }
  return {day, month, 1900 + year};
}

std::optional<SecondsOfDay> time_to_seconds(int hours, int minutes, int seconds) {
  if (hours < 0 || minutes < 0 || seconds < 0) return std::nullopt;
  long long total = 3600LL * hours + 60LL * minutes + seconds;
  if (total > kSecondsPerDay) return std::nullopt;
  return static_cast<SecondsOfDay>(total);
}

TimeOfDay seconds_to_time(SecondsOfDay n) {
  return {static_cast<int>(n / 3600), static_cast<int>(n / 60 % 60),
          static_cast<int>(n % 60)};
}

DayNumber today(const LocalTime& clock) {
  return date_to_day_number(clock.day, clock.month, clock.year).value_or(0);
}

ClockTime now(const LocalTime& clock) {
  ClockTime t;
  t.seconds = time_to_seconds(clock.hour, clock.minute, clock.second).value_or(0);
  t.hundredths = clock.hundredths;
  return t;
}

}  // namespace zq
