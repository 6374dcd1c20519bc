/*
 * Checks how ScratchFiles picks, opens and deletes its names when leftovers, links, other users or
 * other stations stand in the way. Cases about ownership, links and sharing run on PosixEnv in a
 * temporary directory, since the system enforces those rules; the probe case runs on MemoryEnv,
 * whose random numbers can be predicted. Where several slots are made, slot 0 comes first, because
 * later slots take their digits from its name.
 */
#include "runtime/scratch_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/memory_env.h"
#include "platform/posix_env.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

TEST(ScratchFiles, Names) {
  EXPECT_EQ(ScratchFiles::file_name('T', "0001"), "ZQ{T0001.TMP");
  EXPECT_EQ(ScratchFiles::four_digits(7), "0007");
  // The largest 32-bit number keeps its last four digits: 4294967295 % 10000 is 7295.
  EXPECT_EQ(ScratchFiles::four_digits(4294967295u), "7295");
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
  // Slot 1 copies the digits "0001" from slot 0's name.
  ASSERT_TRUE(first.create(1, dir.path()));
  EXPECT_EQ(first.name(1), dir.file("ZQ{T0001.TMP"));

  // A second program in the same directory cannot share the open files.
  ScratchFiles second(env);
  // S0001 is still open in `first` with deny all, so both opens in try_open fail and random digits
  // are used.
  ASSERT_TRUE(second.create(0, dir.path()));
  EXPECT_NE(second.name(0), first.name(0));
  EXPECT_FALSE(env.file_exists(dir.file("ZQ{S0001.Z{Z"))) << "the probe is gone";
  second.remove_all();
  // remove_all leaves the name in place, so it can still be asked for after the deletion.
  EXPECT_FALSE(env.file_exists(second.name(0)));
}

TEST(ScratchFiles, APlantedLinkIsNotFollowed) {
  testing::TempDir dir;
  PosixEnv env;
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("ZQ{S0001.TMP").c_str()), 0);
  ScratchFiles scratch(env);
  ASSERT_TRUE(scratch.create(0, dir.path()));
  EXPECT_NE(scratch.name(0), dir.file("ZQ{S0001.TMP"));
  // A create that followed the link would have made its target.
  EXPECT_FALSE(env.file_exists(dir.file("elsewhere")));
}

TEST(ScratchFiles, ProbesOfOtherStationsAreNoRefusal) {
  MemoryEnv env;
  MemoryEnv same_sequence;  // predicts the random names env hands out
  const OpenOptions held{Access::kReadWrite, Sharing::kDenyAll,
                         Disposition::kOpenOrCreate};
  // Other stations hold the first name and are probing right now: one with
  // the plain name, one with the name this station's probe draws first.
  auto other_file = env.open_file("ZQ{S0001.TMP", held);
  const std::string probe_names[] = {
      "ZQ{S0001.Z{Z",
      "ZQ{S" + ScratchFiles::four_digits(same_sequence.random_number()) + ".Z{Z"};
  auto plain_probe = env.open_file(probe_names[0], held);
  auto drawn_probe = env.open_file(probe_names[1], held);
  ASSERT_TRUE(other_file && plain_probe && drawn_probe);

  ScratchFiles scratch(env);
  // S0001 is held, the probe's first random name is taken and passed over, the second makes the
  // probe, and a further draw names the file.
  ASSERT_TRUE(scratch.create(0, ""));
  EXPECT_NE(scratch.name(0), "ZQ{S0001.TMP");
  for (const std::string& name : probe_names) {
    EXPECT_TRUE(env.file_exists(name))
        << "another station's probe is left alone: " << name;
  }
}

TEST(ScratchFiles, StationsStartingTogetherAreNeverRefused) {
  testing::TempDir dir;
  constexpr int kStations = 12;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kStations; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      // The read below ends only when no process holds the write end, so each child must close its
      // own copy.
      close(gate[1]);
      char c;
      (void)read(gate[0], &c, 1);  // returns for all at once when the gate closes
      PosixEnv env;
      ScratchFiles scratch(env);
      for (int slot = 0; slot < ScratchFiles::kCount; ++slot) {
        // The exit code carries the refused slot plus one. _exit skips destructors, so a child
        // does not delete the directory the others still use.
        if (!scratch.create(slot, dir.path())) _exit(1 + slot);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a station was refused its scratch file " << WEXITSTATUS(status) - 1;
  }
}

TEST(ScratchFiles, NewFilesAreTheOwnersAloneAndAnotherUsersFileIsNotTaken) {
  testing::TempDir dir;
  PosixEnv env;
  const bool can_give_away = geteuid() == 0;
  if (can_give_away) {
    // Planted by another user, readable and writable by all.
    const std::string planted = dir.file("ZQ{S0001.TMP");
    {
      ASSERT_TRUE(env.open_file(planted, {Access::kReadWrite, Sharing::kDenyNone,
                                          Disposition::kOpenOrCreate}));
    }
    ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
    // Only root can give a file away, hence the test of geteuid above.
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  }
  ScratchFiles scratch(env);
  ASSERT_TRUE(scratch.create(0, dir.path()));
  if (can_give_away) {
    EXPECT_NE(scratch.name(0), dir.file("ZQ{S0001.TMP"));
  }
  struct stat st {};
  ASSERT_EQ(stat(scratch.name(0).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 077, 0u) << "no access for group or others";
  // The skip comes last so that the owner and mode checks run for ordinary users too.
  if (!can_give_away) GTEST_SKIP() << "another user's file needs root to make";
}

TEST(ScratchFiles, AnUnusableDirectoryFailsAtOnce) {
  testing::TempDir dir;
  PosixEnv env;
  ScratchFiles scratch(env);
  // The probe fails with an error other than "file exists", so create returns before its 100
  // retries.
  EXPECT_FALSE(scratch.create(0, dir.file("missing")));
}

}  // namespace
}  // namespace zq
