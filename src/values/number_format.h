// Numbers shown through pictures and read back from typed text.

#ifndef ZQ_VALUES_NUMBER_FORMAT_H_
#define ZQ_VALUES_NUMBER_FORMAT_H_

#include <string>
#include <string_view>

#include "values/packed_decimal.h"
#include "values/picture.h"

namespace zq {

// The text of x through a number picture (kinds 4 and 5), picture.width
// characters. A value with more digits than the picture has positions
// shows "*" in every digit position.
// REQUIRES: picture.is_number().
std::string format_number(const PackedDecimal& x, const Picture& picture);
// The same into `out`, reusing its storage.
void format_number(const PackedDecimal& x, const Picture& picture, std::string& out);

// Reads typed text back through a number picture. Fixed-digit pictures
// read positionally (a digit under each digit position, blank = 0);
// edited numbers take a "CD"/"DB" suffix or a leading "(" as negative and
// read the rest with decimal_parse and the picture's decimal point.
// The caller stores the value: decimal_to_scaled_int32(value, n) for a
// 32-bit field with n decimals, the 8 bytes for a decimal field.
// REQUIRES: picture.is_number().
PackedDecimal parse_number(std::string_view text, const Picture& picture);

namespace number_format_internal {
// An edited number ("G" or "H") shown by the position-by-position walk
// alone, without the block path taken for compact layouts; tests hold the
// two against each other.
std::string format_by_walk(const PackedDecimal& x, const Picture& picture);
}  // namespace number_format_internal

}  // namespace zq

#endif  // ZQ_VALUES_NUMBER_FORMAT_H_
