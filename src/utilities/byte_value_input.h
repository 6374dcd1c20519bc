// The number typed for one entry of a character table: digits after the
// first one typed, up to Enter or Tab, shown over the three cells of the
// entry's value. Backspace takes the last digit back; Esc gives up; a
// number above 255 is refused with the error signal and the input goes
// on.

#ifndef ZQ_UTILITIES_BYTE_VALUE_INPUT_H_
#define ZQ_UTILITIES_BYTE_VALUE_INPUT_H_

#include <cstdint>
#include <optional>

#include "console/keyboard.h"
#include "console/screen.h"

namespace zq {

// REQUIRES: `first` is a digit.
// Nothing when the input was given up.
std::optional<uint8_t> read_byte_value(Screen& screen, Keyboard& keyboard,
                                       uint8_t first, int row, int col);

}  // namespace zq

#endif  // ZQ_UTILITIES_BYTE_VALUE_INPUT_H_
