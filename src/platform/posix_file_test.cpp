/*
 * Exercises open_posix_file on real files in temporary directories: data and sizes, sharing
 * between opens, byte locks, refused file types and the file-size limit, and at the end the
 * mapping of DOS paths and wildcards. Sharing and most lock checks use several opens in one
 * process, which works because the locks belong to the open and not to the process. Cases that
 * could block, be ended by a signal or change process limits run in a forked child, whose exit
 * status carries the result.
 */
#include "platform/posix_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/dos_path.h"
#include "platform/posix_env.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

OpenOptions rw(Sharing sharing, Disposition d = Disposition::kOpenOrCreate) {
  return {Access::kReadWrite, sharing, d, false};
}
// Cannot create the file, unlike rw() with its default disposition, so a test must make it first.
OpenOptions ro(Sharing sharing) {
  return {Access::kRead, sharing, Disposition::kOpenExisting, false};
}

TEST(PosixFile, ReadsWritesAndReportsShortReads) {
  testing::TempDir dir;
  auto f = open_posix_file(dir.file("a.dat"), rw(Sharing::kDenyNone));
  ASSERT_TRUE(f);
  const uint8_t data[] = {1, 2, 3, 4, 5};
  // Five bytes at offset 10 make the size 15. Reading 8 from offset 12 then finds only the bytes
  // 3, 4 and 5.
  ASSERT_TRUE((*f)->write_at(10, data));
  EXPECT_EQ((*f)->size().value(), 15u);
  uint8_t back[8] = {};
  auto n = (*f)->read_at(12, back);
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value(), 3u);
  EXPECT_EQ(back[0], 3);
  ASSERT_TRUE((*f)->truncate(11));
  EXPECT_EQ((*f)->size().value(), 11u);
}

TEST(PosixFile, SyncsDataAndDirectoryNames) {
  testing::TempDir dir;
  PosixEnv env;
  auto f = env.open_file(dir.file("a.dat"), rw(Sharing::kDenyNone));
  ASSERT_TRUE(f);
  const uint8_t data[] = {1, 2, 3};
  ASSERT_TRUE((*f)->write(data));
  EXPECT_TRUE((*f)->sync());
  EXPECT_TRUE(env.sync_directory(dir.path()));
  EXPECT_FALSE(env.sync_directory(dir.file("none"))) << "no such directory";
}

TEST(PosixFile, MissingFileIsDosErrorTwo) {
  testing::TempDir dir;
  auto f = open_posix_file(dir.file("none"), ro(Sharing::kDenyNone));
  ASSERT_FALSE(f);
  EXPECT_EQ(f.dos_code(), kDosFileNotFound);
}

struct SharingCase {
  OpenOptions first;
  OpenOptions second;
  bool second_opens;
};

TEST(PosixFile, SharingModesActBetweenOpensOfOneProcess) {
  // Either side can cause the conflict. In the second row the first open's denial stops the
  // second; in the sixth, the second wants to deny writing while the first already has the file
  // open for it.
  const SharingCase cases[] = {
      {rw(Sharing::kDenyNone), rw(Sharing::kDenyNone), true},
      {rw(Sharing::kDenyAll), ro(Sharing::kDenyNone), false},
      {rw(Sharing::kDenyWrite), ro(Sharing::kDenyNone), true},
      {rw(Sharing::kDenyWrite), rw(Sharing::kDenyNone), false},
      {ro(Sharing::kDenyNone), rw(Sharing::kDenyWrite), true},
      {rw(Sharing::kDenyNone), rw(Sharing::kDenyWrite), false},
      {rw(Sharing::kDenyNone), ro(Sharing::kDenyAll), false},
      {ro(Sharing::kDenyNone), ro(Sharing::kDenyWrite), true},
  };
  for (const SharingCase& c : cases) {
    testing::TempDir dir;
    // Created and closed again before the pair is tried, because the rows that use ro() need an
    // existing file.
    const std::string path = dir.file("s.dat");
    { ASSERT_TRUE(open_posix_file(path, rw(Sharing::kDenyNone))); }
    auto first = open_posix_file(path, c.first);
    ASSERT_TRUE(first);
    auto second = open_posix_file(path, c.second);
    EXPECT_EQ(static_cast<bool>(second), c.second_opens)
        << static_cast<int>(c.first.sharing) << " then "
        << static_cast<int>(c.second.sharing);
    if (!c.second_opens) {
      EXPECT_EQ(second.dos_code(), kDosSharingViolation);
    }
    // Closing drops the markers, so the options refused above must now succeed on their own.
    first.value().reset();
    if (second) second.value().reset();
    EXPECT_TRUE(open_posix_file(path, c.second)) << "after the first closed";
  }
}

TEST(PosixFile, ByteLocksExcludeOtherOpensAndSurviveClosingOthers) {
  testing::TempDir dir;
  const std::string path = dir.file("l.dat");
  auto a = open_posix_file(path, rw(Sharing::kDenyNone));
  auto b = open_posix_file(path, rw(Sharing::kDenyNone));
  ASSERT_TRUE(a && b);
  ASSERT_TRUE((*a)->lock(128, 1));
  EXPECT_EQ((*b)->lock(128, 1).dos_code(), kDosLockViolation);
  // Locks cover just the bytes named, so a's lock on 128 leaves 130 free.
  EXPECT_TRUE((*b)->lock(130, 1));
  {
    // Closing a third descriptor of the file keeps a's lock.
    auto c = open_posix_file(path, rw(Sharing::kDenyNone));
    ASSERT_TRUE(c);
  }
  EXPECT_EQ((*b)->lock(128, 1).dos_code(), kDosLockViolation);
  ASSERT_TRUE((*a)->unlock(128, 1));
  EXPECT_TRUE((*b)->lock(128, 1));
}

TEST(PosixFile, LockOfAKilledProcessIsReleased) {
  testing::TempDir dir;
  const std::string path = dir.file("k.dat");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    // Opened after the fork: a descriptor inherited from the parent would share its open file
    // description, and with it the locks.
    auto f = open_posix_file(path, rw(Sharing::kDenyNone));
    if (!f || !(*f)->lock(128, 1)) _exit(1);
    char c = 'x';
    // Sent once the lock is held, so the parent's read below returns no earlier than that.
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  auto f = open_posix_file(path, rw(Sharing::kDenyNone));
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)->lock(128, 1).dos_code(), kDosLockViolation);
  kill(child, SIGKILL);
  // By the time the child can be reaped its descriptors are closed, so the lock is free without a
  // retry.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE((*f)->lock(128, 1));
  close(ready[0]);
  close(ready[1]);
}

TEST(PosixFile, NoFollowRefusesASymbolicLink) {
  testing::TempDir dir;
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  // The link's target does not exist and rw() may create, so following the link would make the
  // target; the last check shows that it was not made.
  OpenOptions o = rw(Sharing::kDenyAll);
  o.no_follow = true;
  auto f = open_posix_file(dir.file("link"), o);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.dos_code(), kDosAccessDenied);
  EXPECT_FALSE(PosixEnv().file_exists(dir.file("target")));
}

// Runs `body` in a child process that SIGALRM ends after a few seconds, so
// a call that blocks fails the test instead of hanging it. The child's exit
// status is what the body returns.
struct ChildEnd {
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended the child
};
ChildEnd run_in_child(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  // An open that blocks until the alarm comes back as {false, SIGALRM}.
  return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

TEST(PosixFile, AFifoOrDeviceIsRefusedWithoutBlocking) {
  testing::TempDir dir;
  const std::string fifo = dir.file("SHOP.STR");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::pair<std::string, OpenOptions>> cases = {
      {fifo, ro(Sharing::kDenyNone)},
      {fifo, rw(Sharing::kDenyNone, Disposition::kOpenExisting)},
      {fifo, rw(Sharing::kDenyAll, Disposition::kCreateAlways)},
      {fifo, {Access::kWrite, Sharing::kDenyNone, Disposition::kOpenExisting, false}},
      {"/dev/null", rw(Sharing::kDenyNone, Disposition::kOpenExisting)},
      {dir.path(), ro(Sharing::kDenyNone)},
  };
  // Bit i of the child's status: case i was not refused with 5.
  const ChildEnd end = run_in_child([&] {
    int wrong = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      auto f = open_posix_file(cases[i].first, cases[i].second);
      // Wrong answers in cases 1 and 3 give 2 + 8 = 10. An exit status keeps 8 bits, so the table
      // can hold at most eight cases.
      if (f || f.dos_code() != kDosAccessDenied) wrong |= 1 << i;
    }
    return wrong;
  });
  ASSERT_TRUE(end.exited) << "ended by signal " << end.status << ": an open blocked";
  EXPECT_EQ(end.status, 0) << "bit i: case i was opened or gave another error";
}

TEST(PosixFile, AWritePastTheFileSizeLimitFailsAsDiskFull) {
  testing::TempDir dir;
  const std::string path = dir.file("big.dat");
  const ChildEnd end = run_in_child([&] {
    PosixEnv env;
    // Needed for SIGXFSZ to be ignored; its default action would end the child at the write.
    env.install_break_signals();
    // Lowers the hard limit too, which an ordinary process cannot raise again, hence the child.
    const struct rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    auto f = open_posix_file(path, rw(Sharing::kDenyNone));
    if (!f) return 11;
    // Twice the limit: the first 4096 bytes are stored and the rest is refused, so the call fails
    // yet the size is 4096. The exit codes 10 to 13 tell which step went wrong.
    const std::vector<uint8_t> block(8192, 0x55);
    const Status s = (*f)->write_at(0, block);
    if (s || s.dos_code() != kDosDiskFull) return 12;
    auto size = (*f)->size();
    return size && size.value() == 4096 ? 0 : 13;
  });
  ASSERT_TRUE(end.exited) << "ended by signal " << end.status;
  EXPECT_EQ(end.status, 0);
}

TEST(DosPath, DosFormsBecomeHostPathsMatchedWithoutCase) {
  testing::TempDir dir;
  PosixEnv env;
  ASSERT_TRUE(env.create_directory(dir.file("DATA")));
  { ASSERT_TRUE(open_posix_file(dir.file("DATA/CUST.DAT"), rw(Sharing::kDenyNone))); }
  EXPECT_EQ(dos_to_host_path("C:\\DATA\\CUST.DAT"), "/DATA/CUST.DAT");
  EXPECT_EQ(host_path_for(env, dir.path() + "\\data\\cust.dat"),
            dir.file("DATA/CUST.DAT"));
  // The existing directory takes its spelling on disk, while the last part, which matches nothing,
  // keeps the one given.
  EXPECT_EQ(host_path_for(env, dir.path() + "/data/new.dat"),
            dir.file("DATA/new.dat"));
  EXPECT_TRUE(dos_wildcard_match("*.STR", "shop.str"));
  // The pattern must cover the whole name, so the extra x counts.
  EXPECT_FALSE(dos_wildcard_match("*.STR", "shop.strx"));
  // As in DOS, *.* also accepts a name without a dot.
  EXPECT_TRUE(dos_wildcard_match("*.*", "README"));
  // Each question mark takes one character, here 0001; the brace is an ordinary character.
  EXPECT_TRUE(dos_wildcard_match("ZQ{S????.TMP", "zq{s0001.tmp"));
}

}  // namespace
}  // namespace zq
