/*
 * Turns a calculated value into the characters a report writes. A picture text is first checked,
 * then resolved to a Picture, and that goes with the value to the formatter, which branches on it:
 * no picture, number, date or time, and otherwise text. The month-name form travels beside the
 * picture as a separate flag, because its parsed picture is a plain numeric date.
 */
#include "reports/report_values.h"

#include <cstdio>

#include "records/field_value.h"
#include "values/calendar.h"
#include "values/date_time_format.h"
#include "values/number_format.h"
#include "values/packed_decimal.h"

namespace zq {
namespace {

std::string plain(const CalcValue& value, uint8_t point) {
  if (value.is_number()) return decimal_plain_text(value.number(), point);
  return std::string(value.data().begin(), value.data().end());
}

// A text value is parsed as a number, so a numeric picture also works on a value that holds its
// digits as characters.
PackedDecimal number_of(const CalcValue& value, uint8_t point) {
  if (value.is_number()) return value.number();
  return decimal_parse(
      std::string_view(reinterpret_cast<const char*>(value.data().data()),
                       value.data().size()),
      point);
}

std::string month_name_date(uint32_t day_number, const NationalSettings& national) {
  // Day number 0 stands for no date. Nine blanks keep the column as wide as a written date: two
  // for the day, three for the month, four for the year.
  if (day_number == 0) return std::string(9, ' ');
  const CalendarDate d = day_number_to_date(static_cast<DayNumber>(day_number));
  char digits[16];
  std::snprintf(digits, sizeof digits, "%2d", d.day);
  std::string out = digits;
  out += national.month_name(d.month);
  std::snprintf(digits, sizeof digits, "%04d", d.year % 10000);
  return out + digits;
}

}  // namespace

bool report_picture_usable(std::string_view text, const NationalSettings& national) {
  return text.empty() || text == kMonthNameDatePicture ||
         picture_try_parse(text, national, PictureUse::kReport).has_value();
}

std::optional<Picture> report_picture(std::string_view text,
                                      const PanelDefinition* panel,
                                      const FieldEntry* field,
                                      const NationalSettings& national) {
  // The layout parsed here only has to lead the formatter into its date branch; month_name_date
  // builds the text itself.
  if (text == kMonthNameDatePicture)
    return picture_try_parse("DDMY99/99/9999", national);
  if (!text.empty()) return picture_try_parse(text, national, PictureUse::kReport);
  if (panel != nullptr && field != nullptr)
    return field_picture(*panel, *field, national);
  return std::nullopt;
}

std::string format_report_value(const CalcValue& value,
                                const std::optional<Picture>& picture, bool month_name,
                                const NationalSettings& national) {
  const uint8_t point = national.decimal_point_char;
  if (!picture) return plain(value, point);
  const Picture& p = *picture;
  if (p.is_number()) return format_number(number_of(value, point), p);
  if (p.kind == PictureKind::kDateTime) {
    // Text under a date picture is written as it stands, neither padded nor cut.
    if (!value.is_number()) return plain(value, point);
    const int32_t n = decimal_to_int32(value.number());
    // A negative number becomes 0, which month_name_date writes as blanks, instead of wrapping to
    // a huge day number.
    const uint32_t stored = n < 0 ? 0 : static_cast<uint32_t>(n);
    return month_name ? month_name_date(stored, national) : format_date_time(stored, p);
  }
  std::string text = plain(value, point);
  const size_t width = static_cast<size_t>(std::max(p.width, 0));
  // Pads and cuts in one step: at width 5, "ab" gains three blanks and "abcdefg" becomes "abcde".
  text.resize(width, ' ');
  if (p.letter == 'U') {
    for (char& c : text) c = static_cast<char>(national.upper(static_cast<uint8_t>(c)));
  }
  return text;
}

}  // namespace zq
