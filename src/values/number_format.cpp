// Formatting numbers through "G", "H", "F" and "N" pictures, and reading
// them back.
//
// An edited number is built from right to left over its layout: a
// trailing sign or suffix first, then each digit position takes the next
// digit from the right; at the first "Z" or "*" position left of the
// point that has no digit left the floating prefix (a currency sign, say)
// and the floating sign are placed, and the remaining positions take the
// fill (blank, or "*" for cheque protection). Whatever has not been placed
// when the layout is exhausted goes to the left end.

#include "values/number_format.h"

#include <algorithm>
#include <cassert>

namespace zq {

namespace {

using Lead = Picture::LeadingSign;
using Trail = Picture::TrailingSign;

bool is_digit_position(char c) { return c == '9' || c == 'Z' || c == '*'; }

// The integer digits of x * 10^decimals rounded half up, most significant
// first without leading zeros.
struct ScaledDigits {
  static constexpr int kMaxShown = PackedDecimal::kDigits;
  char digits[kMaxShown] = {};
  int count = 0;  // may exceed kMaxShown (then no digits are kept)
  bool negative = false;
};

ScaledDigits scaled_digits(PackedDecimal x, int decimals) {
  ScaledDigits r;
  decimal_round_scaled(x, decimals);
  int e = decimal_exponent(x);
  if (decimal_is_zero(x) || e <= 0) return r;
  if (e > ScaledDigits::kMaxShown) {
    r.count = e;  // too many for any picture
    r.negative = decimal_sign(x);
    return r;
  }
  for (int i = 0; i < e; ++i) {
    int d = decimal_digit(x, i);
    if (r.count == 0 && d == 0) continue;
    r.digits[r.count++] = static_cast<char>('0' + d);
  }
  r.negative = r.count > 0 && decimal_sign(x);
  return r;
}

// REQUIRES: p is an analyzed edited-number layout.
void format_edited(const ScaledDigits& value, const Picture& p, std::string& out) {
  const std::string& s = p.layout;
  const int n = static_cast<int>(s.size());
  out.assign(static_cast<size_t>(n), ' ');
  if (p.letter == 'H' && value.count == 0) return;  // zero shows as blanks

  const bool overflow = value.count > p.digit_positions;
  const bool negative = value.negative;
  const bool star_fill = s.find('*') != std::string::npos;
  const size_t first_nine = s.find('9');
  const int prefix_start = p.leading_sign == Lead::kNone ? 0 : 1;
  const bool special_last =
      p.leading_sign == Lead::kParentheses || p.trailing_sign != Trail::kNone;
  auto is_prefix = [&](int i) {
    uint8_t c = static_cast<uint8_t>(s[static_cast<size_t>(i)]);
    return i >= prefix_start && i < p.first_digit_index && i != p.point_index &&
           c != p.thousands_separator;
  };

  int pos = n;
  auto emit = [&](char c) {
    assert(pos > 0);
    out[static_cast<size_t>(--pos)] = c;
  };
  bool floated = false;
  auto place_float = [&] {
    for (int i = p.first_digit_index - 1; i >= prefix_start; --i) {
      if (is_prefix(i)) emit(s[static_cast<size_t>(i)]);
    }
    if (p.leading_sign == Lead::kMinus) emit(negative ? '-' : ' ');
    if (p.leading_sign == Lead::kPlusMinus) emit(negative ? '-' : '+');
    floated = true;
  };

  int next = value.count - 1;        // next digit, from the right
  bool blanking_fraction = true;     // trailing fraction zeros still blank
  bool fraction_blank = true;        // every fraction position so far blank
  bool any_fraction = false;
  for (int i = n - 1; i >= 0; --i) {
    const char c = s[static_cast<size_t>(i)];
    if (i == n - 1 && special_last) {
      if (p.leading_sign == Lead::kParentheses) emit(negative ? ')' : ' ');
      else if (p.trailing_sign == Trail::kMinus) emit(negative ? '-' : ' ');
      else emit(negative ? '-' : '+');
      continue;
    }
    if (i == 0 && p.leading_sign != Lead::kNone) continue;  // placed later
    if (is_digit_position(c)) {
      if (overflow) {
        emit('*');
      } else if (p.point_index >= 0 && i > p.point_index) {
        char d = next >= 0 ? value.digits[next--] : '0';
        any_fraction = true;
        if (c != '9' && blanking_fraction && d == '0') {
          emit(c == '*' ? '*' : ' ');
        } else {
          emit(d);
          blanking_fraction = fraction_blank = false;
        }
      } else if (next >= 0) {
        emit(value.digits[next--]);
      } else if (c == '9') {
        emit('0');
      } else {
        if (!floated) place_float();
        emit(c == '*' ? '*' : ' ');
      }
    } else if (i == p.point_index) {
      emit(!overflow && any_fraction && fraction_blank ? ' ' : static_cast<char>(p.decimal_point));
    } else if (static_cast<uint8_t>(c) == p.thousands_separator) {
      bool digits_left = overflow || next >= 0 ||
                         (first_nine != std::string::npos && static_cast<int>(first_nine) < i);
      emit(digits_left ? c : (star_fill ? '*' : ' '));
    } else if (i < p.first_digit_index) {
      continue;  // floating prefix, placed with the sign
    } else if (i > p.last_digit_index) {
      emit(negative ? c : ' ');  // suffix shown for negative values only
    } else {
      emit(c);
    }
  }
  if (!floated) place_float();
  if (p.leading_sign == Lead::kParentheses) emit(negative ? '(' : ' ');
  assert(pos == 0);
}

// "F": a layout of the picture's width made for the value at hand.
void format_fitted(const PackedDecimal& x, const Picture& p, std::string& out) {
  const int w = p.width;
  const bool forced_digit = p.fit_position != 'Z';
  if (decimal_is_zero(x)) {
    out.assign(static_cast<size_t>(w), ' ');
    if (forced_digit) out.back() = '0';
    return;
  }
  PackedDecimal v = x;
  decimal_add(v, kDecimalZero);  // normal form
  const bool negative = decimal_sign(v);
  const int e = decimal_exponent(v);
  const int integer_digits = std::max(e, 0);
  const int fraction_digits = std::max(decimal_significant_digits(v) - e, 0);
  const int room = w - (negative ? 1 : 0) - std::max(integer_digits, forced_digit ? 1 : 0) - 1;
  int decimals = std::clamp(fraction_digits, 0, std::max(room, 0));
  if (decimals > 0 && scaled_digits(v, decimals).count - decimals > integer_digits) {
    --decimals;
  }
  Picture fitted = p;
  fitted.letter = 'G';
  fitted.layout.clear();
  if (negative) fitted.layout += '-';
  int integer_positions = w - (negative ? 1 : 0) - (decimals > 0 ? decimals + 1 : 0);
  fitted.layout.append(static_cast<size_t>(std::max(integer_positions, 0)), 'Z');
  if (forced_digit && integer_positions > 0) fitted.layout.back() = '9';
  if (decimals > 0) {
    fitted.layout += static_cast<char>(p.decimal_point);
    fitted.layout.append(static_cast<size_t>(decimals), '9');
  }
  picture_internal::analyze_edited_layout(fitted);
  format_edited(scaled_digits(v, decimals), fitted, out);
}

void format_fixed_digits(const PackedDecimal& x, const Picture& p, std::string& out) {
  const ScaledDigits value = scaled_digits(x, 0);
  const bool overflow = value.count > p.digit_positions;
  out = p.layout;
  int next = value.count - 1;
  for (int i = static_cast<int>(out.size()) - 1; i >= 0; --i) {
    char& c = out[static_cast<size_t>(i)];
    if (c != '9' && c != 'Z') continue;
    c = overflow ? '*' : (next >= 0 ? value.digits[next--] : '0');
  }
}

}  // namespace

void format_number(const PackedDecimal& x, const Picture& picture, std::string& out) {
  if (picture.kind == PictureKind::kFixedDigits) {
    format_fixed_digits(x, picture, out);
  } else if (picture.letter == 'F') {
    format_fitted(x, picture, out);
  } else {
    format_edited(scaled_digits(x, picture.decimals), picture, out);
  }
}

std::string format_number(const PackedDecimal& x, const Picture& picture) {
  std::string out;
  format_number(x, picture, out);
  return out;
}

PackedDecimal parse_number(std::string_view text, const Picture& picture) {
  if (picture.kind == PictureKind::kFixedDigits) {
    std::string digits;
    for (size_t i = 0; i < picture.layout.size(); ++i) {
      char c = picture.layout[i];
      if (c != '9' && c != 'Z') continue;
      char typed = i < text.size() ? text[i] : ' ';
      digits += typed >= '0' && typed <= '9' ? typed : '0';
    }
    return decimal_parse(digits);
  }
  bool negative = false;
  if (picture.has_credit_suffix() && text.size() >= 2) {
    char c = text[text.size() - 2];
    if (c == 'C' || c == 'D' || c == 'c' || c == 'd') {
      negative = true;
      text.remove_suffix(2);
    }
  }
  if (!negative && !picture.layout.empty() && picture.layout[0] == '(' &&
      !text.empty() && text[0] == '(') {
    negative = true;
    text.remove_prefix(1);
  }
  PackedDecimal value = decimal_parse(text, picture.decimal_point);
  if (negative && !decimal_sign(value)) decimal_negate(value);
  return value;
}

}  // namespace zq
