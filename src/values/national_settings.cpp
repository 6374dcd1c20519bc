/*
 * Order numbers, order letters, stored bytes and screen text are converted into one another here,
 * with NationalSettings holding the values in between. The date and time functions share two
 * helpers that look orders up in five-letter cycles, so a number turned into letters and back
 * gives the same number. Reading from a settings object replaces unusable bytes with defaults,
 * while writing copies the fields out as they stand. The screen functions reach the settings
 * through the month names and the list of order numbers, and keep no state of their own.
 */
#include "values/national_settings.h"

#include <algorithm>

namespace zq {

namespace {

// Must stay exactly 36 letters, because default_month_names() copies all of it into a 36-byte
// array.
constexpr std::string_view kDefaultMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// Order n as a start position in one of two letter cycles.
std::string order_letters(int order, std::string_view first_cycle,
                          std::string_view second_cycle, int default_order) {
  // The substitution comes before the arithmetic below, so start is always 0..2 and three letters
  // can be taken from either cycle. Order 6 uses the second cycle with start 6 - 4 - 1 = 1, which
  // turns "SHMSH" into "HMS".
  if (!NationalSettings::is_order_number(order)) order = default_order;
  std::string_view cycle = order <= 3 ? first_cycle : second_cycle;
  int start = (order <= 3 ? order : order - 4) - 1;
  return std::string(cycle.substr(static_cast<size_t>(start), 3));
}

// The inverse of order_letters(). The two cycles together contain the six arrangements of three
// different letters, so at most one comparison matches. "YMD" is found at start 1 of "DYMDY" and
// gives 1 + 5 = 6.
int order_of(std::string_view letters, std::string_view first_cycle,
             std::string_view second_cycle) {
  // substr() near the end of a cycle is never shorter than three here, so other lengths could not
  // match anyway; 0 is free to mean "none" since orders start at 1.
  if (letters.size() != 3) return 0;
  std::string upper(letters);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (int start = 0; start < 3; ++start) {
    if (first_cycle.substr(static_cast<size_t>(start), 3) == upper) return start + 1;
    if (second_cycle.substr(static_cast<size_t>(start), 3) == upper) return start + 5;
  }
  return 0;
}

}  // namespace

std::array<uint8_t, 36> NationalSettings::default_month_names() {
  std::array<uint8_t, 36> names{};
  std::copy(kDefaultMonths.begin(), kDefaultMonths.end(), names.begin());
  return names;
}

std::array<uint8_t, 256> NationalSettings::default_upper_case_table() {
  std::array<uint8_t, 256> table{};
  // The identity mapping goes in first, so a character without an upper-case form maps to itself;
  // the two later steps overwrite only their own entries.
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 'A');
  // Code page 437: c-cedilla, u-umlaut, e-acute, a-umlaut, a-ring, ae,
  // o-umlaut, n-tilde.
  const uint8_t pairs[][2] = {{135, 128}, {129, 154}, {130, 144}, {132, 142},
                              {134, 143}, {145, 146}, {148, 153}, {164, 165}};
  for (const auto& p : pairs) table[p[0]] = p[1];
  return table;
}

bool NationalSettings::is_order_number(int order) {
  // Number 4 is the gap between the two cycles: 1..3 are starts in the first, 5..7 starts in the
  // second.
  return order >= 1 && order <= 7 && order != 4;
}

std::string NationalSettings::date_order_letters(int order) {
  return order_letters(order, "DMYDM", "DYMDY", kDefaultDateOrder);
}

std::string NationalSettings::time_order_letters(int order) {
  return order_letters(order, "SMHSM", "SHMSH", kDefaultTimeOrder);
}

int NationalSettings::date_order_of(std::string_view letters) {
  return order_of(letters, "DMYDM", "DYMDY");
}

int NationalSettings::time_order_of(std::string_view letters) {
  return order_of(letters, "SMHSM", "SHMSH");
}

std::array<DateComponent, 3> NationalSettings::date_components(int order) {
  std::array<DateComponent, 3> components{};
  std::string letters = date_order_letters(order);
  for (int i = 0; i < 3; ++i) {
    // The last branch needs no test, because the letters come from a valid cycle even when order
    // is invalid.
    components[i] = letters[i] == 'D'   ? DateComponent::kDay
                    : letters[i] == 'M' ? DateComponent::kMonth
                                        : DateComponent::kYear;
  }
  return components;
}

std::array<TimeComponent, 3> NationalSettings::time_components(int order) {
  std::array<TimeComponent, 3> components{};
  std::string letters = time_order_letters(order);
  for (int i = 0; i < 3; ++i) {
    components[i] = letters[i] == 'H'   ? TimeComponent::kHours
                    : letters[i] == 'M' ? TimeComponent::kMinutes
                                        : TimeComponent::kSeconds;
  }
  return components;
}

// The result points into month_names, so it lasts only as long as this object and shows later
// changes to the names. Month 3 starts at byte (3 - 1) * 3 = 6. A month outside 1..12 gives an
// empty view.
std::string_view NationalSettings::month_name(int month) const {
  if (month < 1 || month > 12) return {};
  return std::string_view(reinterpret_cast<const char*>(month_names.data()) +
                              (month - 1) * kMonthNameLength,
                          kMonthNameLength);
}

void NationalSettings::read_settings_object(std::span<const uint8_t> object) {
  // The return leaves the four fields as they were, whereas an unusable byte in a long enough
  // object sets its field to the default.
  if (object.size() < kMinSettingsObjectSize) return;  // zero-filled: defaults
  uint8_t point = object[kDecimalPointOffset];
  uint8_t separator = object[kThousandsSeparatorOffset];
  decimal_point_char = point != 0 ? point : '.';
  thousands_separator_char = separator != 0 ? separator : ',';
  int date = object[kDateOrderOffset];
  int time = object[kTimeOrderOffset];
  date_order = static_cast<uint8_t>(is_order_number(date) ? date : kDefaultDateOrder);
  time_order = static_cast<uint8_t>(is_order_number(time) ? time : kDefaultTimeOrder);
}

void NationalSettings::write_settings_object(std::span<uint8_t> object) const {
  object[kDecimalPointOffset] = decimal_point_char;
  object[kThousandsSeparatorOffset] = thousands_separator_char;
  object[kDateOrderOffset] = date_order;
  object[kTimeOrderOffset] = time_order;
}

std::array<uint8_t, NationalSettings::kSettingsObjectSize>
NationalSettings::new_settings_object(std::span<const uint8_t, 5> attributes) const {
  std::array<uint8_t, kSettingsObjectSize> object{};
  std::copy(attributes.begin(), attributes.end(), object.begin());
  write_settings_object(object);
  // Set after the attributes and bytes 5..8 are in place; none of these ranges overlap, and bytes
  // left out stay zero from the initializer.
  object[11] = 1;
  return object;
}

void NationalSettings::read_month_block(std::span<const uint8_t> block) {
  if (block.size() < kMonthBlockSize) return;
  // The count in byte 0 is not checked, and bytes after the 37th are ignored.
  std::copy(block.begin() + 1, block.begin() + kMonthBlockSize, month_names.begin());
}

std::array<uint8_t, NationalSettings::kMonthBlockSize> NationalSettings::month_block() const {
  std::array<uint8_t, kMonthBlockSize> block{};
  block[0] = static_cast<uint8_t>(month_names.size());
  std::copy(month_names.begin(), month_names.end(), block.begin() + 1);
  return block;
}

int NationalSettingsScreen::choice_column(int order) {
  const auto& orders = NationalSettings::kOrderNumbers;
  auto it = std::find(orders.begin(), orders.end(), order);
  // Orders are matched by place in the list, not by value: order 5 is at index 3, so its column is
  // 29 + 6 * 4 = 53.
  if (it == orders.end()) return -1;
  // The k-th choice (counted from 1) stands at 29 + 6k.
  return kChoiceBaseColumn + kChoiceSpacing * (static_cast<int>(it - orders.begin()) + 1);
}

int NationalSettingsScreen::order_from_digit_key(uint8_t key) {
  if (key < '1' || key > '6') return 0;
  int d = key - '0';
  // Skips the unused number 4, so '4' gives 5 and '6' gives 7.
  return d > 3 ? d + 1 : d;
}

std::string NationalSettingsScreen::month_line(const NationalSettings& settings) {
  std::string line;
  for (int month = 1; month <= 12; ++month) {
    // Each month adds three letters and a blank, 48 characters in all, which is the layout
    // apply_month_line() takes apart.
    line += settings.month_name(month);
    line += ' ';
  }
  return line;
}

bool NationalSettingsScreen::apply_month_line(std::string_view line,
                                              NationalSettings& settings) {
  if (line.empty()) return false;
  // Cutting and padding to 48 characters keeps every index below in range, whatever the length of
  // the line.
  std::string padded(line.substr(0, kMonthLineLength));
  padded.resize(kMonthLineLength, ' ');
  for (int month = 0; month < 12; ++month) {
    for (int i = 0; i < NationalSettings::kMonthNameLength; ++i) {
      // Three stored letters come from each group of four, and the fourth character is dropped.
      // March (month 2 here) goes from line positions 8..10 to bytes 6..8.
      settings.month_names[static_cast<size_t>(month * 3 + i)] =
          static_cast<uint8_t>(padded[static_cast<size_t>(month * 4 + i)]);
    }
  }
  return true;
}

}  // namespace zq
