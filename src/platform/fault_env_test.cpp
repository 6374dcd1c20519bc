/*
 * Exercises FaultEnv on top of an in-memory MemoryEnv: faults armed by operation and call number,
 * a limited disk budget, and files that bypass the wrapper. A file opened through the wrapper has
 * its calls counted and failed as armed, while the rest reaches the base environment, whose
 * contents the tests then inspect. The base is declared first because the wrapper is built on it.
 */
#include "platform/fault_env.h"

#include <gtest/gtest.h>

#include "platform/memory_env.h"

namespace zq {
namespace {

using Op = FaultEnv::Operation;

OpenOptions rw() {
  return {Access::kReadWrite, Sharing::kDenyNone, Disposition::kOpenOrCreate, false};
}

TEST(FaultEnv, FailsTheNthCallOfAKindOnceOrFromThenOn) {
  MemoryEnv base;
  FaultEnv env(base);
  auto f = env.open_file("/a", rw());
  ASSERT_TRUE(f);
  const uint8_t data[4] = {1, 2, 3, 4};
  uint8_t back[4];

  env.fail_nth(Op::kWrite, 2, kDosWriteFault);
  EXPECT_TRUE((*f)->write(data));
  EXPECT_EQ((*f)->write(data).dos_code(), kDosWriteFault);
  EXPECT_TRUE((*f)->write(data)) << "a one-shot fault fires once";
  EXPECT_EQ((*f)->size().value(), 8u) << "the failed write stored nothing";

  env.fail_nth(Op::kSeek, 1, kDosSeekError);
  EXPECT_EQ((*f)->seek(0).dos_code(), kDosSeekError);
  EXPECT_TRUE((*f)->seek(0));

  env.fail_nth(Op::kRead, 1, kDosDataError, /*sticky=*/true);
  EXPECT_EQ((*f)->read(back).dos_code(), kDosDataError);
  EXPECT_EQ((*f)->read(back).dos_code(), kDosDataError);

  env.fail_nth(Op::kLock, 1, kDosInvalidFunction);
  EXPECT_EQ((*f)->lock(128, 1).dos_code(), kDosInvalidFunction);

  env.fail_nth(Op::kSync, 2, kDosWriteFault);
  EXPECT_TRUE((*f)->sync());
  EXPECT_EQ((*f)->sync().dos_code(), kDosWriteFault);

  env.heal();
  // Without heal() the sticky read fault would still fail this call.
  EXPECT_TRUE((*f)->read_at(0, back));
  EXPECT_EQ(back[3], 4);
  EXPECT_EQ(env.calls(Op::kWrite), 3);
  EXPECT_EQ(env.calls(Op::kSync), 2);
  // One write, one seek, two sticky reads, one lock and one sync make six.
  EXPECT_EQ(env.faults_injected(), 6);
}

TEST(FaultEnv, FullDiskStoresWhatFitsAndReportsThirtyNine) {
  MemoryEnv base;
  FaultEnv env(base);
  auto f = env.open_file("/a", rw());
  ASSERT_TRUE(f);
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE((*f)->write(data));
  env.set_disk_budget(3);
  EXPECT_EQ(env.free_disk_space("/").value(), 3u);
  EXPECT_TRUE((*f)->write_at(0, data)) << "overwriting takes no space";
  // Bytes 4..7 overwrite, and 8..11 would need four new bytes where three are left. Seven bytes
  // are stored, so the size is 4 + 7 = 11 and offset 10 holds data[6], which is 7.
  EXPECT_EQ((*f)->write_at(4, data).dos_code(), kDosDiskFull);
  EXPECT_EQ((*f)->size().value(), 11u) << "the part that fitted was stored";
  EXPECT_EQ(base.contents("/a")[10], 7);
}

TEST(FaultEnv, FilesOpenedElsewhereAreUntouched) {
  MemoryEnv base;
  FaultEnv env(base);
  auto direct = base.open_file("/a", rw());
  ASSERT_TRUE(direct);
  env.fail_nth(Op::kWrite, 1, kDosWriteFault, true);
  const uint8_t data[1] = {1};
  EXPECT_TRUE((*direct)->write(data));
  EXPECT_EQ(env.calls(Op::kWrite), 0);
}

}  // namespace
}  // namespace zq
