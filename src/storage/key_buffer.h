// The key buffer: the bytes of one index key as the index engine compares
// them (unsigned, first difference decides, a prefix sorts first).
//
// Keys are built one field part at a time (key_encoding.h). Once a part has
// brought the length above kLengthLimit no further part is added; the part
// that crossed the limit stays whole, up to the buffer's kMaxLength. A key
// is at most 255 bytes so that an index entry's key counts fit in a byte.

#ifndef ZQ_STORAGE_KEY_BUFFER_H_
#define ZQ_STORAGE_KEY_BUFFER_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace zq {

// Whether `whole` begins with `prefix` (a key with a partial key: a link
// key, a search text).
inline bool starts_with(std::span<const uint8_t> whole, std::span<const uint8_t> prefix) {
  return whole.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

struct KeyBuffer {
  static constexpr int kBytes = 256;
  static constexpr int kLengthLimit = 173;
  static constexpr int kMaxLength = 255;

  std::array<uint8_t, kBytes> bytes{};
  int length = 0;

  void clear() {
    bytes.fill(0);
    length = 0;
  }
  std::span<const uint8_t> view() const {
    return std::span<const uint8_t>(bytes.data(), static_cast<size_t>(length));
  }
  // Replaces the contents with `key` (cut to kMaxLength).
  void assign(std::span<const uint8_t> key) {
    clear();
    length = static_cast<int>(std::min<size_t>(key.size(), kMaxLength));
    std::copy_n(key.begin(), length, bytes.begin());
  }
  // Appends what fits below kMaxLength; returns the bytes appended.
  int append(std::span<const uint8_t> part) {
    const int n = std::min(static_cast<int>(part.size()), kMaxLength - length);
    std::copy_n(part.begin(), n, bytes.begin() + length);
    length += n;
    return n;
  }
  bool full() const { return length > kLengthLimit; }

  friend bool operator==(const KeyBuffer& a, const KeyBuffer& b) {
    return std::ranges::equal(a.view(), b.view());
  }
};

}  // namespace zq

#endif  // ZQ_STORAGE_KEY_BUFFER_H_
