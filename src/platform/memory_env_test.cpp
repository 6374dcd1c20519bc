/*
 * Pins down how files, sharing modes, byte locks, directories, the clock and disk space behave in
 * the in-memory env. make_env turns the suite's bool parameter into an env, and the FileSemantics
 * cases reach files only through t_.env and t_.file(). The last two tests build a MemoryEnv
 * directly, because they use its test controls. An open lasts as long as its unique_ptr, so the
 * checks after a reset() or a dropped temporary depend on that close.
 */
#include "platform/memory_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/posix_env.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

// The file cases run against the memory env and the host env alike, so
// that tests built on MemoryEnv see what the program sees on disk.
struct EnvUnderTest {
  std::unique_ptr<Env> env;
  std::unique_ptr<testing::TempDir> dir;  // host env only
  std::string file(const std::string& name) const {
    return dir ? dir->file(name) : "/" + name;
  }
};

EnvUnderTest make_env(bool memory) {
  if (memory) return {std::make_unique<MemoryEnv>(), nullptr};
  return {std::make_unique<PosixEnv>(), std::make_unique<testing::TempDir>()};
}

OpenOptions rw(Sharing sharing, Disposition d = Disposition::kOpenOrCreate) {
  return {Access::kReadWrite, sharing, d, false};
}
OpenOptions ro(Sharing sharing) {
  return {Access::kRead, sharing, Disposition::kOpenExisting, false};
}

class FileSemantics : public ::testing::TestWithParam<bool> {
 protected:
  EnvUnderTest t_ = make_env(GetParam());
};

TEST_P(FileSemantics, ReadsWritesHolesAndTruncation) {
  auto f = t_.env->open_file(t_.file("a.dat"), rw(Sharing::kDenyNone));
  ASSERT_TRUE(f);
  const uint8_t data[] = {1, 2, 3};
  ASSERT_TRUE((*f)->write_at(4, data));
  EXPECT_EQ((*f)->size().value(), 7u);
  // Filled with 9 so that a zero must come from the read. Ten bytes are asked for, and the 4 + 3 =
  // 7 that exist come back as a short count, not an error.
  uint8_t back[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  auto n = (*f)->read_at(0, back);
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value(), 7u);
  EXPECT_EQ(back[0], 0);  // the hole reads as zeros
  EXPECT_EQ(back[4], 1);
  EXPECT_EQ((*f)->position(), 7u);
  ASSERT_TRUE((*f)->truncate(5));
  EXPECT_EQ((*f)->size().value(), 5u);
  EXPECT_EQ((*f)->seek(uint64_t{1} << 41).dos_code(), kDosSeekError);

  auto missing = t_.env->open_file(t_.file("none"), ro(Sharing::kDenyNone));
  EXPECT_EQ(missing.dos_code(), kDosFileNotFound);
  auto exists = t_.env->open_file(t_.file("a.dat"),
                                  rw(Sharing::kDenyNone, Disposition::kCreateNew));
  EXPECT_EQ(exists.dos_code(), kDosFileExists);
}

TEST_P(FileSemantics, SharingModesActBetweenAnyTwoOpens) {
  struct Case {
    OpenOptions first;
    OpenOptions second;
    bool second_opens;
  };
  // Each open's sharing mode is checked against the other's access, in both directions. A second
  // open with kDenyWrite is refused when the first may write, yet passes when the first only
  // reads. kCompatibility shuts out the reader here just as kDenyAll does.
  const Case cases[] = {
      {rw(Sharing::kDenyNone), rw(Sharing::kDenyNone), true},
      {rw(Sharing::kDenyAll), ro(Sharing::kDenyNone), false},
      {rw(Sharing::kCompatibility), ro(Sharing::kDenyNone), false},
      {rw(Sharing::kDenyWrite), ro(Sharing::kDenyNone), true},
      {rw(Sharing::kDenyWrite), rw(Sharing::kDenyNone), false},
      {ro(Sharing::kDenyNone), rw(Sharing::kDenyWrite), true},
      {rw(Sharing::kDenyNone), rw(Sharing::kDenyWrite), false},
      {rw(Sharing::kDenyNone), ro(Sharing::kDenyAll), false},
      {ro(Sharing::kDenyNone), ro(Sharing::kDenyWrite), true},
      {ro(Sharing::kDenyRead), ro(Sharing::kDenyNone), false},
  };
  // The file must exist before the loop because ro() opens only existing files; the temporary
  // result closes this open at once, so it cannot conflict with a case.
  const std::string path = t_.file("s.dat");
  { ASSERT_TRUE(t_.env->open_file(path, rw(Sharing::kDenyNone))); }
  for (const Case& c : cases) {
    auto first = t_.env->open_file(path, c.first);
    ASSERT_TRUE(first);
    auto second = t_.env->open_file(path, c.second);
    EXPECT_EQ(static_cast<bool>(second), c.second_opens)
        << static_cast<int>(c.first.sharing) << " then "
        << static_cast<int>(c.second.sharing);
    if (!c.second_opens) {
      EXPECT_EQ(second.dos_code(), kDosSharingViolation);
    }
    // With the first open gone the second mode must succeed alone, so closing leaves no sharing
    // state behind. That last open is a temporary, and the next case starts with none.
    first.value().reset();
    if (second) second.value().reset();
    EXPECT_TRUE(t_.env->open_file(path, c.second)) << "after the first closed";
  }
}

TEST_P(FileSemantics, ByteLocksBelongToTheirOpen) {
  const std::string path = t_.file("l.dat");
  auto a = t_.env->open_file(path, rw(Sharing::kDenyNone));
  auto b = t_.env->open_file(path, rw(Sharing::kDenyNone));
  ASSERT_TRUE(a && b);
  ASSERT_TRUE((*a)->lock(128, 1));
  EXPECT_TRUE((*a)->lock(128, 1)) << "an open may take its own range again";
  EXPECT_EQ((*b)->lock(128, 1).dos_code(), kDosLockViolation);
  // Bytes 100 to 139 include the locked byte 128, so a partial overlap is enough to refuse the
  // range.
  EXPECT_EQ((*b)->lock(100, 40).dos_code(), kDosLockViolation);
  EXPECT_TRUE((*b)->lock(130, 1));
  {
    // Classic POSIX record locks belong to the process, and closing any descriptor of the file
    // drops them all; opening and closing c would expose an implementation that relied on them.
    auto c = t_.env->open_file(path, rw(Sharing::kDenyNone));
    ASSERT_TRUE(c);
  }
  EXPECT_EQ((*b)->lock(128, 1).dos_code(), kDosLockViolation)
      << "closing another open keeps the lock";
  // Locks are not counted: a took the byte twice, yet one unlock frees it for b.
  ASSERT_TRUE((*a)->unlock(128, 1));
  EXPECT_TRUE((*b)->lock(128, 1));
  // A closed open drops its locks.
  ASSERT_TRUE((*a)->lock(200, 1));
  a.value().reset();
  EXPECT_TRUE((*b)->lock(200, 1));
  // Locks need an open that may write.
  auto r = t_.env->open_file(path, ro(Sharing::kDenyNone));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)->lock(300, 1).dos_code(), kDosAccessDenied);
}

TEST_P(FileSemantics, SharedLocksExcludeOnlyExclusiveOnes) {
  const std::string path = t_.file("s.dat");
  auto a = t_.env->open_file(path, rw(Sharing::kDenyNone));
  auto b = t_.env->open_file(path, rw(Sharing::kDenyNone));
  auto r = t_.env->open_file(path, ro(Sharing::kDenyNone));
  ASSERT_TRUE(a && b && r);
  ASSERT_TRUE((*a)->lock_shared(128, 1));
  EXPECT_TRUE((*r)->lock_shared(128, 1)) << "readers share, also read-only opens";
  EXPECT_EQ((*b)->lock(128, 1).dos_code(), kDosLockViolation);
  ASSERT_TRUE((*r)->unlock(128, 1));
  EXPECT_EQ((*b)->lock(128, 1).dos_code(), kDosLockViolation) << "a still reads";
  // The own shared lock becomes exclusive when nobody else shares it, and
  // back again.
  ASSERT_TRUE((*a)->lock(128, 1));
  EXPECT_EQ((*b)->lock_shared(128, 1).dos_code(), kDosLockViolation);
  ASSERT_TRUE((*a)->lock_shared(128, 1));
  EXPECT_TRUE((*b)->lock_shared(128, 1));
  // Converting to exclusive fails while another open shares the byte; once a unlocks, the same
  // step succeeds for b.
  EXPECT_EQ((*a)->lock(128, 1).dos_code(), kDosLockViolation) << "b shares it now";
  ASSERT_TRUE((*a)->unlock(128, 1));
  EXPECT_TRUE((*b)->lock(128, 1)) << "b alone converts its lock";
}

TEST_P(FileSemantics, RemovedFileStaysReadableThroughItsOpens) {
  const std::string path = t_.file("r.dat");
  auto f = t_.env->open_file(path, rw(Sharing::kDenyNone));
  ASSERT_TRUE(f);
  const uint8_t data[] = {7, 8};
  ASSERT_TRUE((*f)->write_at(0, data));
  ASSERT_TRUE(t_.env->remove_file(path));
  EXPECT_FALSE(t_.env->file_exists(path));
  uint8_t back[2] = {};
  ASSERT_EQ((*f)->read_at(0, back).value(), 2u);
  EXPECT_EQ(back[1], 8);
  EXPECT_EQ(t_.env->remove_file(path).dos_code(), kDosFileNotFound);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndHost, FileSemantics, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "Memory" : "Host";
                         });

TEST(MemoryEnv, DirectoriesListingsAndClock) {
  MemoryEnv env;
  // A missing parent gives path not found, even with a disposition that would create the file.
  EXPECT_EQ(env.open_file("/db/x.str", rw(Sharing::kDenyNone)).dos_code(),
            kDosPathNotFound);
  ASSERT_TRUE(env.create_directory("/db"));
  ASSERT_TRUE(env.create_directory("/db/sub"));
  { ASSERT_TRUE(env.open_file("/db/x.str", rw(Sharing::kDenyNone))); }
  ASSERT_TRUE(env.rename_file("/db/x.str", "/db/y.str"));
  auto list = env.list_directory("/db");
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  // The slash marks directories, so one comparison checks names and kinds; sorting makes it
  // independent of the listing order.
  for (const DirEntry& e : *list) names.push_back(e.name + (e.is_directory ? "/" : ""));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sub/", "y.str"}));
  EXPECT_TRUE(env.directory_exists("/db/sub"));
  EXPECT_FALSE(env.file_exists("/db/x.str"));

  const uint32_t before = env.ticks();
  env.sleep_ms(1000);
  EXPECT_EQ(env.slept_ms(), 1000u);
  EXPECT_EQ(env.ticks() - before, 18u);

  env.set_variable("KZTX", "/D=/tmp");
  EXPECT_EQ(env.get_variable("KZTX").value(), "/D=/tmp");
  // The list holds this one entry, so a new MemoryEnv starts without the host's variables; a value
  // may itself contain '='.
  EXPECT_EQ(env.environment(), std::vector<std::string>{"KZTX=/D=/tmp"});
  // The port object dies at the end of this statement, but its output stays with the env.
  env.open_printer(1)->send('A');
  EXPECT_EQ(env.printed(1), "A");
}

TEST(MemoryEnv, WritesBeyondTheFreeSpaceReportDiskFull) {
  MemoryEnv env;
  env.set_free_disk_space(10);
  auto f = env.open_file("/a", rw(Sharing::kDenyNone));
  ASSERT_TRUE(f);
  const uint8_t eight[8] = {};
  ASSERT_TRUE((*f)->write_at(0, eight));
  // The first write took 8 of the 10 bytes, so 2 remain and 8 more do not fit. The refused write
  // and the overwrite take nothing, which is why 2 are still free at the end.
  EXPECT_EQ((*f)->write_at(8, eight).dos_code(), kDosDiskFull);
  EXPECT_TRUE((*f)->write_at(0, eight)) << "overwriting needs no space";
  EXPECT_EQ(env.free_disk_space("/").value(), 2u);
}

}  // namespace
}  // namespace zq
