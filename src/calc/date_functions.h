// The date functions of calculations, on day numbers (values/calendar.h).
// A day number outside the calendar (0 is no date) gives 0 from every
// function but weekday().

#ifndef ZQ_CALC_DATE_FUNCTIONS_H_
#define ZQ_CALC_DATE_FUNCTIONS_H_

#include <cstdint>

namespace zq {

// (d + 3) mod 7 + 1: 1 is Monday, 7 Sunday; day number 1 (2 March 1900)
// is a Friday.
int weekday_of(int32_t d);
int32_t first_of_month(int32_t d);
// The 29th for February of a year divisible by 4.
int32_t last_of_month(int32_t d);
// The first and the last day of d's month that falls on weekday w (1..7;
// other values are taken modulo 7).
int32_t first_weekday_of_month(int w, int32_t d);
int32_t last_weekday_of_month(int w, int32_t d);
// The full year, the month 1..12, the day of the month.
int year_of(int32_t d);
int month_of(int32_t d);
int day_of(int32_t d);
// The day number of a date (a year below 1900 counts from 1900); 0 when
// it is no date of the calendar.
int32_t day_number_of(int day, int month, int year);

}  // namespace zq

#endif  // ZQ_CALC_DATE_FUNCTIONS_H_
