// A value as a report writes it: formatted through a picture (the field
// code's own, else the field's), before the output letter is applied.
//
//   picture        value written
//   none           a field's picture; a report variable's plain form
//   G H N F        the number through the picture
//   D T            the day number or seconds of the day
//   "DZ9M"         the day (Z9), the month's three letters from the
//                  national month names, the four-digit year
//   A U            the text blank padded or cut to the picture's width;
//                  "U" in upper case through the national table

#ifndef ZQ_REPORTS_REPORT_VALUES_H_
#define ZQ_REPORTS_REPORT_VALUES_H_

#include <optional>
#include <string>
#include <string_view>

#include "calc/calc_value.h"
#include "records/panel_definition.h"
#include "values/national_settings.h"
#include "values/picture.h"

namespace zq {

inline constexpr std::string_view kMonthNameDatePicture = "DZ9M";

// The picture of a report field: `text` parsed, or the field's own when
// `text` is empty and a field is known; nothing for a variable without
// one. An unusable picture text is nothing as well: check it first with
// report_picture_usable.
std::optional<Picture> report_picture(std::string_view text,
                                      const PanelDefinition* panel,
                                      const FieldEntry* field,
                                      const NationalSettings& national);
bool report_picture_usable(std::string_view text, const NationalSettings& national);

// `value` (not a long text) through `picture`.
std::string format_report_value(const CalcValue& value,
                                const std::optional<Picture>& picture,
                                bool month_name_date, const NationalSettings& national);

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_VALUES_H_
