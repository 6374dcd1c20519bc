/*
 * Keys typed into a number field are turned into changes of a digit array, from which both the
 * value and the displayed text are derived. The constructor fills the array by formatting the old
 * value with every digit position visible. After that, press() hands each key to the character or
 * command handler and reformats the text when the handler reports a change. Until changed_ is set,
 * value() returns the original value rather than one rebuilt from the digits. Once the entry is
 * done, further keys have no effect.
 */
#include "values/number_entry.h"

#include <algorithm>
#include <cassert>

#include "values/number_format.h"

namespace zq {

namespace {

bool is_digit_position(const Picture& p, char c) {
  return c == '9' || c == 'Z' || (c == '*' && p.kind == PictureKind::kEditedNumber);
}

// The picture with every "Z" and "*" position shown as a digit.
Picture all_digits(const Picture& p) {
  Picture shown = p;
  for (char& c : shown.layout) {
    if (c == 'Z' || c == '*') c = '9';
  }
  if (shown.kind == PictureKind::kEditedNumber) picture_internal::analyze_edited_layout(shown);
  return shown;
}

}  // namespace

// decimals_ is computed from fixed_digits_, which works because fixed_digits_ is declared before
// it; keep that order in the class.
NumberEntry::NumberEntry(const Picture& picture, const PackedDecimal& value)
    : picture_(picture),
      shown_(picture),
      fixed_digits_(picture.kind == PictureKind::kFixedDigits),
      decimals_(fixed_digits_ ? 0 : picture.decimals),
      original_(value) {
  assert(picture.kind == PictureKind::kFixedDigits ||
         (picture.kind == PictureKind::kEditedNumber && picture.letter != 'F'));
  // Maps digit indexes to text indexes: a layout "ZZ9.99" gives 0, 1, 2, 4, 5, skipping the point.
  for (size_t i = 0; i < picture.layout.size(); ++i) {
    if (is_digit_position(picture, picture.layout[i])) positions_.push_back(static_cast<int>(i));
  }
  digits_.assign(positions_.size(), 0);

  // The digits of the value as every position would show them.
  std::string padded = format_number(value, all_digits(picture));
  // A character other than a digit at any digit position means the value could not be laid out, so
  // editing starts from all zeros. original_ is kept, and value() still returns it until a key
  // changes something.
  bool fits = true;
  size_t k = 0;
  for (int index : positions_) {
    char c = padded[static_cast<size_t>(index)];
    if (c < '0' || c > '9') fits = false;
    else digits_[k] = static_cast<uint8_t>(c - '0');
    ++k;
  }
  if (!fits) std::fill(digits_.begin(), digits_.end(), 0);  // shown as overflow
  // The sign is dropped when all the digits taken over are zero, so a value too small to show does
  // not start as negative.
  negative_ = !fixed_digits_ && decimal_sign(value) &&
              std::any_of(digits_.begin(), digits_.end(), [](uint8_t d) { return d != 0; });

  if (fixed_digits_) {
    state_ = State::kOverwrite;
    at_ = 0;
  } else if (integer_positions() == 0) {
    state_ = State::kFraction;
    at_ = 0;
  } else {
    at_ = integer_positions() - 1;
  }
  format_number(value, shown_, text_);
}

int NumberEntry::cursor() const {
  return positions_.empty() ? 0 : positions_[static_cast<size_t>(at_)];
}

PackedDecimal NumberEntry::value() const {
  // Returning the original keeps any decimals that the picture has no positions for.
  if (!changed_) return original_;
  std::string text;
  for (size_t i = 0; i < digits_.size(); ++i) {
    // The point goes before the first fraction digit: 0 1 2 3 4 with two decimals becomes
    // "012.34". Without decimals the index is never reached and no point is added.
    if (static_cast<int>(i) == integer_positions()) text += '.';
    text += static_cast<char>('0' + digits_[i]);
  }
  PackedDecimal v = decimal_parse(text);
  if (negative_) decimal_negate(v);
  return v;
}

int32_t NumberEntry::value_int32(int decimals) const {
  PackedDecimal v = value();
  decimal_scale(v, decimals);
  return decimal_to_int32(v);
}

void NumberEntry::clear_on_first_change() {
  // Acts only before the first change, so callers must call it before they set changed_.
  if (changed_ || cursor_moved_) return;
  std::fill(digits_.begin(), digits_.end(), 0);
  negative_ = false;
}

// The gap closes towards the decimal point's far side, so the other part of the number stays put.
// With 123.45, removing index 2 gives 012.45 and removing index 3 gives 123.50. Fixed-digit
// pictures count as all integer positions. REQUIRES: k is a valid index.
void NumberEntry::remove_digit(int k) {
  const int n = static_cast<int>(digits_.size());
  if (k < integer_positions()) {  // the digits to its left move right
    for (int i = k; i > 0; --i) digits_[static_cast<size_t>(i)] = digits_[static_cast<size_t>(i - 1)];
    digits_[0] = 0;
  } else {                        // the digits to its right move left
    for (int i = k; i < n - 1; ++i) digits_[static_cast<size_t>(i)] = digits_[static_cast<size_t>(i + 1)];
    digits_[static_cast<size_t>(n - 1)] = 0;
  }
  if (std::all_of(digits_.begin(), digits_.end(), [](uint8_t d) { return d == 0; })) {
    negative_ = false;
  }
}

// Needed after cursor moves too: the value is the same then, but shown_ may have changed.
void NumberEntry::refresh() { format_number(value(), shown_, text_); }

NumberEntry::Outcome NumberEntry::press(EntryKey key) {
  if (state_ == State::kDone) return Outcome::kDone;
  Outcome outcome = key.is_command ? press_command(key.code) : press_character(key.code);
  if (outcome == Outcome::kChanged) refresh();
  return outcome;
}

NumberEntry::Outcome NumberEntry::press_character(uint8_t c) {
  const int last = static_cast<int>(digits_.size()) - 1;
  if (c >= '0' && c <= '9') {
    clear_on_first_change();
    if (state_ == State::kCalculator) {
      const int n = integer_positions();
      // A leading nonzero digit would be lost by the shift. With three positions, 012 and '3' give
      // 123, and a further digit is refused. The first digit typed over an old value always fits,
      // because the clearing came before.
      if (digits_[0] != 0) return Outcome::kRefused;  // no room left
      for (int i = 0; i < n - 1; ++i) digits_[static_cast<size_t>(i)] = digits_[static_cast<size_t>(i + 1)];
      digits_[static_cast<size_t>(n - 1)] = static_cast<uint8_t>(c - '0');
    } else {
      digits_[static_cast<size_t>(at_)] = static_cast<uint8_t>(c - '0');
      // The cursor stops at the last position, where further digits overwrite one another.
      at_ = std::min(at_ + 1, last);
    }
    changed_ = true;
    return Outcome::kChanged;
  }
  if (c == '-' || c == '+') {
    if (fixed_digits_) return Outcome::kIgnored;
    // Tested before the clearing, so a refused minus leaves the old value intact.
    if (c == '-' && !picture_.allows_negative()) return Outcome::kRefused;
    clear_on_first_change();
    negative_ = c == '-';
    changed_ = true;
    return Outcome::kChanged;
  }
  if (c == picture_.decimal_point && !fixed_digits_) {
    if (decimals_ == 0) return Outcome::kRefused;
    // changed_ stays unset, so the old value is still cleared by the next digit: '.' and '5' typed
    // over 12.34 give 0.50. In kOverwrite only the cursor moves.
    if (state_ == State::kCalculator) state_ = State::kFraction;
    at_ = integer_positions();
    return Outcome::kChanged;
  }
  return Outcome::kIgnored;
}

NumberEntry::Outcome NumberEntry::press_command(uint8_t c) {
  const int last = static_cast<int>(digits_.size()) - 1;
  // The first cursor command switches to the all-digits picture for the rest of the entry. Setting
  // cursor_moved_ makes later digits edit the old value instead of clearing it.
  auto move_to = [&](int k) {
    if (state_ != State::kOverwrite) {
      state_ = State::kOverwrite;
      shown_ = all_digits(picture_);
    }
    cursor_moved_ = true;
    at_ = std::clamp(k, 0, last);
    return Outcome::kChanged;
  };
  switch (c) {
    case command::kLeft: return move_to(at_ - 1);
    case command::kRight: return move_to(at_ + 1);
    case command::kHome: return move_to(0);
    case command::kEnd: return move_to(last);
    case command::kBackspace:
      if (state_ == State::kCalculator) {
        // The cursor stays at the last integer position while the digits before it move right, so
        // 123 becomes 012.
        remove_digit(integer_positions() - 1);
      } else if (state_ == State::kFraction && at_ == integer_positions()) {
        if (integer_positions() == 0) return Outcome::kRefused;
        state_ = State::kCalculator;  // back before the decimal point
        at_ = integer_positions() - 1;
        return Outcome::kChanged;
      } else {
        if (at_ == 0) return Outcome::kRefused;
        // The cursor steps back first, so the digit removed is the one to its left.
        remove_digit(--at_);
      }
      changed_ = true;
      return Outcome::kChanged;
    case command::kDelete:
      remove_digit(state_ == State::kCalculator ? integer_positions() - 1 : at_);
      changed_ = true;
      return Outcome::kChanged;
    case command::kClearToEnd:
      // The digit under the cursor is cleared as well: with the cursor at index 1, 123 becomes
      // 100.
      std::fill(digits_.begin() + at_, digits_.end(), 0);
      if (std::all_of(digits_.begin(), digits_.end(), [](uint8_t d) { return d == 0; })) {
        negative_ = false;
      }
      changed_ = true;
      return Outcome::kChanged;
    default:
      return end(c);
  }
}

// Escape is handled like every other ending command and value() keeps what was typed, so a caller
// that wants to drop the entry has to look at end_command().
NumberEntry::Outcome NumberEntry::end(uint8_t c) {
  state_ = State::kDone;
  end_command_ = c;
  return Outcome::kDone;
}

}  // namespace zq
