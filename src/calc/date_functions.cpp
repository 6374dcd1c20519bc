/*
 * Does date arithmetic on plain day numbers, converting to a calendar date only to learn the day,
 * month or year and reporting failure as 0, which callers must test before calculating further.
 */
#include "calc/date_functions.h"

#include "values/calendar.h"

namespace zq {

namespace {

constexpr int kDaysPerWeek = 7;

bool in_calendar(int32_t d) { return d >= 1 && d <= static_cast<int32_t>(kLastDayNumber); }

// The remainder of a negative number is negative in C++, so a week is added before the second
// remainder: -4 gives 3. The result is 0 to 6.
int modulo_week(int64_t n) {
  return static_cast<int>(((n % kDaysPerWeek) + kDaysPerWeek) % kDaysPerWeek);
}

}  // namespace

// Widened to 64 bits, as any d is accepted and adding 3 could overflow.
int weekday_of(int32_t d) { return modulo_week(int64_t{d} + 3) + 1; }

int32_t first_of_month(int32_t d) {
  if (!in_calendar(d)) return 0;
  const CalendarDate date = day_number_to_date(static_cast<DayNumber>(d));
  return d - (date.day - 1);
}

int32_t last_of_month(int32_t d) {
  if (!in_calendar(d)) return 0;
  const CalendarDate date = day_number_to_date(static_cast<DayNumber>(d));
  return d + (days_in_month(date.month, date.year) - date.day);
}

// Steps forward 0 to 6 days from the first: for Monday (1) in a month starting on Friday (5), 1 -
// 5 gives 3 days.
int32_t first_weekday_of_month(int w, int32_t d) {
  const int32_t first = first_of_month(d);
  if (first == 0) return 0;
  return first + modulo_week(int64_t{w} - weekday_of(first));
}

int32_t last_weekday_of_month(int w, int32_t d) {
  const int32_t last = last_of_month(d);
  if (last == 0) return 0;
  return last - modulo_week(int64_t{weekday_of(last)} - w);
}

int year_of(int32_t d) { return in_calendar(d) ? day_number_to_date(static_cast<DayNumber>(d)).year : 0; }
int month_of(int32_t d) { return in_calendar(d) ? day_number_to_date(static_cast<DayNumber>(d)).month : 0; }
int day_of(int32_t d) { return in_calendar(d) ? day_number_to_date(static_cast<DayNumber>(d)).day : 0; }

int32_t day_number_of(int day, int month, int year) {
  const std::optional<DayNumber> n = date_to_day_number(day, month, year);
  return n ? static_cast<int32_t>(*n) : 0;
}

}  // namespace zq
