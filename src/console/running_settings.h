// The settings the program runs with: the national tables and number
// formats, the printer translation table and the screen settings. Start-up
// takes them from the system file; opening a database replaces them with
// the database's own.
//
// The database settings object (28 bytes, element 6 of root 3 of a
// structure file):
//
//   byte  content
//   0     normal text attribute
//   1     highlight attribute
//   2, 3  the two extra field attributes
//   4     input attribute
//   5     decimal point character
//   6     thousands separator character
//   7, 8  date order code, time order code
//   9     status-line clock: 0 off, 1 on
//   10    0
//   11    a display option of the panels (1 in new databases)
//   12    status-word bit 3 setting

#ifndef ZQ_CONSOLE_RUNNING_SETTINGS_H_
#define ZQ_CONSOLE_RUNNING_SETTINGS_H_

#include <array>
#include <cstdint>
#include <span>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/status_line.h"
#include "console/system_file.h"
#include "values/national_settings.h"

namespace zq {

struct RunningSettings {
  static constexpr int kSettingsObjectBytes = 28;
  static constexpr int kClockAt = 9;
  static constexpr int kPanelOptionAt = 11;

  NationalTables tables;
  NationalSettings numbers;
  std::array<uint8_t, 256> printer_table{};
  std::array<uint8_t, kSettingsObjectBytes> settings{};
  // A monochrome display (forced with /M): fixed attributes replace the
  // stored colours.
  bool monochrome = false;

  RunningSettings();

  // Takes a settings object (one shorter than 16 bytes counts as zeros).
  void read_settings_object(std::span<const uint8_t> object);
  // The settings object of a new database from the running settings.
  std::array<uint8_t, kSettingsObjectBytes> new_settings_object() const;
  // The month block: a count byte and the 36 letters.
  std::array<uint8_t, 37> month_block() const;

  // Puts the settings into force: the keyboard's tables, the screen's
  // attributes and the status line.
  void apply(Keyboard& keyboard, Screen& screen, StatusLine& status_line) const;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_RUNNING_SETTINGS_H_
