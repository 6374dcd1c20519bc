/*
 * Holds the running settings and converts them to and from the stored settings object. The
 * constructor gives usable defaults, reading an object replaces the raw bytes and the number
 * formats together, and apply() then hands the result to the keyboard, screen and status line.
 * Reading alone does not change what those three use.
 */
#include "console/running_settings.h"

#include <algorithm>

namespace zq {

RunningSettings::RunningSettings() {
  const KeyTables keys = KeyTables::delivered();
  tables.upper_case = NationalSettings::default_upper_case_table();
  tables.alt_letters = keys.alt_letters;
  tables.ctrl_letters = keys.ctrl_letters;
  for (int c = 0; c < 256; ++c) {
    // Sorting starts from the upper-case table, so letters that differ only in case collate as
    // equal.
    tables.collating[c] = tables.upper_case[c];
    printer_table[c] = static_cast<uint8_t>(c);
  }
  const ScreenAttributes a;
  const uint8_t attributes[5] = {a.normal, a.highlight, a.extra1, a.extra2, a.input};
  settings = numbers.new_settings_object(attributes);
  settings[kClockAt] = 1;
}

void RunningSettings::read_settings_object(std::span<const uint8_t> object) {
  // Zeros first, so a 16-byte object leaves bytes 16 to 27 zero instead of keeping old values; one
  // longer than 28 is cut.
  settings.fill(0);
  if (object.size() >= NationalSettings::kMinSettingsObjectSize) {
    std::copy_n(object.begin(), std::min<size_t>(object.size(), settings.size()), settings.begin());
  }
  numbers.read_settings_object(settings);
}

std::array<uint8_t, RunningSettings::kSettingsObjectBytes> RunningSettings::new_settings_object()
    const {
  std::array<uint8_t, kSettingsObjectBytes> s{};
  std::copy_n(settings.begin(), 10, s.begin());
  numbers.write_settings_object(s);
  // Set after the number formats are written, so these two bytes hold whatever the formats put
  // there.
  s[10] = 0;
  s[kPanelOptionAt] = 1;
  return s;
}

std::array<uint8_t, 37> RunningSettings::month_block() const {
  std::array<uint8_t, 37> block{};
  // Blanks stand in for letters that a shorter month table does not supply.
  block.fill(' ');
  block[0] = 36;
  std::copy_n(tables.months.begin(), std::min<size_t>(36, tables.months.size()), block.begin() + 1);
  return block;
}

void RunningSettings::apply(Keyboard& keyboard, Screen& screen, StatusLine& status_line) const {
  keyboard.tables().upper_case = tables.upper_case;
  keyboard.tables().alt_letters = tables.alt_letters;
  keyboard.tables().ctrl_letters = tables.ctrl_letters;
  ScreenAttributes& a = screen.attributes();
  // Zero attributes (an object that was zero-filled) keep those in force.
  if (settings[0] != 0) a.normal = settings[0];
  if (settings[1] != 0) a.highlight = settings[1];
  if (settings[2] != 0) a.extra1 = settings[2];
  if (settings[3] != 0) a.extra2 = settings[3];
  if (settings[4] != 0) a.input = settings[4];
  // Comes after the stored colours so that it overrides them.
  if (monochrome) a = ScreenAttributes{};  // the plain ones
  status_line.set_date_order(numbers.date_order);
  status_line.set_clock_display(settings[kClockAt] != 0);
  status_line.reset();
}

}  // namespace zq
