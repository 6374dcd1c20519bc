// The locks through which stations share one database: the write lock on
// byte 128 of the index file and the structure lock on byte 130.
//
// After taking the write lock a station compares the change counter of
// each open database file with its own copy; a file that another station
// flushed meanwhile loses its cached blocks and takes its count again, and
// the derived-value cache is emptied.
//
// Reading takes a shared lock on the same byte, and resynchronises the
// same way: while any station reads, none writes, so what is read (an
// index and the records it leads to, a record across two blocks) is what
// the stations last stored whole, never half of a change in flight. A
// writer refused by readers marks byte 129 while it waits, and readers
// arriving then let it go first, so that a station that reads all the time
// cannot keep another from storing.
//
// When a lock request finds locking unavailable (DOS error 1, or 64), the
// program goes on in single-user mode: message 96 warns that the index
// file's drive offers no locks (on this platform locks are missing only on
// network file systems), and every later lock succeeds at once.

#ifndef ZQ_STORAGE_DATABASE_LOCKS_H_
#define ZQ_STORAGE_DATABASE_LOCKS_H_

#include <cstdint>
#include <functional>
#include <utility>

#include "storage/file_table.h"
#include "storage/storage_notices.h"
#include "storage/value_cache.h"

namespace zq {

class DatabaseLocks {
 public:
  static constexpr uint64_t kWriteLockByte = 128;
  static constexpr uint64_t kWriteIntentByte = 129;
  static constexpr uint64_t kStructureLockByte = 130;
  static constexpr int kWriteLockAttempts = 25;
  static constexpr int kFirstAttemptWithMessage = 6;
  static constexpr int kRetryPauseUnits = 40;
  // How long a wait for the lock lasts: a writer's 24 pauses between its
  // 25 attempts; a reader waits as long, then reads without it.
  static constexpr int kReadWaitUnits = (kWriteLockAttempts - 1) * kRetryPauseUnits;

  // Results of lock_write.
  static constexpr int kLockedUnchanged = 1;
  static constexpr int kLockedChanged = -1;
  static constexpr int kNotLocked = 0;

  DatabaseLocks(FileTable& files, ValueCache& values, StorageNotices& notices);

  // db_lock_write: up to 25 attempts with a pause of 40 delay units after
  // each failure and message 61 from the sixth one; during a pause the
  // lock is tried again at every unit (readers hold it for moments), and
  // the wait ends early when the user gives it up.
  // Outside network mode, or with no index file open, the lock is granted
  // at once.
  int lock_write();
  void unlock_write();
  // The shared lock for reading, with the results of lock_write (0 when
  // writers kept it for kReadWaitUnits: the read goes on without it, and
  // later reads try once without waiting until one has the lock again).
  // Reads nest: only the outermost takes and releases the lock, and
  // within the write lock there is nothing to take. A write inside a read
  // gives the shared lock up while it waits for the write lock and gets
  // it back, without a gap, when it is done.
  int lock_read();
  void unlock_read();
  // How often a lock found files that another station had changed: what
  // was taken from the database before a change (definitions naming
  // index roots) is out of date once this moves on.
  uint64_t changes_seen() const { return changes_seen_; }
  // Counts a change as a lock that found changed files does (the files
  // were taken from the disk again after a failed write).
  void note_changes() {
    values_.clear();
    ++changes_seen_;
  }
  // db_lock_structure: `attempts` attempts (one by default) with a pause
  // of kRetryPauseUnits between them; true when held. Once held, the open
  // files are resynchronised as after lock_write (under the write lock
  // only the structure file: no other station writes the rest meanwhile).
  //
  // Holds are counted: the locks of one station on the index file are not
  // (a second request of a held byte is granted, one unlock releases it),
  // so a hold taken within another (a definition saved while the design
  // lock is held) must leave the lock to the outermost one.
  bool lock_structure(int attempts = 1);
  void unlock_structure();
  // How many holds of the structure lock are open (0 in single-user mode).
  int structure_depth() const { return structure_depth_; }
  // For a change of the structure file made under the write lock: the
  // structure lock, waited for as lock_write waits (message 61, the user
  // may give up), is kept until unlock_write, so that the change reaches
  // the disk with the flush of the operation before another station may
  // change the structure file. Taken once however often asked; true when
  // held. REQUIRES: the write lock is held (see write_held).
  bool keep_structure_until_unlock_write();
  // The write lock is held (in single-user mode: never, nothing to hold).
  bool write_held() const { return write_held_; }

 private:
  // The index file, when locks are in use (network mode, file open).
  FileControlBlock* lockable_index();
  // Locking turned out to be missing: message 96, and every later lock
  // succeeds at once.
  void use_single_user_mode(FileControlBlock& index);
  // One lock request on the index file: true when held, or when locking
  // turned out to be missing (then single-user mode).
  bool try_lock(FileControlBlock& index, uint64_t byte, bool shared = false);
  // The shared lock, unless another station waits for the write lock.
  bool try_read_lock(FileControlBlock& index);
  // Tries `attempt` at once and again at every delay unit, for 25 attempts
  // of 40 units: false when the last failed. Message 61 comes with the
  // sixth attempt; for writing with every later one too, and the user may
  // give up the wait.
  bool keep_trying(const std::function<bool()>& attempt, bool for_writing);
  // The shared lock with the waiting of a reader; true when held.
  bool take_read_lock(FileControlBlock& index);
  // Resynchronises every open database file; true when one had changed.
  bool resync_database();
  // The structure file alone, with what a change found means as above.
  bool resync_structure();

  FileTable& files_;
  ValueCache& values_;
  StorageNotices& notices_;
  uint64_t changes_seen_ = 0;
  bool write_held_ = false;
  int read_depth_ = 0;
  // The outermost read holds the shared lock (it may have gone on without).
  bool read_held_ = false;
  // The last wait for the read lock ended without it.
  bool waited_in_vain_ = false;
  // Holds of the structure lock, and the index file they were taken on
  // (a hold does not outlive the file: another database starts afresh).
  int structure_depth_ = 0;
  const File* structure_locked_on_ = nullptr;
  // One of the holds is kept until unlock_write.
  bool structure_until_unlock_write_ = false;
};

// One read of the database under the shared lock of DatabaseLocks; what
// the lock found changed shows in DatabaseLocks::changes_seen.
// A default-made one holds nothing until a held one is moved into it.
class ReadLock {
 public:
  ReadLock() = default;
  explicit ReadLock(DatabaseLocks& locks) : locks_(&locks) { (void)locks.lock_read(); }
  ReadLock(ReadLock&& other) noexcept : locks_(std::exchange(other.locks_, nullptr)) {}
  ReadLock& operator=(ReadLock&& other) noexcept {
    if (this != &other) {
      release();
      locks_ = std::exchange(other.locks_, nullptr);
    }
    return *this;
  }
  ~ReadLock() { release(); }

  bool held() const { return locks_ != nullptr; }
  void release() {
    if (locks_ != nullptr) std::exchange(locks_, nullptr)->unlock_read();
  }

 private:
  DatabaseLocks* locks_ = nullptr;
};

// One change of the structure file (a definition, a root, a counter)
// under the structure lock. Under the write lock the lock is kept until
// the write lock goes, and the operation's flush writes the change;
// otherwise it is held for the life of this object, and the caller
// flushes the structure file before the object ends (ends_here). The
// change reads what it changes again once the lock is held: a copy read
// before may be older than what another station stored meanwhile.
class StructureChange {
 public:
  explicit StructureChange(DatabaseLocks& locks,
                           int attempts = DatabaseLocks::kWriteLockAttempts)
      : locks_(locks) {
    if (locks.write_held()) {
      held_ = locks.keep_structure_until_unlock_write();
    } else {
      held_ = scoped_ = locks.lock_structure(attempts);
    }
  }
  ~StructureChange() {
    if (scoped_) locks_.unlock_structure();
  }
  StructureChange(const StructureChange&) = delete;
  StructureChange& operator=(const StructureChange&) = delete;

  bool held() const { return held_; }
  // The lock ends with this object, and another station may change the
  // structure file next: what this one changed must be flushed first.
  bool ends_here() const { return scoped_ && locks_.structure_depth() == 1; }

 private:
  DatabaseLocks& locks_;
  bool held_ = false;
  bool scoped_ = false;
};

}  // namespace zq

#endif  // ZQ_STORAGE_DATABASE_LOCKS_H_
