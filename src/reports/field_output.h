// The output letter a report field's picture may end with: ":X" after the
// picture proper changes the formatted text.
//
//   letter  effect
//   R       trailing blanks moved in front (right-justified)
//   C       the blanks around the text split, half in front (centred)
//   L       leading blanks moved behind (left-justified)
//   T       trailing blanks removed
//   S       leading blanks removed
//   B       leading and trailing blanks removed
//   0..9    both removed, then that many blanks behind a value not empty
//   D       every blank removed
//   E       a decimal fraction of zeros removed with its point (12.00 is
//           12); a value of zeros and a point (0.00) becomes empty
//   Q, W    the quoted and markup forms (written by the run)
//   V, P    raw files: bytes unchanged, or placed at the column (P then
//           acts as E)

#ifndef ZQ_REPORTS_FIELD_OUTPUT_H_
#define ZQ_REPORTS_FIELD_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zq {

struct SplitPicture {
  std::string_view picture;  // what the picture parser reads
  char letter = 0;           // the output letter, 0 when none
};

// Takes a trailing ":X" with X one of the letters above (in either case)
// off `text`.
SplitPicture split_output_letter(std::string_view text);

// The formatted text changed by `letter` (Q, W, V and 0 leave it as it
// is; P acts as E). `decimal_point` is the point E looks for.
std::string apply_output_letter(std::string text, char letter, uint8_t decimal_point);

}  // namespace zq

#endif  // ZQ_REPORTS_FIELD_OUTPUT_H_
