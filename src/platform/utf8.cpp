/*
 * Takes a character's length and the allowed range of its second byte from the first byte, then
 * shifts six bits of each further byte into the code point.
 */
#include "platform/utf8.h"

namespace zq {

Utf8Decode decode_utf8(std::span<const uint8_t> bytes) {
  const uint8_t b0 = bytes[0];
  if (b0 < 0x80) return {Utf8Decode::kComplete, b0, 1};

  size_t length = 0;
  uint8_t low = 0x80;  // range of the second byte
  uint8_t high = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {Utf8Decode::kInvalid, 0, 1};
  }

  for (size_t i = 1; i < length; ++i) {
    // Here length is the number of bytes seen so far, all of them still acceptable.
    if (i >= bytes.size()) return {Utf8Decode::kPartial, 0, i};
    const uint8_t b = bytes[i];
    const uint8_t lo = i == 1 ? low : 0x80;
    const uint8_t hi = i == 1 ? high : 0xBF;
    // The offending byte is not counted: E2 82 41 gives length 2, so 41 is decoded afresh.
    if (b < lo || b > hi) return {Utf8Decode::kInvalid, 0, i};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8Decode::kComplete, cp, length};
}

}  // namespace zq
