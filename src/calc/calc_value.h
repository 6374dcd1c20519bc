// The values a calculation works on: data bytes with a type.
//
//   type  data
//   0     text: the characters (code page 437)
//   3     long text: a 4-byte little-endian reference to a content stream;
//         references from kOwnLongTextBase up name texts the evaluator
//         built (joins), all others are handed to the field source
//   8     number: the 8 bytes of a PackedDecimal
//   9     number in the form records keep (ScaledDecimal): one 64-bit word
//         in the machine's order, the units in its upper 56 bits (signed)
//         and the count of decimals in its low byte. It stands for the
//         number whose packed form decimal_from_scaled gives and acts as
//         that number everywhere; the evaluator packs it before anything
//         but its number operations looks at it, so no result has it.
//   2     frame mark of a choice (inside the evaluator only): 2 bytes, the
//         previous frame position
//
// Truth: a number is true when it is not zero; any other value when it is
// not empty once its trailing blanks are removed.

#ifndef ZQ_CALC_CALC_VALUE_H_
#define ZQ_CALC_CALC_VALUE_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "values/decimal_scaled.h"
#include "values/packed_decimal.h"

namespace zq {

enum class CalcType : uint8_t {
  kText = 0,
  kFrameMark = 2,
  kLongText = 3,
  kNumber = 8,
  kScaledNumber = 9
};

inline constexpr uint32_t kOwnLongTextBase = 0x01000000;
inline constexpr int kLongTextReferenceBytes = 4;

// The eight data bytes of a number of type 9. Only ever in memory.
inline void put_scaled_number(uint8_t* p, const ScaledDecimal& x) {
  const uint64_t word =
      static_cast<uint64_t>(x.units) << 8 | static_cast<uint8_t>(x.decimals);
  std::memcpy(p, &word, sizeof word);
}
inline ScaledDecimal get_scaled_number(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return {static_cast<int64_t>(word) >> 8, static_cast<int>(word & 0xFF)};
}

// One value handed into a calculation (a field, a report variable).
struct CalcValue {
  static constexpr int kMaxBytes = 255;

  CalcType type = CalcType::kText;
  int length = 0;
  std::array<uint8_t, kMaxBytes> bytes;  // only the first `length` count

  std::span<const uint8_t> data() const {
    return {bytes.data(), static_cast<size_t>(length)};
  }

  // Text cut to kMaxBytes.
  void set_text(std::span<const uint8_t> text);
  void set_text(std::string_view text);
  void set_number(const PackedDecimal& x);
  // The number x / 10^decimals in the form records keep; the packed
  // form when `decimals` lies outside 0..ScaledDecimal::kMaxDecimals.
  // Fields stored as integers with implied decimals are handed over so.
  void set_number(int32_t x, int decimals) {
    ScaledDecimal scaled;
    if (!scaled_from_int32(x, decimals, scaled)) {
      set_number(decimal_from_int32(x, decimals));
      return;
    }
    type = CalcType::kScaledNumber;
    length = PackedDecimal::kSize;
    put_scaled_number(bytes.data(), scaled);
  }
  void set_long_text(uint32_t reference);

  // A number of either form (a scaled one within its limits).
  bool is_number() const {
    if (length != PackedDecimal::kSize) return false;
    return type == CalcType::kNumber ||
           (type == CalcType::kScaledNumber &&
            is_valid_scaled(get_scaled_number(bytes.data())));
  }
  // REQUIRES: is_number(). The packed form.
  PackedDecimal number() const {
    return type == CalcType::kScaledNumber
               ? decimal_from_scaled(get_scaled_number(bytes.data()))
               : PackedDecimal::from_bytes(bytes.data());
  }
};

// The result of an evaluation: the start of the 512-byte result buffer,
// which holds the data followed by the fill.
struct CalcResult {
  std::span<const uint8_t> buffer;
  int length = 0;
  CalcType type = CalcType::kText;

  std::span<const uint8_t> data() const {
    return buffer.first(static_cast<size_t>(length));
  }
  bool is_number() const {
    return type == CalcType::kNumber && length == PackedDecimal::kSize;
  }
  // REQUIRES: is_number().
  PackedDecimal number() const { return PackedDecimal::from_bytes(buffer.data()); }
  uint32_t long_text_reference() const;
};

// Trailing blanks removed.
std::span<const uint8_t> trim_trailing_blanks(std::span<const uint8_t> text);

// The truth of a number or a text. REQUIRES: type is not kLongText (the
// evaluator's truth() reads long texts).
bool calc_truth(CalcType type, std::span<const uint8_t> data);

// A number in plain decimal notation: a leading minus sign when negative,
// no thousands separators, no trailing zeros after the point, no exponent
// (-0.66666666666667, 121932631112640000, 0.25). At most 80 characters.
inline constexpr int kMaxPlainNumberChars = 80;
int decimal_plain_text(const PackedDecimal& x, uint8_t decimal_point, uint8_t* out);
std::string decimal_plain_text(const PackedDecimal& x, uint8_t decimal_point = '.');

}  // namespace zq

#endif  // ZQ_CALC_CALC_VALUE_H_
