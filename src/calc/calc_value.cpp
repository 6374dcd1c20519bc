/*
 * Fills calculation values, tests them for truth and writes numbers as plain text. The setters
 * keep type, length and bytes in step, so that readers can check the first two before they
 * interpret the third. Truth of a text rests on the same blank trimming that is offered to other
 * callers, and the string form of the number text wraps the buffer form.
 */
#include "calc/calc_value.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"

namespace zq {

void CalcValue::set_text(std::span<const uint8_t> text) {
  type = CalcType::kText;
  // The cut comes before the copy because `bytes` has a fixed size: a text of 300 characters keeps
  // its first 255.
  length = static_cast<int>(std::min<size_t>(text.size(), kMaxBytes));
  std::memcpy(bytes.data(), text.data(), static_cast<size_t>(length));
}

void CalcValue::set_text(std::string_view text) {
  set_text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void CalcValue::set_number(const PackedDecimal& x) {
  type = CalcType::kNumber;
  length = PackedDecimal::kSize;
  x.to_bytes(bytes.data());
}

void CalcValue::set_long_text(uint32_t reference) {
  type = CalcType::kLongText;
  length = kLongTextReferenceBytes;
  put_u32(bytes.data(), reference);
}

uint32_t CalcResult::long_text_reference() const {
  // Any other type or length gives 0 instead of reading bytes that are no reference.
  return type == CalcType::kLongText && length == kLongTextReferenceBytes ? get_u32(buffer.data())
                                                                         : 0;
}

std::span<const uint8_t> trim_trailing_blanks(std::span<const uint8_t> text) {
  // Fields are padded with blanks: eight at a time, then one by one.
  constexpr uint64_t kEightBlanks = 0x2020202020202020ULL;
  size_t n = text.size();
  // Works from the end and leaves the last partial word to the loop below. "SMITH" with 15 blanks
  // goes from 20 to 12, stops at the word that starts with H, and then drops single blanks down to
  // 5.
  for (uint64_t word; n >= 8; n -= 8) {
    std::memcpy(&word, text.data() + n - 8, sizeof word);
    if (word != kEightBlanks) break;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.first(n);
}

bool calc_truth(CalcType type, std::span<const uint8_t> data) {
  if (type == CalcType::kNumber) {
    // Data of the wrong size counts as false and is not unpacked.
    return data.size() == PackedDecimal::kSize && !decimal_is_zero(PackedDecimal::from_bytes(data.data()));
  }
  if (type == CalcType::kScaledNumber) {
    // The units alone decide, since no count of decimals makes zero units nonzero; packing is not
    // needed.
    return data.size() == PackedDecimal::kSize && get_scaled_number(data.data()).units != 0;
  }
  return !trim_trailing_blanks(data).empty();
}

int decimal_plain_text(const PackedDecimal& x, uint8_t decimal_point, uint8_t* out) {
  PackedDecimal n = x;
  decimal_multiply(n, kDecimalOne);  // the normal form: a first digit that is not 0
  if (decimal_is_zero(n)) {
    out[0] = '0';
    return 1;
  }
  int digits = decimal_significant_digits(n);
  // The value is 0.d1d2... times ten to the power e, so e is the number of digits before the
  // point: 12.5 has e = 2 and three digits, 0.025 has e = -1 and two.
  const int e = decimal_exponent(n);
  int length = 0;
  if (decimal_sign(n)) out[length++] = '-';
  if (e <= 0) {
    out[length++] = '0';
    out[length++] = decimal_point;
    for (int i = 0; i < -e; ++i) out[length++] = '0';
    for (int i = 0; i < digits; ++i) out[length++] = static_cast<uint8_t>('0' + decimal_digit(n, i));
    return length;
  }
  // Runs to the longer of the two counts. 1200 has two digits and e = 4, so two zeros are added
  // and no point; 12.5 gets its point at i = 2.
  for (int i = 0; i < std::max(digits, e); ++i) {
    if (i == e) out[length++] = decimal_point;
    out[length++] = static_cast<uint8_t>('0' + (i < digits ? decimal_digit(n, i) : 0));
  }
  return length;
}

std::string decimal_plain_text(const PackedDecimal& x, uint8_t decimal_point) {
  uint8_t buffer[kMaxPlainNumberChars];
  const int n = decimal_plain_text(x, decimal_point, buffer);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

}  // namespace zq
