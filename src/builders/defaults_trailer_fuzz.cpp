// Fuzz target: the trailer of program copies, decoded from arbitrary file
// ends. A trailer that decodes must give values a copy can run on and
// encode back to the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "builders/defaults_trailer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const zq::DecodedTrailer d = zq::decode_defaults_trailer(input);
  if (d.kind == zq::DecodedTrailer::Kind::kDamaged) check(!d.problem.empty());
  if (d.kind != zq::DecodedTrailer::Kind::kValid) return 0;
  check(d.trailer_bytes <= size);
  check(zq::usable_date_time_picture(d.defaults.date_picture, true));
  check(zq::usable_date_time_picture(d.defaults.time_picture, false));
  const std::vector<uint8_t> again = zq::encode_defaults_trailer(d.defaults);
  const std::span<const uint8_t> trailer = input.last(d.trailer_bytes);
  check(std::equal(again.begin(), again.end(), trailer.begin(), trailer.end()));
  return 0;
}
