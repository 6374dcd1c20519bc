// The locks through which stations share one database: the write lock on
// byte 128 of the index file and the structure lock on byte 130.
//
// After taking the write lock a station compares the change counter of
// each open database file with its own copy; a file that another station
// flushed meanwhile loses its cached blocks and takes its count again, and
// the derived-value cache is emptied.
//
// When a lock request finds locking unavailable (DOS error 1, or 64), the
// program goes on in single-user mode: message 96 warns that the index
// file's drive offers no locks (on this platform locks are missing only on
// network file systems), and every later lock succeeds at once.

#ifndef ZQ_STORAGE_DATABASE_LOCKS_H_
#define ZQ_STORAGE_DATABASE_LOCKS_H_

#include <cstdint>

#include "storage/file_table.h"
#include "storage/storage_notices.h"
#include "storage/value_cache.h"

namespace zq {

class DatabaseLocks {
 public:
  static constexpr uint64_t kWriteLockByte = 128;
  static constexpr uint64_t kStructureLockByte = 130;
  static constexpr int kWriteLockAttempts = 25;
  static constexpr int kFirstAttemptWithMessage = 6;
  static constexpr int kRetryPauseUnits = 40;

  // Results of lock_write.
  static constexpr int kLockedUnchanged = 1;
  static constexpr int kLockedChanged = -1;
  static constexpr int kNotLocked = 0;

  DatabaseLocks(FileTable& files, ValueCache& values, StorageNotices& notices);

  // db_lock_write: up to 25 attempts with a pause of 40 delay units after
  // each failure and message 61 from the sixth one. Outside network mode,
  // or with no index file open, the lock is granted at once.
  int lock_write();
  void unlock_write();
  // db_lock_structure: one attempt; true when held. Once held, the open
  // files are resynchronised as after lock_write.
  bool lock_structure();
  void unlock_structure();

 private:
  // One lock request on the index file: true when held, or when locking
  // turned out to be missing (then single-user mode).
  bool try_lock(FileControlBlock& index, uint64_t byte);
  // Resynchronises every open database file; true when one had changed.
  bool resync_database();

  FileTable& files_;
  ValueCache& values_;
  StorageNotices& notices_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_DATABASE_LOCKS_H_
