// Typing a number into a field shown through a "G", "H" or "N" picture:
// a pure state machine, keys in, field text and value out, driven by
// record entry.
//
// The value is kept as one digit per digit position of the picture; after
// every change it is formatted through the picture again, so separators,
// zero suppression and the sign always show the picture's form.
//
// States:
//   kCalculator  digits enter at the last integer position, the digits
//                before them move left (press_digit); the decimal point
//                key goes to kFraction
//   kFraction    digits overwrite the fraction position under the cursor,
//                which moves right; backspace at the first fraction
//                position goes back to kCalculator
//   kOverwrite   after the first cursor command (Left, Right, Home, End):
//                every "Z" and "*" position shows a digit and digits
//                overwrite the position under the cursor
//   kDone        Enter, Tab, Shift+Tab, Up, Down, Esc or any other command
//                ended the entry; end_command() tells which
//
// Fixed-digit pictures ("N") start in kOverwrite at the first position.
// The first character that changes the value clears it first (the old
// value is replaced, not edited), unless a cursor command came before it.

#ifndef ZQ_VALUES_NUMBER_ENTRY_H_
#define ZQ_VALUES_NUMBER_ENTRY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "values/entry_key.h"
#include "values/packed_decimal.h"
#include "values/picture.h"

namespace zq {

class NumberEntry {
 public:
  enum class State : uint8_t { kCalculator, kFraction, kOverwrite, kDone };
  enum class Outcome : uint8_t {
    kChanged,   // the text may have changed
    kIgnored,   // a character that cannot be part of a number
    kRefused,   // a key not allowed here (beep): no room, no sign, ...
    kDone,      // the entry ended
  };

  // REQUIRES: picture is a "G", "H" or "N" picture.
  NumberEntry(const Picture& picture, const PackedDecimal& value);

  Outcome press(EntryKey key);

  State state() const { return state_; }
  bool done() const { return state_ == State::kDone; }
  // The field's text (picture.width characters) and the cursor in it.
  const std::string& text() const { return text_; }
  int cursor() const;
  // True once a key changed the value.
  bool changed() const { return changed_; }
  // The command that ended the entry. REQUIRES: done().
  uint8_t end_command() const { return end_command_; }

  // The entered value (the original one while nothing was changed). For
  // "N" pictures the positional integer.
  PackedDecimal value() const;
  // The value for a 32-bit field with `decimals` places: value x 10^decimals
  // truncated (exact, since no more decimals can be typed).
  int32_t value_int32(int decimals) const;

 private:
  int integer_positions() const { return static_cast<int>(digits_.size()) - decimals_; }
  void clear_on_first_change();
  void remove_digit(int k);
  void refresh();
  Outcome press_character(uint8_t c);
  Outcome press_command(uint8_t c);
  Outcome end(uint8_t c);

  Picture picture_;          // as given
  Picture shown_;            // the picture the text is formatted through
  bool fixed_digits_;
  int decimals_;
  std::vector<int> positions_;  // text index of each digit position
  std::vector<uint8_t> digits_; // one digit per position, integer part first
  bool negative_ = false;
  PackedDecimal original_;
  State state_ = State::kCalculator;
  int at_ = 0;               // index into digits_ under the cursor
  bool cursor_moved_ = false;
  bool changed_ = false;
  uint8_t end_command_ = 0;
  std::string text_;
};

}  // namespace zq

#endif  // ZQ_VALUES_NUMBER_ENTRY_H_
