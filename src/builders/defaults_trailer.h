// The built-in defaults a program copy carries: a trailer appended after
// the executable image, read back from the end of the program file at
// start. Its format is tabled in defaults_trailer.cpp.
//
// A program file without a trailer runs on the delivered defaults. A
// trailer is outside input (anyone may edit the file): every value is
// checked where it is decoded, and a damaged trailer is reported and
// refused as a whole.

#ifndef ZQ_BUILDERS_DEFAULTS_TRAILER_H_
#define ZQ_BUILDERS_DEFAULTS_TRAILER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builders/program_defaults.h"

namespace zq {

struct DecodedTrailer {
  enum class Kind { kNone, kValid, kDamaged };
  Kind kind = Kind::kNone;
  // kValid: the defaults carried; otherwise the delivered ones.
  ProgramDefaults defaults;
  // kDamaged: what was wrong, in words.
  std::string problem;
  // kValid: the trailer's length; the executable image is the rest.
  size_t trailer_bytes = 0;
};

// A trailer is never longer than this, so a reader needs only the last
// kMaxTrailerBytes of a file.
inline constexpr size_t kMaxTrailerBytes = 4096;

std::vector<uint8_t> encode_defaults_trailer(const ProgramDefaults& defaults);

// Decodes the trailer at the end of `file_end`, the last bytes of a
// program file (at most kMaxTrailerBytes; fewer when the file is shorter).
DecodedTrailer decode_defaults_trailer(std::span<const uint8_t> file_end);

// The trailer's checksum: CRC-32 as IEEE 802.3 (and zlib) compute it.
uint32_t trailer_checksum(std::span<const uint8_t> bytes);

// True when `text` (trailing blanks allowed) is a usable picture of a date
// (`date`) or of a time.
bool usable_date_time_picture(std::string_view text, bool date);

}  // namespace zq

#endif  // ZQ_BUILDERS_DEFAULTS_TRAILER_H_
