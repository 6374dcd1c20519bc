// Edit pictures: the display format of a field or report item.
//
// A picture is a short text (stored as a counted string):
//
//   position  content
//   1         type letter, read through the upper-case table:
//             A text, U upper-case text, D date, T time, N fixed digits,
//             G edited number, H edited number blank when zero,
//             F number fitted to a width (reports and exports only)
//   2..3      optional national prefix: a decimal point character
//             (. , _ 0x16 0xF9 0xFA) followed by a thousands separator
//             (. or ,); it overrides the national settings for this
//             picture only
//   rest      the layout
//
// The usable part ends before the first "::" or ";;" (but is at least two
// characters long); the character after ";;" is a display option for the
// field display, the text after "::" is not part of the picture.
//
// Kinds and validity:
//
//   letter  layout                          kind  valid when
//   A, U    n                               1     1 <= n <= 78 (reports: any
//                                                 n, cut to 180)
//   A, U    n A m  (m lines)                2     as above
//   D       [order letters] digit groups    3     always
//           or letters
//   T       [order letters] digit groups    3     always
//   N       digit positions and literals    4     1..14 positions (9, Z)
//   G, H    edited number layout            5     1..14 positions (9, Z, *)
//   F       position character, width w     5     reports and exports only;
//                                                 2 < w < 17

#ifndef ZQ_VALUES_PICTURE_H_
#define ZQ_VALUES_PICTURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/national_settings.h"

namespace zq {

enum class PictureKind : uint8_t {
  kText = 1,
  kMultiLineText = 2,
  kDateTime = 3,
  kFixedDigits = 4,
  kEditedNumber = 5,
};

// Where a picture is used. Reports (while defined or run) and export files
// accept "F" pictures and text widths beyond 78.
enum class PictureUse : uint8_t { kField, kReport };

// The picture of numbers that have none, and the pictures of the date and
// time the system shows.
inline constexpr std::string_view kDefaultNumberPicture = "G-ZZZZZZZZZZZ9.99";
inline constexpr std::string_view kSystemDatePicture = "DMDYZ9/99/99";
inline constexpr std::string_view kSystemTimePicture = "THMSZ9:99";

struct Picture {
  static constexpr int kErrorUnusable = 183;
  static constexpr int kMaxLength = 255;  // a counted string
  static constexpr int kMaxFieldTextWidth = 78;
  static constexpr int kMaxReportTextWidth = 180;
  static constexpr int kMaxDigitPositions = 14;
  static constexpr int kMinFitWidth = 3;
  static constexpr int kMaxFitWidth = 16;

  // What each layout character of an edited number does.
  enum EditRole : char {
    kLiteral,        // copied
    kIntegerDigit,   // "9", "Z" or "*" left of the point
    kFractionDigit,  // right of the point
    kPoint,
    kSeparator,
    kPrefix,         // floating prefix, placed beside the leftmost digit
    kSuffix,         // shown for negative values only
    kLeadingSign,    // "-", "+" or "(" after the type letter
    kTrailingSign,   // trailing "-", "+" or the ")" of parentheses
  };
  // Roles of the first and last layout characters of edited numbers.
  enum class LeadingSign : uint8_t { kNone, kMinus, kPlusMinus, kParentheses };
  enum class TrailingSign : uint8_t { kNone, kMinus, kPlusMinus };

  PictureKind kind = PictureKind::kText;
  uint8_t letter = 'A';            // the type letter, upper case
  int width = 0;                   // characters shown
  uint8_t decimal_point = '.';
  uint8_t thousands_separator = ',';
  std::string layout;              // after letter, prefix and order letters
  uint8_t display_option = 0;      // the character after ";;", 0 when none
  int lines = 1;                   // lines of a multi-line text window
  uint8_t fit_position = 0;        // "F": the position character
  int order = 0;                   // dates and times: the order number in force
  bool order_given = false;        // the picture named its order

  // Edited numbers ("G", "H"): the layout taken apart.
  LeadingSign leading_sign = LeadingSign::kNone;
  TrailingSign trailing_sign = TrailingSign::kNone;
  int digit_positions = 0;         // "9", "Z" and "*" (N: "9" and "Z")
  int decimals = 0;                // digit positions right of the point
  int point_index = -1;            // layout index of the decimal point
  int first_digit_index = -1;
  int last_digit_index = -1;
  int first_nine_index = -1;       // the leftmost "9" position
  bool star_fill = false;          // the layout has "*" positions
  // The role of each layout character (EditRole values), and the
  // floating prefix characters in layout order.
  std::string roles;
  std::string floating_prefix;

  bool is_number() const {
    return kind == PictureKind::kFixedDigits || kind == PictureKind::kEditedNumber;
  }
  bool is_date() const { return kind == PictureKind::kDateTime && letter == 'D'; }
  bool is_time() const { return kind == PictureKind::kDateTime && letter == 'T'; }
  // True when the picture shows negative values: a sign or "(" after the
  // type letter, "-" or "+" as first or last layout character, or a "CD"
  // or "DB" suffix. Record entry refuses "-" for other fields.
  bool allows_negative() const;
  // The layout ends in "CD" or "DB".
  bool has_credit_suffix() const;
};

// Parses a picture. Returns nothing when it is unusable.
std::optional<Picture> picture_try_parse(std::string_view text,
                                         const NationalSettings& national,
                                         PictureUse use = PictureUse::kField);
// Parses a picture; an unusable one raises error 183.
Picture picture_parse(std::string_view text, const NationalSettings& national,
                      PictureUse use = PictureUse::kField);
// Digit positions right of the decimal point character (0 if none).
inline int picture_decimals(const Picture& picture) { return picture.decimals; }

namespace picture_internal {
// Fills the edited-number fields of `p` from p.layout, p.decimal_point and
// p.thousands_separator; false when the digit positions are not 1..14.
// Used for "G"/"H" pictures and for the layouts built for "F" pictures.
bool analyze_edited_layout(Picture& p);
}  // namespace picture_internal

}  // namespace zq

#endif  // ZQ_VALUES_PICTURE_H_
