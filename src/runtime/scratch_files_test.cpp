#include "runtime/scratch_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_env.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

TEST(ScratchFiles, NamesAndClockDigits) {
  EXPECT_EQ(ScratchFiles::file_name('T', "0001"), "ZQ{T0001.TMP");
  // 30 s * 12 min * 50 hundredths = 18000; 18000 % 9999 = 8001.
  EXPECT_EQ(ScratchFiles::clock_digits({2026, 1, 1, 0, 12, 30, 50}, 0), "8001");
  // 59 * 59 * 99 = 344619 wraps to a negative 16-bit value; its remainder
  // read as unsigned gives the last four digits.
  const std::string d = ScratchFiles::clock_digits({2026, 1, 1, 0, 59, 59, 99}, 3);
  EXPECT_EQ(d.size(), 4u);
  EXPECT_NE(d, ScratchFiles::clock_digits({2026, 1, 1, 0, 59, 59, 99}, 4));
}

TEST(ScratchFiles, AStaleFileIsReusedAndATakenNameIsAvoided) {
  testing::TempDir dir;
  PosixEnv env;
  {  // a file left behind by an earlier run
    auto f = env.open_file(dir.file("ZQ{S0001.TMP"),
                           {Access::kReadWrite, Sharing::kDenyNone, Disposition::kOpenOrCreate, false});
    ASSERT_TRUE(f);
  }
  ScratchFiles first(env);
  ASSERT_TRUE(first.create(0, dir.path()));
  EXPECT_EQ(first.name(0), dir.file("ZQ{S0001.TMP"));
  ASSERT_TRUE(first.create(1, dir.path()));
  EXPECT_EQ(first.name(1), dir.file("ZQ{T0001.TMP"));

  // A second program in the same directory cannot share the open files.
  ScratchFiles second(env);
  ASSERT_TRUE(second.create(0, dir.path()));
  EXPECT_NE(second.name(0), first.name(0));
  EXPECT_FALSE(env.file_exists(dir.file("ZQ{S0001.Z{Z"))) << "the probe is gone";
  second.remove_all();
  EXPECT_FALSE(env.file_exists(second.name(0)));
}

TEST(ScratchFiles, APlantedLinkIsNotFollowed) {
  testing::TempDir dir;
  PosixEnv env;
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("ZQ{S0001.TMP").c_str()), 0);
  ScratchFiles scratch(env);
  ASSERT_TRUE(scratch.create(0, dir.path()));
  EXPECT_NE(scratch.name(0), dir.file("ZQ{S0001.TMP"));
  EXPECT_FALSE(env.file_exists(dir.file("elsewhere")));
}

TEST(ScratchFiles, AnUnusableDirectoryFailsAtOnce) {
  testing::TempDir dir;
  PosixEnv env;
  ScratchFiles scratch(env);
  EXPECT_FALSE(scratch.create(0, dir.file("missing")));
}

}  // namespace
}  // namespace zq
