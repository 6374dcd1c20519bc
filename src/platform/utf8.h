// Decoding of one UTF-8 character at the start of a byte run, with the
// well-formedness rules of the Unicode standard (no overlong forms, no
// surrogates, nothing above U+10FFFF).
//
//   first byte  length  second byte
//   00..7F      1
//   C2..DF      2       80..BF
//   E0          3       A0..BF
//   E1..EC      3       80..BF
//   ED          3       80..9F
//   EE..EF      3       80..BF
//   F0          4       90..BF
//   F1..F3      4       80..BF
//   F4          4       80..8F
//   (further bytes 80..BF; any other first byte is never valid)

#ifndef ZQ_PLATFORM_UTF8_H_
#define ZQ_PLATFORM_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zq {

struct Utf8Decode {
  enum Status {
    kComplete,  // code_point decoded from `length` bytes
    kPartial,   // the bytes begin a character that needs more bytes
    kInvalid,   // the first `length` bytes are no character: drop them
  };
  Status status = kInvalid;
  char32_t code_point = 0;
  size_t length = 0;
};

// REQUIRES: !bytes.empty().
Utf8Decode decode_utf8(std::span<const uint8_t> bytes);

inline Utf8Decode decode_utf8(std::string_view text) {
  return decode_utf8(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace zq

#endif  // ZQ_PLATFORM_UTF8_H_
