/*
 * Turns the text of a picture into a Picture that describes how a value is laid out.
 * picture_try_parse cuts off the tail, takes the first character as the letter, settles the
 * decimal point and thousands separator, and stores the rest as the layout. The letter then picks
 * one parser, which fills in the kind, width and further fields and reports whether the picture is
 * usable. Edited numbers go through analyze_edited_layout, which first locates digits, point and
 * signs and then gives each character a role. picture_parse is the same path for callers that
 * treat an unusable picture as fatal.
 */
#include "values/picture.h"

#include <algorithm>

#include "platform/control.h"

namespace zq {

namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool is_prefix_point(uint8_t c) {
  return c == '.' || c == ',' || c == '_' || c == 0x16 || c == 0xF9 || c == 0xFA;
}

// Reads a decimal number at `at`; leaves `at` after it. -1 when there is
// no digit; large numbers stop growing at 99999.
int read_number(std::string_view s, size_t& at) {
  if (at >= s.size() || !is_digit(static_cast<uint8_t>(s[at]))) return -1;
  int n = 0;
  while (at < s.size() && is_digit(static_cast<uint8_t>(s[at]))) {
    // The cap keeps n * 10 + 9 within int for a digit run of any length. Digits past the cap are
    // still consumed, so `at` ends behind the whole number.
    n = std::min(n * 10 + (s[at] - '0'), 99999);
    ++at;
  }
  return n;
}

// The usable part of a picture; sets the display option.
std::string_view usable_part(std::string_view text, uint8_t& option) {
  // The first doubled "::" or ";;" ends the picture. "A10;;X" returns "A10" and sets the option to
  // 'X'; after "::" the option is left alone. A marker at index 0 or 1 still leaves two characters
  // in the result, so non-empty text never becomes empty here.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    bool colons = text[i] == ':' && text[i + 1] == ':';
    bool semicolons = text[i] == ';' && text[i + 1] == ';';
    if (!colons && !semicolons) continue;
    if (semicolons && i + 2 < text.size()) option = static_cast<uint8_t>(text[i + 2]);
    return text.substr(0, std::max<size_t>(i, std::min<size_t>(2, text.size())));
  }
  return text;
}

// Reports accept width 0 and reduce a large width to the maximum, while other uses reject anything
// outside 1 to kMaxFieldTextWidth. Characters after the parsed part are ignored.
bool parse_text(Picture& p, PictureUse use) {
  size_t at = 0;
  int n = read_number(p.layout, at);
  if (use == PictureUse::kReport) {
    if (n < 0) return false;
    n = std::min(n, Picture::kMaxReportTextWidth);
  } else if (n < 1 || n > Picture::kMaxFieldTextWidth) {
    return false;
  }
  p.width = n;
  p.kind = PictureKind::kText;
  if (at < p.layout.size() && (p.layout[at] == 'A' || p.layout[at] == 'a')) {
    ++at;
    int m = read_number(p.layout, at);
    p.kind = PictureKind::kMultiLineText;
    // A missing line count reads as -1 and a written 0 stays 0; both become one line. "A20A3"
    // gives width 20 and 3 lines, "A20A" gives 1 line.
    p.lines = std::max(m, 1);
  }
  return true;
}

// This cannot fail: three leading letters that name no order stay in the layout as ordinary
// characters, and the national order applies.
void parse_date_time(Picture& p, const NationalSettings& national) {
  p.kind = PictureKind::kDateTime;
  if (p.layout.size() >= 3) {
    std::string letters;
    for (int i = 0; i < 3; ++i) {
      letters += static_cast<char>(national.upper(static_cast<uint8_t>(p.layout[i])));
    }
    int order = p.letter == 'D' ? NationalSettings::date_order_of(letters)
                                : NationalSettings::time_order_of(letters);
    if (order != 0) {
      p.order = order;
      p.order_given = true;
      // The order letters are removed before the width is taken, so they do not count toward it.
      p.layout.erase(0, 3);
    }
  }
  if (!p.order_given) p.order = p.letter == 'D' ? national.date_order : national.time_order;
  p.width = static_cast<int>(p.layout.size());
}

bool parse_fixed_digits(Picture& p) {
  p.kind = PictureKind::kFixedDigits;
  for (size_t i = 0; i < p.layout.size(); ++i) {
    char c = p.layout[i];
    if (c != '9' && c != 'Z') continue;
    // first_digit_index is not reset in this parser, so it must be negative on entry. "99/99"
    // yields first 0, last 4, four digit positions and width 5.
    if (p.first_digit_index < 0) p.first_digit_index = static_cast<int>(i);
    p.last_digit_index = static_cast<int>(i);
    ++p.digit_positions;
  }
  p.width = static_cast<int>(p.layout.size());
  return p.digit_positions >= 1 && p.digit_positions <= Picture::kMaxDigitPositions;
}

bool parse_fit(Picture& p, PictureUse use) {
  // The empty check must come before layout[0] is read. That character is stored unchecked as the
  // fit position, and the width is read from index 1 on.
  if (use != PictureUse::kReport || p.layout.empty()) return false;
  p.kind = PictureKind::kEditedNumber;
  p.fit_position = static_cast<uint8_t>(p.layout[0]);
  size_t at = 1;
  int w = read_number(p.layout, at);
  if (w < Picture::kMinFitWidth || w > Picture::kMaxFitWidth) return false;
  p.width = w;
  return true;
}

}  // namespace

namespace picture_internal {

// Needs layout, decimal_point and thousands_separator to be set. Everything it derives is reset
// first, so it may run again on a changed layout. With '.' and ',' the layout "-ZZ,ZZ9.99" gives 7
// digit positions, 2 decimals, point index 7, first digit 1, first nine 6 and last digit 9.
bool analyze_edited_layout(Picture& p) {
  const std::string& s = p.layout;
  const int n = static_cast<int>(s.size());
  p.kind = PictureKind::kEditedNumber;
  p.width = n;
  p.digit_positions = 0;
  p.decimals = 0;
  p.point_index = -1;
  p.first_digit_index = p.last_digit_index = p.first_nine_index = -1;
  p.star_fill = false;
  for (int i = 0; i < n; ++i) {
    char c = s[static_cast<size_t>(i)];
    if (c == '9' || c == 'Z' || c == '*') {
      if (p.first_digit_index < 0) p.first_digit_index = i;
      if (c == '9' && p.first_nine_index < 0) p.first_nine_index = i;
      if (c == '*') p.star_fill = true;
      p.last_digit_index = i;
      ++p.digit_positions;
      if (p.point_index >= 0) ++p.decimals;
    } else if (static_cast<uint8_t>(c) == p.decimal_point && p.point_index < 0) {
      // Only the first decimal point character counts; a later one is handled like other non-digit
      // characters.
      p.point_index = i;
    }
  }
  p.leading_sign = Picture::LeadingSign::kNone;
  p.trailing_sign = Picture::TrailingSign::kNone;
  if (n > 0 && s[0] == '-') p.leading_sign = Picture::LeadingSign::kMinus;
  if (n > 0 && s[0] == '+') p.leading_sign = Picture::LeadingSign::kPlusMinus;
  // Parentheses count as a sign only as a pair at both ends; a lone '(' before the digits becomes
  // part of the prefix.
  if (n > 1 && s[0] == '(' && s[static_cast<size_t>(n - 1)] == ')') {
    p.leading_sign = Picture::LeadingSign::kParentheses;
  } else if (n > 1 && n - 1 > p.last_digit_index) {
    if (s[static_cast<size_t>(n - 1)] == '-') p.trailing_sign = Picture::TrailingSign::kMinus;
    if (s[static_cast<size_t>(n - 1)] == '+') p.trailing_sign = Picture::TrailingSign::kPlusMinus;
  }

  const bool special_last = p.leading_sign == Picture::LeadingSign::kParentheses ||
                            p.trailing_sign != Picture::TrailingSign::kNone;
  // Roles need a second pass because prefix, suffix and fraction depend on the first digit, last
  // digit and point found above.
  p.roles.assign(static_cast<size_t>(n), Picture::kLiteral);
  p.floating_prefix.clear();
  for (int i = 0; i < n; ++i) {
    const char c = s[static_cast<size_t>(i)];
    Picture::EditRole role;
    // The order of these tests decides overlaps. Signs come first, so a leading '-' never enters
    // floating_prefix. Point and separator come before the prefix test, so they keep their own
    // role even ahead of the first digit.
    if (i == n - 1 && special_last) {
      role = Picture::kTrailingSign;
    } else if (i == 0 && p.leading_sign != Picture::LeadingSign::kNone) {
      role = Picture::kLeadingSign;
    } else if (c == '9' || c == 'Z' || c == '*') {
      role = p.point_index >= 0 && i > p.point_index ? Picture::kFractionDigit
                                                     : Picture::kIntegerDigit;
    } else if (i == p.point_index) {
      role = Picture::kPoint;
    } else if (static_cast<uint8_t>(c) == p.thousands_separator) {
      role = Picture::kSeparator;
    } else if (i < p.first_digit_index) {
      role = Picture::kPrefix;
      p.floating_prefix += c;
    } else if (i > p.last_digit_index) {
      role = Picture::kSuffix;
    } else {
      role = Picture::kLiteral;
    }
    p.roles[static_cast<size_t>(i)] = role;
  }
  return p.digit_positions >= 1 && p.digit_positions <= Picture::kMaxDigitPositions;
}

}  // namespace picture_internal

bool Picture::has_credit_suffix() const {
  // Without this check, size() - 2 would wrap around on a shorter layout and substr would throw.
  if (layout.size() < 2) return false;
  std::string_view end = std::string_view(layout).substr(layout.size() - 2);
  return end == "CD" || end == "DB";
}

bool Picture::allows_negative() const {
  if (kind != PictureKind::kEditedNumber) return false;
  if (letter == 'F') return true;
  if (layout.empty()) return false;
  char first = layout.front(), last = layout.back();
  return first == '-' || first == '+' || first == '(' || last == '-' || last == '+' ||
         has_credit_suffix();
}

std::optional<Picture> picture_try_parse(std::string_view text,
                                         const NationalSettings& national,
                                         PictureUse use) {
  Picture p;
  // The limit applies to the whole text, including any tail that usable_part cuts off next.
  if (text.size() > static_cast<size_t>(Picture::kMaxLength)) return std::nullopt;
  text = usable_part(text, p.display_option);
  if (text.empty()) return std::nullopt;
  p.letter = national.upper(static_cast<uint8_t>(text[0]));
  p.decimal_point = national.decimal_point_char;
  p.thousands_separator = national.thousands_separator_char;
  std::string_view rest = text.substr(1);
  bool number = p.letter == 'G' || p.letter == 'H' || p.letter == 'F' || p.letter == 'N';
  // Two characters after a number letter can replace the national settings: "G,.ZZ.ZZ9,99" uses
  // ',' as point and '.' as separator, and the layout becomes "ZZ.ZZ9,99".
  if (number && rest.size() >= 2 && is_prefix_point(static_cast<uint8_t>(rest[0])) &&
      (rest[1] == '.' || rest[1] == ',')) {
    p.decimal_point = static_cast<uint8_t>(rest[0]);
    p.thousands_separator = static_cast<uint8_t>(rest[1]);
    rest.remove_prefix(2);
  }
  p.layout = std::string(rest);

  bool valid = false;
  // The parsers read letter, layout and both separators from p, so these must be set by now. An
  // unknown letter leaves valid false.
  switch (p.letter) {
    case 'A':
    case 'U': valid = parse_text(p, use); break;
    case 'D':
    case 'T': parse_date_time(p, national); valid = true; break;
    case 'N': valid = parse_fixed_digits(p); break;
    case 'G':
    case 'H': valid = picture_internal::analyze_edited_layout(p); break;
    case 'F': valid = parse_fit(p, use); break;
    default: break;
  }
  if (!valid) return std::nullopt;
  return p;
}

Picture picture_parse(std::string_view text, const NationalSettings& national,
                      PictureUse use) {
  std::optional<Picture> p = picture_try_parse(text, national, use);
  // The dereference below needs a value, so error_abort must not return here.
  if (!p) error_abort(Picture::kErrorUnusable);
  return *std::move(p);
}

}  // namespace zq
