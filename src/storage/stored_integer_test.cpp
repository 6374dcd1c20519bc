// Stored integers from bytes written by hand: 2 and 3 bytes unsigned, 4
// bytes signed, other widths no integer.

#include "storage/stored_integer.h"

#include <gtest/gtest.h>

#include <vector>

namespace zq {
namespace {

TEST(StoredInteger, WidthsAndSigns) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::optional<int32_t> value;
  } cases[] = {
      {{0x34, 0x12}, 0x1234},
      {{0xFF, 0xFF}, 65535},
      {{0x01, 0x02, 0x03}, 0x030201},
      {{0xFF, 0xFF, 0xFF}, 16777215},
      {{0xFE, 0xFF, 0xFF, 0xFF}, -2},
      {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},
      {{0x07}, std::nullopt},
      {{1, 2, 3, 4, 5}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_stored_integer(c.bytes), c.value) << c.bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace zq
