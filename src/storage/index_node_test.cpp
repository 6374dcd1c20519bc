// The sizes a decoded node's entries take as nodes of their own.

#include "storage/index_node.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zq {
namespace {

TEST(DecodedNode, FirstSizeReachingAgreesWithEncodedSizeForEveryRun) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    DecodedNode n;
    n.reset(/*leaf=*/round % 2 == 0, 0, 0);
    // Sorted keys sharing prefixes of every length, some much longer.
    std::vector<uint8_t> key;
    const int count = 2 + static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      key.resize(rng() % (key.size() + 1));
      const int extra = 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? 40 : 4));
      for (int e = 0; e < extra; ++e)
        key.push_back(static_cast<uint8_t>('B' + rng() % 3));
      if (!key.empty()) key.back() = static_cast<uint8_t>('Z' - (count - i) % 20);
      n.insert(n.size(), key, static_cast<uint32_t>(i + 1));
    }
    const int a = static_cast<int>(rng() % static_cast<unsigned>(count - 1));
    for (const int limit : {10, 60, 256, 400, 100000}) {
      int expected = count;
      for (int k = a + 1; k < count; ++k) {
        if (n.encoded_size(a, k) >= limit) {
          expected = k;
          break;
        }
      }
      ASSERT_EQ(n.first_size_reaching(a, count, limit), expected)
          << "round " << round << " from " << a << " limit " << limit;
    }
  }
}

}  // namespace
}  // namespace zq
