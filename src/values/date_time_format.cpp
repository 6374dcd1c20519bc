/*
 * Turns day numbers and seconds of the day into text through a picture's layout, and typed text
 * back into numbers. Both directions choose the style by the same test, letters for a date layout
 * without digit positions and digit groups for all else, so text is read back in the style it was
 * shown in. The calendar functions do the arithmetic and decide what is valid. When reading, an
 * entry of nothing but zeros is settled as 0 before the calendar is asked.
 */
#include "values/date_time_format.h"

#include <algorithm>
#include <array>

namespace zq {

namespace {

bool is_digit_position(char c) { return c == '9' || c == 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_letter(char c) { char u = upper_ascii(c); return u >= 'A' && u <= 'Z'; }

bool has_digit_positions(const std::string& layout) {
  return std::any_of(layout.begin(), layout.end(), is_digit_position);
}

// The three components in the picture's order.
std::array<int, 3> components_in_order(uint32_t value, const Picture& p) {
  std::array<int, 3> c{};
  if (p.is_date()) {
    CalendarDate d = day_number_to_date(value);
    auto order = NationalSettings::date_components(p.order);
    for (int i = 0; i < 3; ++i) {
      c[i] = order[i] == DateComponent::kDay     ? d.day
             : order[i] == DateComponent::kMonth ? d.month
                                                 : d.year;
    }
  } else {
    TimeOfDay t = seconds_to_time(value);
    auto order = NationalSettings::time_components(p.order);
    for (int i = 0; i < 3; ++i) {
      c[i] = order[i] == TimeComponent::kHours     ? t.hours
             : order[i] == TimeComponent::kMinutes ? t.minutes
                                                   : t.seconds;
    }
  }
  return c;
}

// The letter class of a letter-layout position: 'M', 'D' or 'Y'.
char letter_class(char c) {
  char u = upper_ascii(c);
  return u == 'M' || u == 'D' ? u : 'Y';
}

// Walks the layout from the right, and each letter takes the lowest digit left in its own
// component. Day number 36464, 31 December 1999, through "DD.MM.YY" gives 9, 9, then 2, 1, then 1,
// 3: "31.12.99". The index is signed so that the loop can end below 0.
std::string format_letters(uint32_t value, const Picture& p) {
  CalendarDate d = day_number_to_date(value);
  std::string out = p.layout;
  int month = d.month, day = d.day, year = d.year;
  for (int i = static_cast<int>(out.size()) - 1; i >= 0; --i) {
    char& c = out[static_cast<size_t>(i)];
    if (!is_letter(c)) continue;
    char kind = letter_class(c);
    // A reference, so the division below uses up the digit for the next position of the same
    // letter, even if other characters stand between.
    int& v = kind == 'M' ? month : kind == 'D' ? day : year;
    c = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return out;
}

std::string format_groups(uint32_t value, const Picture& p) {
  std::array<int, 3> components = components_in_order(value, p);
  std::string out = p.layout;
  // Runs are found left to right; each is then filled from its right end.
  int run = 0;
  size_t i = 0;
  while (i < out.size()) {
    if (!is_digit_position(out[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < out.size() && is_digit_position(out[end])) ++end;
    // A fourth run has no component and is filled as 0. With hours first, 3723 seconds through
    // "Z9:99" gives " 1:02", and the seconds are not shown.
    int v = run < 3 ? components[static_cast<size_t>(run)] : 0;
    // The test compares k before lowering it, so the body sees end - 1 down to i and the unsigned
    // k never wraps.
    for (size_t k = end; k-- > i;) {
      bool blank = out[k] == 'Z' && v == 0;
      out[k] = blank ? ' ' : static_cast<char>('0' + v % 10);
      v /= 10;
    }
    ++run;
    // Moves past the filled run, since a 9 just written there would look like a digit position
    // again.
    i = end;
  }
  return out;
}

std::optional<uint32_t> parse_letters(std::string_view text, const Picture& p,
                                      int year_window) {
  int month = 0, day = 0, year = 0;
  bool month_seen = false, day_seen = false;
  for (size_t i = 0; i < p.layout.size() && i < text.size(); ++i) {
    // Text and layout are matched position by position, so the digits must stand under their
    // letters; a blank under a letter is skipped.
    if (!is_letter(p.layout[i]) || !is_digit(text[i])) continue;
    char kind = letter_class(p.layout[i]);
    int digit = text[i] - '0';
    if (kind == 'M') {
      // The cap prevents overflow on long input and is still too large for any month or day, so
      // such an entry is refused later.
      month = std::min(month * 10 + digit, 9999);
      month_seen = true;
    } else if (kind == 'D') {
      day = std::min(day * 10 + digit, 9999);
      day_seen = true;
    } else {
      year = std::min(year * 10 + digit, 99999);
    }
  }
  // Comes before the defaults below, which would otherwise make a date out of an empty entry.
  if (month == 0 && day == 0 && year == 0) return 0u;
  // The default is for a component without any digit; a typed 00 stays 0 and is refused.
  if (!month_seen) month = 1;
  if (!day_seen) day = 1;
  auto n = date_to_day_number(day, month, year, year_window);
  if (!n) return std::nullopt;
  return *n;
}

// Any character that is not a digit separates numbers, and only the picture's order is used, not
// its layout. Text after the third number is ignored.
std::optional<uint32_t> parse_groups(std::string_view text, const Picture& p,
                                     int year_window) {
  std::array<int, 3> numbers{};
  int count = 0;
  size_t i = 0;
  while (i < text.size() && count < 3) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    int v = 0;
    while (i < text.size() && is_digit(text[i])) {
      v = std::min(v * 10 + (text[i] - '0'), 99999);
      ++i;
    }
    numbers[static_cast<size_t>(count++)] = v;
  }
  // Covers empty text as well as a typed midnight, both of which are 0.
  if (numbers[0] == 0 && numbers[1] == 0 && numbers[2] == 0) return 0u;

  if (p.is_time()) {
    int h = 0, m = 0, s = 0;
    auto order = NationalSettings::time_components(p.order);
    for (int k = 0; k < 3; ++k) {
      int& c = order[k] == TimeComponent::kHours     ? h
               : order[k] == TimeComponent::kMinutes ? m
                                                     : s;
      // Numbers not typed are 0: "13:05" with hours first is 13 * 3600 + 5 * 60 = 47100.
      c = numbers[static_cast<size_t>(k)];
    }
    auto seconds = time_to_seconds(h, m, s);
    if (!seconds) return std::nullopt;
    return *seconds;
  }
  int day = 0, month = 0, year = 0;
  auto order = NationalSettings::date_components(p.order);
  for (int k = 0; k < 3; ++k) {
    int& c = order[k] == DateComponent::kDay     ? day
             : order[k] == DateComponent::kMonth ? month
                                                 : year;
    c = numbers[static_cast<size_t>(k)];
  }
  // Here a typed 0 also becomes 1, unlike in parse_letters. With the day first, "5" alone is 5
  // January.
  day = std::max(day, 1);
  month = std::max(month, 1);
  // A day and month alone fall in a leap year (1904, or 2004 with a year
  // window above 4), so that 29 February is accepted.
  if (count <= 2 && year == 0) year = 4;
  // A year typed as 0 in a third number is still 0 here, and the window decides between 1900 and
  // 2000.
  auto n = date_to_day_number(day, month, year, year_window);
  if (!n) return std::nullopt;
  return *n;
}

}  // namespace

std::string format_date_time(uint32_t value, const Picture& p) {
  if (p.is_date() && !has_digit_positions(p.layout)) return format_letters(value, p);
  return format_groups(value, p);
}

std::optional<uint32_t> parse_date_time(std::string_view text, const Picture& p,
                                        int year_window) {
  if (p.is_date() && !has_digit_positions(p.layout)) {
    return parse_letters(text, p, year_window);
  }
  return parse_groups(text, p, year_window);
}

}  // namespace zq
