/*
 * Reads in pieces of 64 KB until a read returns zero bytes, the end of the file; a failure midway
 * discards the bytes already collected.
 */
#include "exchange/whole_file.h"

#include <array>

namespace zq {

std::optional<std::vector<uint8_t>> read_whole_file(File& file) {
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 65536> buffer;
  if (!file.seek(0)) return std::nullopt;
  for (;;) {
    const Result<size_t> n = file.read(buffer);
    if (!n) return std::nullopt;
    if (n.value() == 0) return bytes;
    bytes.insert(bytes.end(), buffer.begin(),
                 buffer.begin() + static_cast<long>(n.value()));
  }
}

}  // namespace zq
