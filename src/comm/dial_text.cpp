/*
 * Picks a number to dial out of shown text and checks it; the functions keep no state, and the
 * check reports the first problem it meets.
 */
#include "comm/dial_text.h"

namespace zq {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool modem_dials(char c) {
  static constexpr std::string_view kDialCharacters =
      "0123456789*#ABCDabcdPpTtWw!;, -()./";
  // The view ends before the literal's closing zero, so a zero byte is refused too.
  return kDialCharacters.find(c) != std::string_view::npos;
}

}  // namespace

std::string number_from_list_fields(std::span<const std::string> fields) {
  for (const std::string& field : fields) {
    const size_t first = field.find_first_not_of(' ');
    if (first != std::string::npos && is_digit(field[first]))
      return field.substr(first);
  }
  return {};
}

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

DialCheck check_dial_number(std::string_view number) {
  // A script leaves before both tests, so neither the character set nor the length limits it.
  if (!number.empty() && number.front() == '^') return {};
  for (const char c : number) {
    if (!modem_dials(c)) return {DialCheck::Problem::kBadCharacter, c};
  }
  // 38 characters pass and 39 do not, blanks and punctuation included.
  if (static_cast<int>(number.size()) > kMaxDialNumberLength) {
    return {DialCheck::Problem::kTooLong, 0};
  }
  return {};
}

}  // namespace zq
