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

#include "values/decimal_mantissa.h"

namespace zq {

namespace {

using Lead = Picture::LeadingSign;
using Trail = Picture::TrailingSign;

// No layout is longer than a picture.
constexpr int kMaxLayout = Picture::kMaxLength;

// The integer digits of x * 10^decimals rounded half up, as
// decimal_round_scaled() followed by decimal_to_int32() would round them
// (but without the 32-bit limit): positive values round halves up,
// negative ones toward zero (-2.5 becomes -2).
struct ScaledDigits {
  uint64_t bcd = 0;       // the digits, BCD, units in bits 0..3
  int count = 0;          // digits without leading zeros; above 14: too many
  bool negative = false;  // only for values that show a digit
};

ScaledDigits scaled_digits(const PackedDecimal& x, int decimals) {
  ScaledDigits r;
  const decimal_internal::Operand o = decimal_internal::unpack_operand(x);
  if (o.digits == 0) return r;
  const int e = o.biased - PackedDecimal::kExponentBias + decimals;  // integer digits
  if (e > PackedDecimal::kDigits) {
    r.count = e;
    r.negative = o.negative;
    return r;
  }
  if (e < 0) return r;  // below 0.1
  // The digits in front of the units place and the first one behind it.
  const int fraction = PackedDecimal::kDigits - e;
  uint64_t integer = o.digits >> (4 * fraction);  // 0 when e == 0
  if (fraction > 0) {
    const uint64_t behind = o.digits & ((uint64_t{1} << (4 * fraction)) - 1);
    const uint64_t first = behind >> (4 * (fraction - 1));
    const bool more = (behind & ((uint64_t{1} << (4 * (fraction - 1))) - 1)) != 0;
    // Written without branches: the rounding direction is as good as random.
    const bool up = (o.negative & ((first > 5) | ((first == 5) & more))) |
                    (!o.negative & (first >= 5));
    integer = decimal_internal::bcd_add(integer, up ? 1 : 0);
  }
  if (integer == 0) return r;
  r.bcd = integer;
  r.count = (64 - __builtin_clzll(integer) + 3) / 4;
  r.negative = o.negative;
  return r;
}

// Writes the floating prefix and sign leftwards from `pos`; returns the
// new position.
int place_float(const Picture& p, bool negative, char* o, int pos) {
  for (size_t k = p.floating_prefix.size(); k-- > 0;) o[--pos] = p.floating_prefix[k];
  if (p.leading_sign == Lead::kMinus) o[--pos] = negative ? '-' : ' ';
  if (p.leading_sign == Lead::kPlusMinus) o[--pos] = negative ? '-' : '+';
  return pos;
}

// The layout walk; `overflow` (more digits than positions) is a template
// parameter to keep its tests out of the usual case.
// REQUIRES: p is an analyzed edited-number layout.
template <bool overflow>
void walk_edited(const ScaledDigits& value, const Picture& p, std::string& out) {
  const int n = static_cast<int>(p.layout.size());
  // A local buffer, so that writing it cannot disturb the picture's text.
  char buffer[kMaxLayout];
  assert(n <= kMaxLayout);
  const char* const s = p.layout.data();
  const char* const roles = p.roles.data();
  const bool negative = value.negative;
  const char fill = p.star_fill ? '*' : ' ';
  char* const o = buffer;
  int pos = n;  // output is written from the right
  bool floated = false;

  uint64_t digits = value.bcd;       // the digits not yet placed, units first
  int left = value.count;
  bool blanking_fraction = true;     // trailing fraction zeros still blank
  bool fraction_blank = true;        // every fraction position so far blank
  bool any_fraction = false;
  // Roles are tested most frequent first: plain tests predict far better
  // here than a jump table.
  for (int i = n - 1; i >= 0; --i) {
    const char c = s[i];
    const char role = roles[i];
    if (role == Picture::kIntegerDigit) {
      if constexpr (overflow) {
        o[--pos] = '*';
      } else if (left > 0 || c == '9') {  // a "9" past the digits shows 0
        o[--pos] = static_cast<char>('0' + (digits & 0xF));
        digits >>= 4;
        --left;
      } else {
        if (!floated) {
          pos = place_float(p, negative, o, pos);
          floated = true;
        }
        o[--pos] = c == '*' ? '*' : ' ';
      }
    } else if (role == Picture::kFractionDigit) {
      if constexpr (overflow) {
        o[--pos] = '*';
        continue;
      }
      const char d = static_cast<char>('0' + (digits & 0xF));  // 0 past the digits
      digits >>= 4;
      --left;
      any_fraction = true;
      if (c != '9' && blanking_fraction && d == '0') {
        o[--pos] = c == '*' ? '*' : ' ';
      } else {
        o[--pos] = d;
        blanking_fraction = fraction_blank = false;
      }
    } else if (role == Picture::kPoint) {
      o[--pos] = !overflow && any_fraction && fraction_blank ? ' '
                                                             : static_cast<char>(p.decimal_point);
    } else if (role == Picture::kSeparator) {
      bool digits_left = overflow || left > 0 ||
                         (p.first_nine_index >= 0 && p.first_nine_index < i);
      o[--pos] = digits_left ? c : fill;
    } else if (role == Picture::kTrailingSign) {
      if (p.leading_sign == Lead::kParentheses) o[--pos] = negative ? ')' : ' ';
      else if (p.trailing_sign == Trail::kMinus) o[--pos] = negative ? '-' : ' ';
      else o[--pos] = negative ? '-' : '+';
    } else if (role == Picture::kSuffix) {
      o[--pos] = negative ? c : ' ';
    } else if (role == Picture::kLiteral) {
      o[--pos] = c;
    }
    // kLeadingSign and kPrefix are placed with the float.
  }
  if (!floated) pos = place_float(p, negative, o, pos);
  if (p.leading_sign == Lead::kParentheses) o[--pos] = negative ? '(' : ' ';
  assert(pos == 0);
  out.assign(buffer, static_cast<size_t>(n));
}


void format_edited(const ScaledDigits& value, const Picture& p, std::string& out) {
  if (p.letter == 'H' && value.count == 0) {  // zero shows as blanks
    out.assign(p.layout.size(), ' ');
  } else if (value.count > p.digit_positions) {
    walk_edited<true>(value, p, out);
  } else {
    walk_edited<false>(value, p, out);
  }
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
  uint64_t digits = value.bcd;
  for (int i = static_cast<int>(out.size()) - 1; i >= 0; --i) {
    char& c = out[static_cast<size_t>(i)];
    if (c != '9' && c != 'Z') continue;
    c = overflow ? '*' : static_cast<char>('0' + (digits & 0xF));
    digits >>= 4;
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
