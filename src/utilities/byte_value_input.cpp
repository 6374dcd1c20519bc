/*
 * Collects up to three digits in a string, drawing it again before each key, and converts it only
 * on Enter or Tab. A refused number stays in the string, to be corrected with Backspace.
 */
#include "utilities/byte_value_input.h"

#include <string>

#include "console/commands.h"
#include "utilities/byte_table_grid.h"

namespace zq {

std::optional<uint8_t> read_byte_value(Screen& screen, Keyboard& keyboard,
                                       uint8_t first, int row, int col) {
  constexpr size_t kDigits = 3;
  std::string digits(1, static_cast<char>(first));
  for (;;) {
    screen.set_position(row, col);
    // Padding to three cells wipes a digit taken back.
    screen.put_text((digits + "   ").substr(0, kDigits));
    screen.set_cursor(row, col + static_cast<int>(digits.size()));
    const Key key = keyboard.read_key();
    if (!key.is_command && key.code >= '0' && key.code <= '9' &&
        digits.size() < kDigits) {
      digits += static_cast<char>(key.code);
      continue;
    }
    if (key.is(kCmdBackspace) && !digits.empty()) {
      digits.pop_back();
      continue;
    }
    // Once the digits are all taken back, any key but a digit gives up, so std::stoi never gets an
    // empty string.
    if (key.is(kCmdEscape) || digits.empty()) return std::nullopt;
    if (!key.is(kCmdEnter) && !key.is(kCmdTab)) {
      keyboard.error_signal();
      continue;
    }
    const int value = std::stoi(digits);
    if (ByteTableGrid::takes_value(value)) return static_cast<uint8_t>(value);
    keyboard.error_signal();
  }
}

}  // namespace zq
