/*
 * Puts two or three stations, each with its own storage and cache, on one set of files and checks
 * who gets the write, read and structure locks and when one station's changes reach another. Most
 * tests run on a MemoryEnv, where the recording notices count the waiting and on_pause lets a
 * second station act in the middle of a wait. The last two fork, so that the locks are also tried
 * between real processes. A change must be flushed before its lock is released, and the other
 * station sees it once it takes a lock itself.
 */
#include "storage/database_locks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "platform/posix_env.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/storage_test_util.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

// One station: its own storage over a shared disk, with the database's
// text and index files open.
struct Station {
  // Both files are registered before either is opened, since open looks its number up in the
  // table. Record length 0 makes the index a block file; the text file has slots of 32 bytes. If
  // the text file fails to open, the index is not tried and ok stays false.
  Station(Env& env, const std::string& dir) : storage(env, notices) {
    storage.files().register_file(kTextFileNumber, dir + "/shop.txx", 32);
    storage.files().register_file(kIndexFileNumber, dir + "/shop.ind", 0);
    ok = storage.files().open(kTextFileNumber).is_ok() &&
         storage.files().open(kIndexFileNumber).is_ok();
  }
  ObjectStore& text() { return storage.text_store(); }
  // Copies the bytes out, so that a result can be compared after later reads without relying on
  // the buffer behind the returned reference.
  std::string read(uint32_t p) {
    const ObjectBuffer& o = text().read(p);
    return std::string(o.data().begin(), o.data().end());
  }

  // Declared before storage because storage is constructed with a reference to it, and so also
  // destroyed after it.
  RecordingNotices notices;
  Storage storage;
  bool ok = false;
};

// Creates the database with one text object; returns its pointer.
uint32_t create_database(Env& env, const std::string& dir) {
  Station s(env, dir);
  EXPECT_TRUE(s.ok);
  const uint32_t p = s.text().store(bytes_of("first"));
  // The file table discards its buffers on destruction without writing them, so without this flush
  // the stations opened later would not find the object.
  s.storage.files().flush_all();
  return p;
}

// Three stations on one database in memory, holding one text object.
class DatabaseLocksTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(a.ok && b.ok && c.ok); }

  MemoryEnv env;
  // Members are initialised in this order, so the files exist before the three stations open them.
  // None of the three then counts as the creator of the index file, which would turn off its lock
  // bytes for that station.
  const uint32_t p = create_database(env, "");
  Station a{env, ""}, b{env, ""}, c{env, ""};
};

TEST_F(DatabaseLocksTest, TheWriteLockExcludesAndChangesReachTheOtherStation) {
  EXPECT_EQ(b.read(p), "first");  // b caches the block
  const uint8_t derived[] = {1, 2, 3};
  // A derived value put in only so that its loss can be seen once b learns of a's change.
  b.storage.values().store(ValueCache::key(1, 1), 1, 0, derived);

  ASSERT_EQ(a.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  EXPECT_EQ(b.storage.locks().lock_write(), DatabaseLocks::kNotLocked);
  EXPECT_EQ(b.notices.count(StorageNotices::kLockWaitMessage), 20)
      << "from the sixth of 25 attempts";
  // 25 attempts have 24 pauses between them, 40 units each, which makes 960. There is no pause
  // after the last refusal.
  EXPECT_EQ(b.notices.paused_units, 24 * 40);
  EXPECT_TRUE(a.storage.locks().lock_structure());
  EXPECT_FALSE(b.storage.locks().lock_structure());

  a.text().replace(bytes_of("second"), p);
  const uint32_t q = a.text().store(bytes_of("new object"));
  // Flushed while the lock is still held: b compares the change counter on disk when it gets the
  // lock, so a later flush would leave it with the old text.
  a.storage.files().flush_all();
  a.storage.locks().unlock_write();
  a.storage.locks().unlock_structure();

  EXPECT_EQ(b.read(p), "first") << "b still sees its cached block";
  EXPECT_EQ(b.storage.locks().lock_write(), DatabaseLocks::kLockedChanged);
  EXPECT_EQ(b.read(p), "second");
  EXPECT_EQ(b.read(q), "new object") << "the count came along";
  EXPECT_EQ(b.storage.values().entries(), 0) << "derived values are dropped";
  b.storage.locks().unlock_write();
  // The previous lock already brought b up to the counter on disk and b has flushed nothing since,
  // so the same call now reports no change.
  EXPECT_EQ(b.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  b.storage.locks().unlock_write();
}

TEST_F(DatabaseLocksTest, TheStructureLockAlsoBringsTheOtherStationsChanges) {
  EXPECT_EQ(b.read(p), "first");  // b caches the block
  ASSERT_TRUE(a.storage.locks().lock_structure());
  a.text().replace(bytes_of("drawn"), p);
  a.storage.files().flush_all();
  a.storage.locks().unlock_structure();
  // This call returns only whether the lock was got, not whether anything changed, so the refresh
  // can be seen only by reading.
  ASSERT_TRUE(b.storage.locks().lock_structure());
  EXPECT_EQ(b.read(p), "drawn") << "what a drew under the lock, not b's cached block";
  b.storage.locks().unlock_structure();
}

TEST_F(DatabaseLocksTest, AStructureHoldWithinAnotherLeavesTheLockToTheOuterOne) {
  DatabaseLocks& locks = a.storage.locks();
  ASSERT_TRUE(locks.lock_structure());  // held while definitions are edited
  ASSERT_TRUE(locks.lock_structure());  // one change saved meanwhile
  // Holds are counted: the inner unlock takes the depth from 2 to 1, and only the unlock that
  // reaches 0 lets b in.
  locks.unlock_structure();
  EXPECT_FALSE(b.storage.locks().lock_structure()) << "the outer hold still has it";
  locks.unlock_structure();
  EXPECT_TRUE(b.storage.locks().lock_structure());
  b.storage.locks().unlock_structure();
}

TEST_F(DatabaseLocksTest, AStructureChangeUnderTheWriteLockKeepsTheLockUntilTheWriteLockGoes) {
  DatabaseLocks& locks = a.storage.locks();
  ASSERT_EQ(locks.lock_write(), DatabaseLocks::kLockedUnchanged);
  for (int change = 0; change < 2; ++change) {
    // Destroyed at the end of each pass, yet it does not release the lock: under the write lock
    // the hold is handed over to unlock_write. The second pass finds the lock already held, which
    // is why the depth is still 1 after the loop.
    const StructureChange kept(locks);
    ASSERT_TRUE(kept.held());
    EXPECT_FALSE(kept.ends_here()) << "the operation's flush writes it";
  }
  EXPECT_FALSE(b.storage.locks().lock_structure()) << "kept past the change";
  EXPECT_EQ(locks.structure_depth(), 1) << "taken once however often asked";
  locks.unlock_write();
  EXPECT_EQ(locks.structure_depth(), 0);
  ASSERT_TRUE(b.storage.locks().lock_structure());

  // Refused: waited for as the write lock is, then given up.
  ASSERT_EQ(locks.lock_write(), DatabaseLocks::kLockedUnchanged);
  // b holds the structure lock here, so the change has to wait and is refused. Callers must
  // therefore ask held() before they edit. a has not waited before in this test, so the counts
  // below belong to this one wait.
  EXPECT_FALSE(StructureChange(locks).held());
  EXPECT_EQ(a.notices.paused_units, 24 * 40);
  EXPECT_EQ(a.notices.count(StorageNotices::kLockWaitMessage), 20);
  locks.unlock_write();
  b.storage.locks().unlock_structure();

  // Without the write lock a change holds the lock for its own life.
  {
    // With no write lock to take the hold over, ends_here() is true and the destructor at the
    // closing brace releases it.
    const StructureChange scoped(locks);
    ASSERT_TRUE(scoped.held());
    EXPECT_TRUE(scoped.ends_here());
    EXPECT_FALSE(b.storage.locks().lock_structure());
  }
  EXPECT_TRUE(b.storage.locks().lock_structure());
  b.storage.locks().unlock_structure();
}

TEST(DatabaseLocks, AReaderNeverSeesHalfOfAnotherStationsChange) {
  MemoryEnv env;
  uint32_t before = 0, across = 0, after = 0;
  {
    Station s(env, "");
    ASSERT_TRUE(s.ok);
    before = s.text().store(bytes_of("before"));
    // The object starts early in block 0 and its 1000 bytes carry it past byte 1024 into block 2.
    // Reading its two short neighbours therefore caches both of its ends but leaves block 1 to be
    // read from disk.
    across = s.text().store(std::vector<uint8_t>(1000, 'a'));  // blocks 0 to 2
    after = s.text().store(bytes_of("after"));
    s.storage.files().flush_all();
  }
  Station a(env, "");
  Station b(env, "");
  ASSERT_TRUE(a.ok && b.ok);
  // b has the first and the last block of the long object cached, not the
  // middle one.
  EXPECT_EQ(b.read(before), "before");
  EXPECT_EQ(b.read(after), "after");
  ASSERT_EQ(a.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  // Same length as before, so only the letters differ and any mix of old and new blocks shows in
  // the text.
  a.text().replace(std::vector<uint8_t>(1000, 'b'), across);
  a.storage.files().flush_all();
  a.storage.locks().unlock_write();

  const std::string torn = b.read(across);
  EXPECT_NE(torn.find('a'), std::string::npos) << "without the lock: cached blocks beside a fresh one";
  EXPECT_NE(torn.find('b'), std::string::npos);
  DatabaseLocks& locks = b.storage.locks();
  {
    EXPECT_EQ(locks.lock_read(), DatabaseLocks::kLockedChanged);
    EXPECT_EQ(locks.changes_seen(), 1u);
    EXPECT_EQ(b.read(across), std::string(1000, 'b'));
    // The outer hold has already brought the changes in, so the nested call reports none. Each
    // lock_read still needs its own unlock_read.
    EXPECT_EQ(locks.lock_read(), DatabaseLocks::kLockedUnchanged) << "nested";
    locks.unlock_read();
    locks.unlock_read();
  }
  { ReadLock again(locks); }
  EXPECT_EQ(locks.changes_seen(), 1u) << "nothing changed since";
}

TEST_F(DatabaseLocksTest, ReadersShareTheLockAndAWaitingWriterGoesFirst) {
  DatabaseLocks& reader = a.storage.locks();
  DatabaseLocks& writer = b.storage.locks();
  DatabaseLocks& late_reader = c.storage.locks();

  // Readers together, no writer with them.
  ASSERT_EQ(reader.lock_read(), DatabaseLocks::kLockedUnchanged);
  ASSERT_EQ(late_reader.lock_read(), DatabaseLocks::kLockedUnchanged);
  // Two readers hold the lock, and the writer is refused as long as even one of them remains.
  EXPECT_EQ(writer.lock_write(), DatabaseLocks::kNotLocked);
  late_reader.unlock_read();

  // While the writer waits for the first reader, a reader arriving lets it
  // go first; once the first reader is done the writer has the lock.
  int late_result = -2;
  // Runs inside the writer's wait. The value -2 means that it has not run yet, so the steps happen
  // on the first pause only and the first reader is released just once.
  b.notices.on_pause = [&] {
    if (late_result != -2) return;
    late_result = late_reader.lock_read();
    // A read is paired with unlock_read even when the lock was refused, here and in the other
    // tests. A refused lock_write is not followed by an unlock.
    late_reader.unlock_read();
    reader.unlock_read();
  };
  EXPECT_EQ(writer.lock_write(), DatabaseLocks::kLockedUnchanged);
  EXPECT_EQ(late_result, DatabaseLocks::kNotLocked);
  EXPECT_EQ(c.notices.paused_units, DatabaseLocks::kReadWaitUnits);
  EXPECT_EQ(c.notices.count(StorageNotices::kLockWaitMessage), 1);
  // The writer holds it: readers wait, once; while the writer keeps it the
  // next reads do not wait again.
  EXPECT_EQ(late_reader.lock_read(), DatabaseLocks::kNotLocked);
  late_reader.unlock_read();
  // The total so far is kept because paused_units adds up over the whole test; an equal value
  // after the next read shows that it did not wait.
  const int waited = c.notices.paused_units;
  EXPECT_EQ(late_reader.lock_read(), DatabaseLocks::kNotLocked);
  late_reader.unlock_read();
  EXPECT_EQ(c.notices.paused_units, waited) << "no second wait";
  writer.unlock_write();
  EXPECT_EQ(late_reader.lock_read(), DatabaseLocks::kLockedUnchanged);
  late_reader.unlock_read();
}

TEST_F(DatabaseLocksTest, TheUserMayGiveUpWaitingForTheWriteLock) {
  ASSERT_EQ(a.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  // 50 falls inside the second pause of 40 units, so the wait has to end in the middle of a pause
  // and not just at the next attempt.
  b.notices.on_pause = [&] { b.notices.given_up = b.notices.paused_units == 50; };
  EXPECT_EQ(b.storage.locks().lock_write(), DatabaseLocks::kNotLocked);
  EXPECT_EQ(b.notices.paused_units, 50) << "the wait ends at once";
  // Readers wait on: giving up is for the one who asked to store.
  a.storage.locks().unlock_write();
  ASSERT_EQ(a.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  // Set back to 0 so that the count below covers the read alone. given_up stays true all through
  // it, and the read still waits its full length.
  b.notices.paused_units = 0;
  b.notices.given_up = true;
  b.notices.on_pause = nullptr;
  EXPECT_EQ(b.storage.locks().lock_read(), DatabaseLocks::kNotLocked);
  EXPECT_EQ(b.notices.paused_units, DatabaseLocks::kReadWaitUnits);
  b.storage.locks().unlock_read();
}

TEST_F(DatabaseLocksTest, AWriteWithinAReadKeepsTheReadLockedAfterwards) {
  DatabaseLocks& locks = a.storage.locks();
  ASSERT_EQ(locks.lock_read(), DatabaseLocks::kLockedUnchanged);
  // a is the only reader, so its own read does not stand in the way of its write.
  ASSERT_EQ(locks.lock_write(), DatabaseLocks::kLockedUnchanged);
  EXPECT_EQ(locks.lock_read(), DatabaseLocks::kLockedUnchanged) << "nested in the write";
  locks.unlock_read();
  // Ends the write but not the read around it: the lock goes back to being shared, which the next
  // two checks on b show from both sides.
  locks.unlock_write();
  EXPECT_EQ(b.storage.locks().lock_write(), DatabaseLocks::kNotLocked) << "the read goes on";
  EXPECT_EQ(b.storage.locks().lock_read(), DatabaseLocks::kLockedUnchanged) << "shared again";
  b.storage.locks().unlock_read();
  locks.unlock_read();
  EXPECT_EQ(b.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  b.storage.locks().unlock_write();
}

TEST_F(DatabaseLocksTest, AWriteRefusedWithinAReadLeavesTheReadLocked) {
  DatabaseLocks& locks = a.storage.locks();
  ASSERT_EQ(locks.lock_read(), DatabaseLocks::kLockedUnchanged);
  // c reads too, so a's write waits in vain.
  ASSERT_EQ(c.storage.locks().lock_read(), DatabaseLocks::kLockedUnchanged);
  EXPECT_EQ(locks.lock_write(), DatabaseLocks::kNotLocked);
  c.storage.locks().unlock_read();
  // c has let go, so only a's read can be keeping b out. This shows that the failed attempt to
  // write did not cost a its read lock.
  EXPECT_EQ(b.storage.locks().lock_write(), DatabaseLocks::kNotLocked) << "a's read goes on locked";
  locks.unlock_read();
  EXPECT_EQ(b.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  b.storage.locks().unlock_write();
}

TEST(DatabaseLocks, MissingLockingSwitchesToSingleUserMode) {
  // Found by the first lock request, whether it is for writing or reading.
  for (const bool reading_first : {false, true}) {
    MemoryEnv base;
    FaultEnv env(base);
    create_database(env, "");
    Station a(env, "");
    ASSERT_TRUE(a.ok);
    DatabaseLocks& locks = a.storage.locks();
    // The first lock call from here on fails as it would on a system without locking support. This
    // comes after opening, so it is the lock request that finds it out.
    env.fail_nth(FaultEnv::Operation::kLock, 1, kDosInvalidFunction);
    // Success is reported although nothing was locked, so callers go on as they would with the
    // lock.
    EXPECT_EQ(reading_first ? locks.lock_read() : locks.lock_write(), DatabaseLocks::kLockedUnchanged);
    EXPECT_FALSE(a.storage.files().network_mode()) << reading_first;
    EXPECT_EQ(a.notices.count(StorageNotices::kRemoteIndexMessage), 1);
    EXPECT_EQ(a.notices.paused_units, 0) << "no waiting";
    // Leaving network mode clears the flag, and block 0 of the index is then read and written
    // whole.
    EXPECT_FALSE(a.storage.files().at(kIndexFileNumber).lock_bytes_in_block0);
    const int calls = env.calls(FaultEnv::Operation::kLock);
    EXPECT_EQ(locks.lock_write(), DatabaseLocks::kLockedUnchanged);
    EXPECT_TRUE(locks.lock_structure());
    EXPECT_EQ(locks.lock_read(), DatabaseLocks::kLockedUnchanged);
    EXPECT_EQ(env.calls(FaultEnv::Operation::kLock), calls) << "no more lock calls";
  }
}

// Two processes on the host file system, in step through pipes.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fd_), 0); }
  ~Pipe() {
    close(fd_[0]);
    close(fd_[1]);
  }
  void send(char c) { EXPECT_EQ(write(fd_[1], &c, 1), 1); }
  // '?' is none of the letters the tests wait for, so a failed read shows up as a failed step.
  char receive() {
    char c = 0;
    return read(fd_[0], &c, 1) == 1 ? c : '?';
  }

 private:
  int fd_[2];
};

TEST(DatabaseLocks, TwoProcessesShareADatabaseThroughTheLocks) {
  testing::TempDir dir;
  PosixEnv env;
  // The station used here is gone before the fork, so neither process inherits an open database
  // file; each opens its own afterwards.
  const uint32_t p = create_database(env, dir.path());
  Pipe to_child, to_parent;
  const pid_t child = fork();
  if (child == 0) {
    // The other station: reads, then waits for the lock and the change.
    Station s(env, dir.path());
    // Each step has its own exit code, which the parent checks at the end. _exit runs no
    // destructors, so the child does not remove the directory the parent is still using.
    if (!s.ok || s.read(p) != "first") _exit(1);
    to_parent.send('r');
    if (to_child.receive() != 'g') _exit(2);
    // The result travels as a digit; the parent expects '0', the value of kNotLocked.
    to_parent.send(static_cast<char>('0' + s.storage.locks().lock_write()));
    if (to_child.receive() != 'u') _exit(3);
    if (s.storage.locks().lock_write() != DatabaseLocks::kLockedChanged) _exit(4);
    if (s.read(p) != "changed") _exit(5);
    _exit(0);
  }
  Station s(env, dir.path());
  ASSERT_TRUE(s.ok);
  // Waits until the child has read the old text, so that its later read really has a cached block
  // to replace.
  ASSERT_EQ(to_parent.receive(), 'r');
  ASSERT_EQ(s.storage.locks().lock_write(), DatabaseLocks::kLockedUnchanged);
  s.text().replace(bytes_of("changed"), p);
  s.storage.files().flush_all();
  to_child.send('g');
  EXPECT_EQ(to_parent.receive(), '0') << "the other process is kept out";
  s.storage.locks().unlock_write();
  to_child.send('u');
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step where the other process failed";
}

TEST(DatabaseLocks, TheLockOfAKilledProcessIsReleased) {
  testing::TempDir dir;
  PosixEnv env;
  create_database(env, dir.path());
  Pipe to_parent;
  const pid_t child = fork();
  if (child == 0) {
    Station s(env, dir.path());
    if (!s.ok || s.storage.locks().lock_write() != DatabaseLocks::kLockedUnchanged) {
      _exit(1);
    }
    to_parent.send('L');
    // Keeps the lock until the process is killed; there is no path to an unlock.
    for (;;) pause();
  }
  Station s(env, dir.path());
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(to_parent.receive(), 'L');
  EXPECT_EQ(s.storage.locks().lock_write(), DatabaseLocks::kNotLocked);
  kill(child, SIGKILL);
  // Waiting for the child makes sure that it is really gone, and its lock with it, before the next
  // attempt.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_NE(s.storage.locks().lock_write(), DatabaseLocks::kNotLocked);
}

}  // namespace
}  // namespace zq
