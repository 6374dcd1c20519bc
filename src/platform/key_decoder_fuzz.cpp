// Terminal input of any kind: the decoder never crashes, never reads past
// its bytes, and holds nothing once the input has settled.
//
// Input: the first byte selects the profile and the erase byte; then runs
// of bytes, each fed at a time 0..63 ms after the previous run (the low
// six bits of a run's length byte).

#include <cstdint>
#include <cstdlib>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  zq::KeyParseOptions options;
  options.linux_console = data[0] & 1;
  options.erase_byte = (data[0] & 2) ? 0x08 : 0x7F;
  zq::KeyDecoder decoder(options, zq::BiosKeyMap());

  int64_t now = 0;
  size_t i = 1;
  while (i < size) {
    const size_t run = 1 + (data[i] >> 6) * 5;
    now += data[i] & 0x3F;
    ++i;
    const size_t n = run < size - i ? run : size - i;
    decoder.feed(std::span<const uint8_t>(data + i, n), now);
    i += n;
    while (decoder.next(now)) {
    }
  }
  now += zq::KeyDecoder::kSettleMs;
  while (decoder.next(now)) {
  }
  if (decoder.settle_deadline()) std::abort();  // settled input leaves nothing held

  // The parser alone, on every suffix: a length within the bytes.
  for (size_t k = 1; k < size; ++k) {
    std::span<const uint8_t> rest(data + k, size - k);
    for (bool expired : {false, true}) {
      zq::KeyParse p = zq::parse_terminal_key(rest, options, expired);
      if (p.match != zq::KeyParse::kPartial &&
          (p.length == 0 || p.length > rest.size())) {
        std::abort();
      }
      if (expired && p.match == zq::KeyParse::kPartial) std::abort();
    }
  }
  return 0;
}
