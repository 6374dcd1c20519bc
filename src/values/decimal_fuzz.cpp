// Fuzz target: packed decimal arithmetic on arbitrary bytes (foreign
// values included) and decimal_parse on arbitrary text.
//
// Input: 8 bytes x, 8 bytes y, then text. Every result must be zero or a
// normal form, comparison must be antisymmetric and agree with
// subtraction.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "values/packed_decimal.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_zero_or_normal(const zq::PackedDecimal& x) {
  if (x == zq::PackedDecimal{}) return true;
  int biased = x.bytes[0] & 0x7F;
  if (biased == 0 || zq::decimal_digit(x, 0) == 0) return false;
  for (int i = 0; i < zq::PackedDecimal::kDigits; ++i) {
    if (zq::decimal_digit(x, i) > 9) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  const zq::PackedDecimal x = zq::PackedDecimal::from_bytes(data);
  const zq::PackedDecimal y = zq::PackedDecimal::from_bytes(data + 8);
  std::string_view text(reinterpret_cast<const char*>(data + 16), size - 16);

  zq::PackedDecimal sum = x, difference = x, product = x, quotient = x;
  zq::decimal_add(sum, y);
  zq::decimal_subtract(difference, y);
  zq::decimal_multiply(product, y);
  zq::decimal_divide(quotient, y);
  check(is_zero_or_normal(sum));
  check(is_zero_or_normal(difference));
  check(is_zero_or_normal(product));
  check(is_zero_or_normal(quotient));

  const int c = zq::decimal_compare(x, y);
  check(c == -zq::decimal_compare(y, x));
  check(zq::decimal_compare(x, x) == 0);
  // compare(x, y) is the sign of y - x (which may also vanish below the
  // exponent range while the operands still differ).
  zq::PackedDecimal reverse = y;
  zq::decimal_subtract(reverse, x);
  if (zq::decimal_is_zero(reverse)) {
    check(c == 0 || (x.bytes[0] & 0x7F) < 16 || (y.bytes[0] & 0x7F) < 16);
  } else {
    check(c == (zq::decimal_sign(reverse) ? 1 : -1));
  }

  // Normalizing (adding zero) keeps the value.
  zq::PackedDecimal normal = x;
  zq::decimal_add(normal, zq::kDecimalZero);
  check(is_zero_or_normal(normal));
  check(zq::decimal_compare(normal, x) == 0);

  const zq::PackedDecimal parsed = zq::decimal_parse(text, data[0] % 2 ? ',' : '.');
  check(is_zero_or_normal(parsed));
  (void)zq::decimal_to_int32(x);
  (void)zq::decimal_to_scaled_int32(x, data[1] % 20);
  (void)zq::decimal_significant_digits(x);
  return 0;
}
