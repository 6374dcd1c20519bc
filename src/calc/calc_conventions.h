// The national conventions a calculation is read and run under: the
// decimal point and thousands separator of number literals, the letters
// (through the upper-case table), the collating table that keywords and
// texts are compared through, and the date, time and month settings that
// pictures use. The program fills them from the system file at start and
// from the database when it is opened; compiler and evaluator only read
// them.

#ifndef ZQ_CALC_CALC_CONVENTIONS_H_
#define ZQ_CALC_CALC_CONVENTIONS_H_

#include <array>
#include <cstdint>

#include "values/national_settings.h"

namespace zq {

struct CalcConventions {
  NationalSettings national;
  // Sort weights by character. The default gives every character the
  // weight of its upper-case form, so that case does not count.
  std::array<uint8_t, 256> collating = folding_collation(national.upper_case_table);

  static std::array<uint8_t, 256> folding_collation(const std::array<uint8_t, 256>& upper) {
    return upper;
  }

  uint8_t decimal_point() const { return national.decimal_point_char; }
  uint8_t thousands_separator() const { return national.thousands_separator_char; }
  uint8_t upper(uint8_t c) const { return national.upper_case_table[c]; }
  uint8_t weight(uint8_t c) const { return collating[c]; }
};

}  // namespace zq

#endif  // ZQ_CALC_CALC_CONVENTIONS_H_
