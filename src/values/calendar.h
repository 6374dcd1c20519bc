// Dates and times in their stored forms.
//
//   day_number      days since 1 March 1900: 1 is 2 March 1900, 65319 is
//                   31 December 2078 (every date fits in 16 bits); 0 means
//                   no date
//   seconds_of_day  3600 h + 60 m + s, 0..86400 (24:00:00 is accepted)
//
// Two-digit years are placed by a field's year window: a year below the
// window is 20yy, any other 19yy; a window of 0 makes every two-digit
// year 19yy.

#ifndef ZQ_VALUES_CALENDAR_H_
#define ZQ_VALUES_CALENDAR_H_

#include <cstdint>
#include <optional>

#include "platform/env.h"

namespace zq {

using DayNumber = uint32_t;
using SecondsOfDay = uint32_t;

inline constexpr DayNumber kLastDayNumber = 65319;
inline constexpr SecondsOfDay kSecondsPerDay = 86400;

struct CalendarDate {
  int day = 0;
  int month = 0;
  int year = 0;  // four digits; all three 0 for no date
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// Days in month 1..12 of `year` (a full year or years since 1900: every
// fourth year is a leap year in the calendar's range).
int days_in_month(int month, int year);

// The day number of a date from 2 March 1900 to 31 December 2078, or
// nothing for an invalid date. A year above 1899 is a full year; any other
// is taken as years since 1900, plus 100 when below `year_window`.
std::optional<DayNumber> date_to_day_number(int day, int month, int year,
                                            int year_window = 0);
// The date of a day number; day number 0 gives all components 0.
CalendarDate day_number_to_date(DayNumber n);

// Nothing for negative components or a total above 24:00:00. Minutes and
// seconds are not limited to 59 on their own.
std::optional<SecondsOfDay> time_to_seconds(int hours, int minutes, int seconds);
TimeOfDay seconds_to_time(SecondsOfDay n);

// The clock as the system shows it: today's day number (0 when the clock
// is outside the calendar) and the seconds of the day, with the hundredths
// kept aside for the status line.
struct ClockTime {
  SecondsOfDay seconds = 0;
  int hundredths = 0;
};
DayNumber today(const LocalTime& clock);
ClockTime now(const LocalTime& clock);
inline DayNumber today(Env& env) { return today(env.local_time()); }
inline ClockTime now(Env& env) { return now(env.local_time()); }

}  // namespace zq

#endif  // ZQ_VALUES_CALENDAR_H_
