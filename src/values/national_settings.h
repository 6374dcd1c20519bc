// The national settings every subsystem reads: the decimal point and
// thousands separator of numbers, the component order of dates and times,
// the month names and the upper-case table.
//
// They start from built-in defaults, are replaced from the system file at
// start and from the database when it is opened, and are edited by the
// national-settings screen of the utilities menu. The two stored forms are
// owned here:
//
// Database settings object (28 bytes; this class reads and writes only
// bytes 5..8 and leaves the others to their owners):
//
//   offset  width  meaning
//   0..4    5      screen attributes (display)
//   5       1      decimal point character
//   6       1      thousands separator character
//   7       1      date order number (1, 2, 3, 5, 6 or 7)
//   8       1      time order number (1, 2, 3, 5, 6 or 7)
//   9       1      a display switch
//   10      1      0
//   11      1      a switch written as 1
//   12      1      a further setting written as 0
//   13..27  15     0
//
// Month block (37 bytes):
//
//   offset  width  meaning
//   0       1      count of the letters that follow (36)
//   1..36   36     twelve month names of three letters, January first

#ifndef ZQ_VALUES_NATIONAL_SETTINGS_H_
#define ZQ_VALUES_NATIONAL_SETTINGS_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zq {

// Component orders of dates (day, month, year) and times (hours, minutes,
// seconds), by order number: the position of the three letters in "DMYDM"
// (1..3), or 4 plus their position in "DYMDY" (5..7); for times "SMHSM"
// and "SHMSH".
//
//   1 DMY / SMH   2 MYD / MHS   3 YDM / HSM
//   5 DYM / SHM   6 YMD / HMS   7 MDY / MSH
enum class DateComponent : uint8_t { kDay, kMonth, kYear };
enum class TimeComponent : uint8_t { kHours, kMinutes, kSeconds };

struct NationalSettings {
  static constexpr int kSettingsObjectSize = 28;
  static constexpr int kMinSettingsObjectSize = 16;
  static constexpr int kDecimalPointOffset = 5;
  static constexpr int kThousandsSeparatorOffset = 6;
  static constexpr int kDateOrderOffset = 7;
  static constexpr int kTimeOrderOffset = 8;
  static constexpr int kMonthNameLength = 3;
  static constexpr int kMonthBlockSize = 37;
  static constexpr uint8_t kDefaultDateOrder = 7;  // month, day, year
  static constexpr uint8_t kDefaultTimeOrder = 6;  // hours, minutes, seconds
  // The order numbers in the sequence the settings screen offers them.
  static constexpr std::array<uint8_t, 6> kOrderNumbers = {1, 2, 3, 5, 6, 7};

  uint8_t decimal_point_char = '.';
  uint8_t thousands_separator_char = ',';
  uint8_t date_order = kDefaultDateOrder;
  uint8_t time_order = kDefaultTimeOrder;
  std::array<uint8_t, 36> month_names = default_month_names();
  std::array<uint8_t, 256> upper_case_table = default_upper_case_table();

  static std::array<uint8_t, 36> default_month_names();
  // ASCII letters and the accented letters of code page 437 that have an
  // upper-case form.
  static std::array<uint8_t, 256> default_upper_case_table();

  static bool is_order_number(int order);

  uint8_t upper(uint8_t c) const { return upper_case_table[c]; }

  // The components of a date or time in the given order (an invalid order
  // number is taken as the default).
  static std::array<DateComponent, 3> date_components(int order);
  static std::array<TimeComponent, 3> time_components(int order);
  // "DMY", "HMS", ...
  static std::string date_order_letters(int order);
  static std::string time_order_letters(int order);
  // The order number of three letters (any case), 0 when they are not an
  // order of D, M, Y (or H, M, S).
  static int date_order_of(std::string_view letters);
  static int time_order_of(std::string_view letters);

  // Three letters of month 1..12.
  std::string_view month_name(int month) const;

  // Takes bytes 5..8 of a database settings object. An object shorter than
  // 16 bytes counts as zero-filled; zero or unusable bytes keep the
  // defaults (a zero-filled object would otherwise leave numbers without
  // a decimal point).
  void read_settings_object(std::span<const uint8_t> object);
  // Writes bytes 5..8. REQUIRES: object.size() >= 9.
  void write_settings_object(std::span<uint8_t> object) const;
  // A fresh 28-byte object for a new database: bytes 5..8 from these
  // settings, byte 11 = 1, `attributes` in bytes 0..4, the rest zero.
  std::array<uint8_t, kSettingsObjectSize> new_settings_object(
      std::span<const uint8_t, 5> attributes) const;

  // The month block; read_month_block takes its letters (from the second
  // byte on) and ignores a block shorter than 37 bytes.
  void read_month_block(std::span<const uint8_t> block);
  std::array<uint8_t, kMonthBlockSize> month_block() const;
};

// The data of the national-settings screen: where choices are shown and
// how keys and the edited month line become settings.
struct NationalSettingsScreen {
  static constexpr int kDateOrderRow = 1;
  static constexpr int kTimeOrderRow = 2;
  static constexpr int kDecimalPointRow = 3;
  static constexpr int kThousandsSeparatorRow = 4;
  static constexpr int kCharacterColumn = 48;
  static constexpr int kMonthRow = 6;
  static constexpr int kMonthColumn = 20;
  static constexpr int kMonthLineLength = 48;
  static constexpr int kChoiceBaseColumn = 29;  // the k-th choice: 29 + 6k
  static constexpr int kChoiceSpacing = 6;
  static constexpr int kChoiceWidth = 3;
  static constexpr int kChoiceRowHighlightColumn = 33;
  static constexpr int kChoiceRowHighlightWidth = 36;

  // The column of the highlighted choice for an order number (29, 35, ...
  // 59 for 1, 2, 3, 5, 6, 7); -1 for an invalid order.
  static int choice_column(int order);
  // The order number chosen with the digit key '1'..'6'; 0 for any other.
  static int order_from_digit_key(uint8_t key);
  // True for the two characters a decimal point or separator may be.
  static bool is_separator_key(uint8_t key) { return key == ',' || key == '.'; }
  // "JAN FEB ... DEC " (48 characters).
  static std::string month_line(const NationalSettings& settings);
  // Takes the three letters at positions 1-3, 5-7, ... of each 4-character
  // group of the edited line. An empty line changes nothing (returns false);
  // a short line is padded with blanks, characters past 48 are ignored.
  static bool apply_month_line(std::string_view line, NationalSettings& settings);
};

}  // namespace zq

#endif  // ZQ_VALUES_NATIONAL_SETTINGS_H_
