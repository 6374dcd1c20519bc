// Walking the content stream of a long text, the way key building and
// pattern matching read it:
//
//   first byte  meaning                                   bytes
//   0           end of the text                           1
//   1..253 = n  a run of n characters follows             n + 1
//   254         embedded code: length L, then L data      L + 2
//   255         line break                                1
//
// Embedded codes are skipped; a stream cut short ends where it is cut.

#ifndef ZQ_STORAGE_CONTENT_STREAM_WALK_H_
#define ZQ_STORAGE_CONTENT_STREAM_WALK_H_

#include <algorithm>
#include <cstdint>
#include <span>

namespace zq {

inline constexpr uint8_t kContentEnd = 0;
inline constexpr uint8_t kContentCode = 254;
inline constexpr uint8_t kContentLineBreak = 255;

// Calls visit(run, false) for each run of characters and visit({}, true)
// for each line break, in order, while visit returns true.
template <typename Visit>
void walk_content_stream(std::span<const uint8_t> stream, Visit visit) {
  size_t at = 0;
  while (at < stream.size()) {
    const uint8_t head = stream[at];
    if (head == kContentEnd) return;
    if (head == kContentLineBreak) {
      ++at;
      if (!visit(std::span<const uint8_t>(), true)) return;
    } else if (head == kContentCode) {
      if (at + 1 >= stream.size()) return;
      at += 2 + size_t{stream[at + 1]};
    } else {
      const size_t n = std::min<size_t>(head, stream.size() - at - 1);
      if (!visit(stream.subspan(at + 1, n), false)) return;
      at += 1 + size_t{head};
    }
  }
}

}  // namespace zq

#endif  // ZQ_STORAGE_CONTENT_STREAM_WALK_H_
