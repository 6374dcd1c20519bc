#include "storage/block_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace zq {
namespace {

// Against a model, in a table small enough that runs collide and wrap
// around its end, so that erasing in the middle of a run is exercised.
TEST(BlockMap, AgreesWithAModelThroughInsertsAndErases) {
  for (int capacity : {1, 3, 8, 100}) {
    BlockMap map(capacity);
    std::map<uint64_t, int> model;
    std::mt19937 rng(static_cast<uint32_t>(capacity));
    for (int step = 0; step < 20000; ++step) {
      const uint64_t key =
          (uint64_t{1 + rng() % 4} << 32) | (rng() % (3 * capacity + 1));
      const bool present = model.count(key) != 0;
      if (!present && static_cast<int>(model.size()) < capacity && rng() % 2) {
        map.insert(key, step);
        model[key] = step;
      } else if (present) {
        map.erase(key);
        model.erase(key);
      } else {
        map.erase(key);  // absent: nothing happens
      }
      ASSERT_EQ(map.find(key), model.count(key) ? model[key] : -1)
          << capacity << " " << step;
    }
    for (const auto& [key, value] : model) ASSERT_EQ(map.find(key), value) << capacity;
  }
}

}  // namespace
}  // namespace zq
