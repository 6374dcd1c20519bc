/*
 * Splits an output letter off the end of a picture and applies such a letter to a finished text.
 * split_output_letter yields the bare picture and the letter, or 0 when there is none;
 * apply_output_letter then shifts, trims or pads the text. Letters it has no case for return the
 * text unchanged.
 */
#include "reports/field_output.h"

#include <algorithm>

namespace zq {
namespace {

// Q, W and V are split off the picture too, though apply_output_letter leaves the text as it is
// for them.
constexpr std::string_view kLetters = "RCLTSBDEQWVP0123456789";

// For a text of blanks alone this and trailing_blanks both return the full size, which callers use
// to spot such a text.
size_t leading_blanks(const std::string& s) {
  const size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? s.size() : i;
}

size_t trailing_blanks(const std::string& s) {
  const size_t i = s.find_last_not_of(' ');
  return i == std::string::npos ? s.size() : s.size() - 1 - i;
}

std::string trimmed(const std::string& s) {
  const size_t lead = leading_blanks(s);
  // Without this the blanks would be counted from both ends and the length below would wrap
  // around.
  if (lead == s.size()) return {};
  return s.substr(lead, s.size() - lead - trailing_blanks(s));
}

// 12.00 -> 12, 0.00 -> empty; 12.50 and 100 stay.
std::string without_zero_fraction(std::string s, uint8_t point) {
  const size_t at = s.rfind(static_cast<char>(point));
  if (at == std::string::npos) return s;
  size_t end = at + 1;
  while (end < s.size() && s[end] == '0') ++end;
  // 12.05 stays: after the zero a digit follows, so the fraction is not zero. 12.50 stops at once
  // on its 5.
  const bool digit_follows = end < s.size() && s[end] >= '0' && s[end] <= '9';
  if (end == at + 1 || digit_follows) return s;
  s.erase(at, end - at);
  const bool no_other_digit =
      std::none_of(s.begin(), s.end(), [](char c) { return c >= '1' && c <= '9'; });
  if (no_other_digit) return {};
  return s;
}

}  // namespace

// "999:r" gives "999" and R. A doubled colon, as in "999::R", is no output letter and the text
// stays whole.
SplitPicture split_output_letter(std::string_view text) {
  if (text.size() >= 2 && text[text.size() - 2] == ':' &&
      (text.size() < 3 || text[text.size() - 3] != ':')) {
    char c = text.back();
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (kLetters.find(c) != std::string_view::npos) {
      return {text.substr(0, text.size() - 2), c};
    }
  }
  return {text, 0};
}

std::string apply_output_letter(std::string text, char letter, uint8_t decimal_point) {
  switch (letter) {
    case 'R': {
      // Moves the blanks at the end to the front and keeps the length: "ab  " becomes "  ab".
      const size_t t = trailing_blanks(text);
      if (t == text.size()) return text;
      return std::string(t, ' ') + text.substr(0, text.size() - t);
    }
    case 'C': {
      const std::string core = trimmed(text);
      const size_t blanks = text.size() - core.size();
      // An odd blank goes to the right: three blanks around "ab" become one before and two after.
      return std::string(blanks / 2, ' ') + core +
             std::string(blanks - blanks / 2, ' ');
    }
    case 'L': {
      const size_t l = leading_blanks(text);
      if (l == text.size()) return text;
      return text.substr(l) + std::string(l, ' ');
    }
    case 'T':
      return text.substr(0, text.size() - trailing_blanks(text));
    case 'S':
      return text.substr(leading_blanks(text));
    case 'B':
      return trimmed(text);
    case 'D':
      text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
      return text;
    case 'E':
    case 'P':
      return without_zero_fraction(std::move(text), decimal_point);
    default:
      if (letter >= '0' && letter <= '9') {
        // The digit is the number of blanks after the trimmed text: " ab " with 3 gives "ab   ". A
        // blank text stays empty.
        std::string core = trimmed(text);
        if (!core.empty()) core.append(static_cast<size_t>(letter - '0'), ' ');
        return core;
      }
      return text;
  }
}

}  // namespace zq
