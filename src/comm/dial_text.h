// The number to dial: taken from what the screen shows, and checked
// before anything goes to the modem.
//
// A plain number may hold the characters a Hayes dial command takes:
// digits, * # and A-D (tones), P T (pulse, tone), W (wait for the dial
// tone), ! (flash), ; (back to command mode), "," (pause), and blanks,
// "-", "(", ")", "." and "/", which modems pass over, so that a number
// can be dialled as it is written. The script characters "@", "?" and
// "^" have no place in a plain number. A modem keeps 40 characters of a
// command after its "AT"; the number shares them with "DT".
//
// A number that begins with "^" is the user's own modem script and is
// sent as it stands.

#ifndef ZQ_COMM_DIAL_TEXT_H_
#define ZQ_COMM_DIAL_TEXT_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq {

constexpr int kModemCommandLength = 40;
constexpr int kMaxDialNumberLength = kModemCommandLength - 2;

// In a list line's shown fields, left to right: the first field whose
// first character after leading blanks is a digit gives the number, from
// that digit to its end. Empty when no field does.
std::string number_from_list_fields(std::span<const std::string> fields);

// The text without blanks at either end.
std::string trimmed(std::string_view text);

struct DialCheck {
  enum class Problem { kNone, kBadCharacter, kTooLong } problem = Problem::kNone;
  char character = 0;  // the first one a modem does not take
};

DialCheck check_dial_number(std::string_view number);

}  // namespace zq

#endif  // ZQ_COMM_DIAL_TEXT_H_
