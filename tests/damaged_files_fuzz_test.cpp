// The demo's files damaged in many ways: whatever the damage, every tool
// and the program give a clear error or work; none crashes, hangs or
// aborts. A fixed list of seeds here; damage_files runs as many as asked.

#include <gtest/gtest.h>

#include "tests/file_damage.h"

namespace zq {
namespace {

TEST(DamagedFilesFuzz, EveryRunGivesAClearErrorOrWorks) {
  const testing::DamagedDemo demo;
  ASSERT_EQ(demo.error(), "");
  // Seeds that between them cut, flip, blank and replace every file, and
  // put FIFOs and directories in place of files.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const testing::DamagedDemo::Outcome o = demo.run(seed, true);
    for (const std::string& fault : o.faults) {
      ADD_FAILURE() << "seed " << seed << " (" << o.damage << "): " << fault;
    }
  }
}

}  // namespace
}  // namespace zq
