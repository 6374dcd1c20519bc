/*
 * Fills in the defaults the program starts with and keeps its texts at fixed widths. The
 * constructor pairs its texts with kFixedTextFields by position, and fixed_text and trimmed_text
 * convert between a plain text and its blank-padded field.
 */
#include "builders/program_defaults.h"

#include <cstring>

#include "values/national_settings.h"
#include "values/picture.h"

namespace zq {
namespace {

constexpr char kDefaultClockTemplate[] = "  /  /      :  ";

// The printer prompt, centred in its field.
std::string centred(std::string_view text, size_t width) {
  // The printer prompt has 30 characters in a field of 41: five blanks go before it and six after.
  // An odd blank falls on the right.
  const size_t left = text.size() < width ? (width - text.size()) / 2 : 0;
  return fixed_text(std::string(left, ' ') + std::string(text), width);
}

}  // namespace

std::string fixed_text(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string trimmed_text(std::string_view field) {
  // A field of blanks alone gives an empty text.
  const size_t end = field.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{}
                                                   : field.substr(0, end + 1));
}

ProgramDefaults::ProgramDefaults() {
  // The order must match kFixedTextFields, because the loop below takes member and width by the
  // same index.
  const std::string texts[] = {
      "Not enough memory to load the program",
      "Error when releasing memory",
      "Can't find ",
      "Enter Pathname or Escape/F1/F7 to Exit",
      "New Report",
      centred("***FIX PRINTER OR PRESS ESC***", 41),
      std::string(kSystemDatePicture),
      std::string(kSystemTimePicture),
      "TEST.STR",
      "ZQ.SYS",
  };
  for (size_t i = 0; i < kFixedTextFields.size(); ++i) {
    this->*kFixedTextFields[i].member = fixed_text(texts[i], kFixedTextFields[i].width);
  }
  // Copies 15 characters, leaving out the literal's closing null.
  std::memcpy(clock_template.data(), kDefaultClockTemplate, clock_template.size());
  // The program's own tables until the system file gives its own: upper
  // case with the accented letters, and collation by it.
  upper_case = NationalSettings::default_upper_case_table();
  collating = upper_case;
}

void ProgramDefaults::reset_tables() {
  for (int c = 0; c < 256; ++c) {
    const bool lower = c >= 'a' && c <= 'z';
    collating[c] = upper_case[c] = static_cast<uint8_t>(lower ? c - 32 : c);
  }
}

}  // namespace zq
