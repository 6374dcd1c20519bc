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
//
// Most layouts are compact: their digit positions stand together, with at
// most the decimal point among them, and only the leading sign and the
// floating prefix stand in front of them. Those are built in blocks
// (every digit at once, then the fill, the float and the ends); the
// others, and values too large for the picture, take the character walk.

#include "values/number_format.h"

#include <algorithm>
#include <cassert>
#include <cstring>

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

// Sets `out` to the n characters at `text`. Writing into a local buffer
// first keeps the stores of a walk from aliasing the picture.
void copy_out(const char* text, int n, std::string& out) {
  out.resize(static_cast<size_t>(n));
  std::memcpy(out.data(), text, static_cast<size_t>(n));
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
  // Roles are tested most frequent first.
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
  copy_out(buffer, n, out);
}

// The eight nibbles of v (below 2^32) one to a byte, nibble 0 in byte 0.
uint64_t nibbles_to_bytes(uint64_t v) {
  v = (v | v << 16) & 0x0000FFFF0000FFFFULL;
  v = (v | v << 8) & 0x00FF00FF00FF00FFULL;
  return (v | v << 4) & 0x0F0F0F0F0F0F0F0FULL;
}

// Stores the 16 nibbles of w as the characters "0".."9" at to[0..15],
// nibble 15 first. REQUIRES: every nibble 0..9 (no carry between bytes).
void store_digit_chars(uint64_t w, char* to) {
  constexpr uint64_t kZeros = 0x3030303030303030ULL;  // "0" in every byte
  // Byte 0 of a little-endian word is the lowest: swapped, nibble 7 of
  // each half comes first.
  const uint64_t high = __builtin_bswap64(nibbles_to_bytes(w >> 32)) + kZeros;
  const uint64_t low = __builtin_bswap64(nibbles_to_bytes(w & 0xFFFFFFFFULL)) + kZeros;
  std::memcpy(to, &high, sizeof high);
  std::memcpy(to + 8, &low, sizeof low);
}

// True when p's layout is compact: the span from its first to its last
// digit position holds only digit positions and possibly the decimal
// point, and everything in front of it is the leading sign or the
// floating prefix. (A point outside the span stands behind it: one in
// front would not be a prefix character.)
bool is_compact(const Picture& p) {
  const int lead = p.leading_sign != Lead::kNone ? 1 : 0;
  if (static_cast<int>(p.floating_prefix.size()) + lead != p.first_digit_index)
    return false;
  const bool point_inside =
      p.first_digit_index < p.point_index && p.point_index < p.last_digit_index;
  return p.last_digit_index - p.first_digit_index + 1 ==
         p.digit_positions + (point_inside ? 1 : 0);
}

// A character behind the last digit position: the trailing sign or ")",
// a suffix, a separator (shown when the value has a digit, as every digit
// is still to its left) or the decimal point (then the picture has no
// fraction).
char tail_char(const Picture& p, int i, const ScaledDigits& value) {
  const bool negative = value.negative;
  const char c = p.layout[static_cast<size_t>(i)];
  switch (p.roles[static_cast<size_t>(i)]) {
    case Picture::kTrailingSign:
      if (p.leading_sign == Lead::kParentheses) return negative ? ')' : ' ';
      if (p.trailing_sign == Trail::kMinus) return negative ? '-' : ' ';
      return negative ? '-' : '+';
    case Picture::kSuffix:
      return negative ? c : ' ';
    case Picture::kSeparator:
      if (value.count > 0 || (p.first_nine_index >= 0 && p.first_nine_index < i))
        return c;
      return p.star_fill ? '*' : ' ';
    case Picture::kPoint:
      return static_cast<char>(p.decimal_point);
    default:
      return c;
  }
}

// A compact layout, the value fitting it. The output is, from the right:
// the tail, the digit span as far as the value's digits (and "9"
// positions next to them) reach, the float, then the remaining digit
// positions as fill, shifted left by the float's length (the sign and
// prefix characters of the layout write nothing where they stand), and
// "(" at the left end.
// REQUIRES: is_compact(p), value.count <= p.digit_positions.
void format_compact(const ScaledDigits& value, const Picture& p, std::string& out) {
  // The blocks are 16 characters wide and may start up to 16 characters
  // in front of the layout.
  constexpr int kSlack = 16;
  char buffer[kSlack + kMaxLayout];
  char* const o = buffer + kSlack;
  const char* const s = p.layout.data();
  const int n = static_cast<int>(p.layout.size());
  assert(n <= kMaxLayout);
  const bool negative = value.negative;
  const int first = p.first_digit_index;
  const int last = p.last_digit_index;
  const int decimals = p.decimals;  // the point stands in the span when above 0
  const int integer_end = decimals > 0 ? p.point_index : last + 1;

  // Every span position as its digit: nibble k of the value goes to
  // position last - k, the integer digits one further left to leave the
  // point's place free. The span has at most 15 positions.
  const uint64_t fraction_bits = (uint64_t{1} << (4 * decimals)) - 1;
  const uint64_t spaced = (value.bcd & fraction_bits) | (value.bcd & ~fraction_bits)
                                                            << (decimals > 0 ? 4 : 0);
  store_digit_chars(spaced, o + last - 15);

  if (decimals > 0) {
    // Trailing zeros of the fraction blank out up to the first "9"
    // position or other digit; the point goes with a wholly blank fraction.
    bool blanking = true;
    for (int i = last; i > p.point_index; --i) {
      const char c = s[i];
      blanking = blanking & (c != '9') & (o[i] == '0');
      if (blanking) o[i] = c == '*' ? '*' : ' ';
    }
    o[p.point_index] = blanking ? ' ' : static_cast<char>(p.decimal_point);
  }
  for (int i = last + 1; i < n; ++i) o[i] = tail_char(p, i, value);

  // The float goes just right of `f`: the first position left of the
  // value's integer digits that is not a "9" (first - 1 when there is none).
  int f = integer_end - 1 - std::max(value.count - decimals, 0);
  while (f >= first && s[f] == '9') --f;
  const bool sign_floats =
      p.leading_sign == Lead::kMinus || p.leading_sign == Lead::kPlusMinus;
  const int prefix_length = static_cast<int>(p.floating_prefix.size());
  const int float_length = prefix_length + (sign_floats ? 1 : 0);

  // Positions first..f become fill at first - float_length..f - float_length.
  const int fill_end = f - float_length;
  if (!p.star_fill && (p.first_nine_index < 0 || p.first_nine_index > f)) {
    std::memset(o + fill_end - 15, ' ', 16);  // all "Z": blanks, whatever the count
  } else {
    for (int i = f; i >= first; --i) {
      o[i - float_length] = s[i] == '9' ? '0' : s[i] == '*' ? '*' : ' ';
    }
  }
  place_float(p, negative, o, f + 1);
  if (p.leading_sign == Lead::kParentheses) o[0] = negative ? '(' : ' ';
  copy_out(o, n, out);
}

// `use_blocks` false keeps every layout on the walk (for tests).
void format_edited(const ScaledDigits& value, const Picture& p, std::string& out,
                   bool use_blocks = true) {
  if (p.letter == 'H' && value.count == 0) {  // zero shows as blanks
    out.assign(p.layout.size(), ' ');
  } else if (value.count > p.digit_positions) {
    walk_edited<true>(value, p, out);
  } else if (use_blocks && is_compact(p)) {
    format_compact(value, p, out);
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

namespace number_format_internal {

std::string format_by_walk(const PackedDecimal& x, const Picture& picture) {
  std::string out;
  format_edited(scaled_digits(x, picture.decimals), picture, out, /*use_blocks=*/false);
  return out;
}

}  // namespace number_format_internal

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
