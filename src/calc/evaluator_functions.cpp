// The functions of calculations (keywords 23 to 57) as the evaluator runs
// them: arguments from the value stack in the order written, the last on
// top.

#include <algorithm>
#include <string>
#include <string_view>

#include "calc/byte_code.h"
#include "calc/date_functions.h"
#include "calc/decimal_math.h"
#include "calc/evaluator.h"
#include "calc/money_functions.h"
#include "calc/text_functions.h"
#include "storage/collation.h"
#include "storage/wildcard.h"
#include "values/date_time_format.h"
#include "values/number_format.h"
#include "values/picture.h"

namespace zq {

namespace {

constexpr uint8_t kBlank = ' ';

// The view shares the bytes it is given, so it holds only as long as they do.
std::string_view as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Returns false for an operation that is not a date function, and since pops happen only inside
// the matching cases, the value stack is then untouched. Arguments come off in reverse, so in
// date[15; 6; 2024] the year is popped first and the day last.
bool CalcEvaluator::date_function(uint8_t op) {
  switch (op) {
    case kOpFirstWeekday:
    case kOpLastWeekday: {
      const int32_t d = pop_int();
      const int w = pop_int();
      push_int(op == kOpFirstWeekday ? first_weekday_of_month(w, d) : last_weekday_of_month(w, d));
      return true;
    }
    case kOpMonthStart: push_int(first_of_month(pop_int())); return true;
    case kOpMonthEnd: push_int(last_of_month(pop_int())); return true;
    case kOpYear: push_int(year_of(pop_int())); return true;
    case kOpMonth: push_int(month_of(pop_int())); return true;
    case kOpDay: push_int(day_of(pop_int())); return true;
    case kOpWeekday: push_int(weekday_of(pop_int())); return true;
    case kOpDate: {
      const int year = pop_int();
      const int month = pop_int();
      const int day = pop_int();
      push_int(day_number_of(day, month, year));
      return true;
    }
    default:
      return false;
  }
}

// Each case pops all its arguments before it pushes, last argument first. An operation not listed
// returns false with the stack as it was.
bool CalcEvaluator::text_function(uint8_t op) {
  Text t;
  switch (op) {
    case kOpValue:
    case kOpNumber:
    case kOpSame:
      return true;  // the argument stays as it is
    case kOpIgnore:
      pop();
      return true;
    case kOpTrim:
      pop_text(t);
      push_text(trim_trailing_blanks(t.view()));
      return true;
    case kOpLength:
      pop_text(t);
      push_int(static_cast<int>(trim_trailing_blanks(t.view()).size()));
      return true;
    case kOpMid: {
      const int length = pop_int();
      const int start = pop_int();
      pop_text(t);
      push_text(text_mid(t.view(), start, length));
      return true;
    }
    case kOpWord: {
      const int n = pop_int();
      Text separators;
      pop_text(separators);
      pop_text(t);
      // Only the text loses its trailing blanks. The separators keep theirs, because a blank is
      // itself a usual separator and ' ' would otherwise become an empty list.
      push_text(text_word(trim_trailing_blanks(t.view()), separators.view(), n));
      return true;
    }
    case kOpLower:
      pop_text(t);
      text_lower(t.chars(), conventions_.national.upper_case_table);
      push_text(t.view());
      return true;
    case kOpCapitalize:
      pop_text(t);
      text_capitalize(t.chars(), conventions_.national.upper_case_table);
      push_text(t.view());
      return true;
    case kOpMatches:
      matches();
      return true;
    case kOpFormat:
    case kOpRead:
      format(op == kOpRead);
      return true;
    case kOpStation:
      station();
      return true;
    case kOpRound: {
      const Item y = pop();
      const Item x = pop();
      // Both arguments are already off the stack here, so round[5; 'x'] leaves nothing behind and
      // the calculation comes out empty.
      if (!y.is_number()) return true;  // no value
      // A text or a zero goes back as the item it was, so round['x'; 5] gives x.
      if (!x.is_number() || decimal_is_zero(PackedDecimal::from_bytes(x.data))) {
        push_item(x);
        return true;
      }
      push_number(decimal_round_to_multiple(PackedDecimal::from_bytes(x.data),
                                            PackedDecimal::from_bytes(y.data)));
      return true;
    }
    default:
      return false;
  }
}

bool CalcEvaluator::money_function(uint8_t op) {
  // The test must come before the pops, or an operation of another group would lose five values.
  // It relies on the money operations being numbered without gaps between these two.
  if (op < kOpFutureValue || op > kOpPeriods) return false;
  PackedDecimal a[5];
  // Filled from the end, because the last argument is on top: a[0] is the first one written.
  for (int i = 4; i >= 0; --i) a[i] = pop_number();
  switch (op) {
    case kOpFutureValue: push_number(future_value(a[0], a[1], a[2], a[3], a[4])); break;
    case kOpPayment: push_number(payment(a[0], a[1], a[2], a[3], a[4])); break;
    case kOpPresentValue: push_number(present_value(a[0], a[1], a[2], a[3], a[4])); break;
    case kOpRate: push_number(interest_rate(a[0], a[1], a[2], a[3], a[4])); break;
    case kOpPeriods: push_number(number_of_periods(a[0], a[1], a[2], a[3], a[4])); break;
    default: break;
  }
  return true;
}

// format[picture; value] and read[picture; text].
void CalcEvaluator::format(bool read) {
  // Kept as an item for now, since only the picture tells whether it is to be taken as a number or
  // as text.
  const Item value = pop();
  Text picture_text;
  pop_text(picture_text);
  const std::optional<Picture> picture = picture_try_parse(
      as_chars(trim_trailing_blanks(picture_text.view())), conventions_.national,
      PictureUse::kReport);
  if (!picture) {
    // Both arguments are gone and nothing replaces them, so format['Q'; 1] shows the message and
    // gives an empty result.
    messages_.message_and_wait(kUnusablePictureText);
    return;
  }
  if (read) {
    Text t;
    text_of(value, t);
    const std::string_view text = as_chars(t.view());
    if (picture->is_number()) {
      push_number(parse_number(text, *picture));
    } else if (picture->kind == PictureKind::kDateTime) {
      // A text that cannot be read as a date or time gives 0.
      push_int(static_cast<int>(parse_date_time(text, *picture).value_or(0)));
    } else {
      push_text(t.view().first(std::min(t.length, static_cast<size_t>(picture->width))));
    }
    return;
  }
  std::string shown;
  if (picture->is_number()) {
    shown = format_number(number_of(value), *picture);
  } else if (picture->kind == PictureKind::kDateTime) {
    // A negative number is raised to 0 before the cast, which would otherwise turn -1 into
    // 4294967295.
    shown = format_date_time(static_cast<uint32_t>(std::max(0, decimal_to_int32(number_of(value)))),
                             *picture);
  } else {
    Text t;
    text_of(value, t);
    shown.assign(reinterpret_cast<const char*>(t.bytes.data()),
                 std::min(t.length, static_cast<size_t>(picture->width)));
    // Brings a short text up to the picture's width: 'ab' in U5 becomes AB and three blanks.
    shown.resize(static_cast<size_t>(picture->width), static_cast<char>(kBlank));
    if (picture->letter == 'U') {
      for (char& c : shown) c = static_cast<char>(conventions_.upper(static_cast<uint8_t>(c)));
    }
  }
  push_text({reinterpret_cast<const uint8_t*>(shown.data()),
             std::min<size_t>(shown.size(), ValueStack::kMaxItemData)});
}

// Tests the whole text against the pattern under the collation in force and pushes 1 or 0.
// Trailing blanks are dropped from the text but not from the pattern.
void CalcEvaluator::matches() {
  const Item pattern_item = pop();
  const Item text_item = pop();
  Text pattern;
  text_of(pattern_item, pattern);
  const Collation collation(conventions_.collating, conventions_.national.upper_case_table);
  prepare_pattern(pattern.view(), collation, pattern_);
  const WildcardPattern& wildcard = pattern_;
  bool found;
  if (text_item.type == CalcType::kLongText) {
    // Across all of it, a line break read as byte 0.
    const std::vector<uint8_t> content = long_text_of(text_item);
    std::vector<uint8_t> chars(content.size());
    // The plain text is written into a buffer as large as the content, which is then cut to the
    // count of bytes returned.
    chars.resize(content_plain_text(content, 0, chars.data(), chars.size()));
    found = wildcard_match(wildcard, collation, trim_trailing_blanks(chars)) > 0;
  } else {
    Text t;
    text_of(text_item, t);
    found = wildcard_match(wildcard, collation, trim_trailing_blanks(t.view())) > 0;
  }
  push_int(found ? 1 : 0);
}

void CalcEvaluator::station() {
  const int n = pop_int();
  // One branch is a temporary, so the whole choice yields a temporary string. The reference keeps
  // it alive to the end of the function, as the span below points into it. Any number but 0 and 1
  // gives an empty text.
  const std::string& s = n == 0 ? station_id_ : n == 1 ? user_name_ : std::string();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  push_text(bytes.first(std::min<size_t>(bytes.size(), ValueStack::kMaxItemData)));
}

}  // namespace zq
