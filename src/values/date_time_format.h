// Dates and times shown through "D" and "T" pictures and read back.
//
// After the letter the picture may name the component order with three
// letters (D, M, Y or H, M, S in any order); otherwise the national order
// is used. Two layout styles:
//
//   digit groups  runs of "9" and "Z" positions ("Z9/99/99", "Z9:99"); the
//                 first run shows the first component of the order, and so
//                 on; each run is filled from the right (a two-position
//                 year shows the last two digits); a "Z" position whose
//                 remaining value is 0 shows a blank
//   letters       dates only, when the layout has no digit position: each
//                 "M" shows a digit of the month, each "D" a digit of the
//                 day, every other letter a digit of the full year, filled
//                 from the right across the positions of that letter
//
// Other layout characters are copied.

#ifndef ZQ_VALUES_DATE_TIME_FORMAT_H_
#define ZQ_VALUES_DATE_TIME_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/calendar.h"
#include "values/picture.h"

namespace zq {

// A day number (date pictures) or seconds of the day (time pictures) as
// text. Day number 0 shows all components as 0.
// REQUIRES: picture.kind == PictureKind::kDateTime.
std::string format_date_time(uint32_t value, const Picture& picture);

// Typed text back to a day number or seconds of the day: 0 for an input
// whose components are all 0 (no date or time), nothing for an invalid
// date or time.
// REQUIRES: picture.kind == PictureKind::kDateTime.
std::optional<uint32_t> parse_date_time(std::string_view text, const Picture& picture,
                                        int year_window = 0);

}  // namespace zq

#endif  // ZQ_VALUES_DATE_TIME_FORMAT_H_
