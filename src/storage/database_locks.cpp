#include "storage/database_locks.h"

namespace zq {

namespace {

// "Network not supported", the other answer that means no locking.
constexpr int kDosNetworkNotSupported = 64;

}  // namespace

DatabaseLocks::DatabaseLocks(FileTable& files, ValueCache& values,
                             StorageNotices& notices)
    : files_(files), values_(values), notices_(notices) {}

FileControlBlock* DatabaseLocks::lockable_index() {
  FileControlBlock* index = files_.find(kIndexFileNumber);
  if (!files_.network_mode() || index == nullptr || !index->is_open()) return nullptr;
  return index;
}

bool DatabaseLocks::try_lock(FileControlBlock& index, uint64_t byte, bool shared) {
  const Status s = shared ? index.file->lock_shared(byte, 1) : index.file->lock(byte, 1);
  if (s) return true;
  if (s.dos_code() == kDosInvalidFunction ||
      s.dos_code() == kDosNetworkNotSupported) {
    files_.set_network_mode(false);
    notices_.show_message(StorageNotices::kRemoteIndexMessage, index.name);
    return true;
  }
  return false;
}

bool DatabaseLocks::writer_waiting(FileControlBlock& index) {
  if (!index.file->lock_shared(kWriteIntentByte, 1)) return true;
  (void)index.file->unlock(kWriteIntentByte, 1);
  return false;
}

bool DatabaseLocks::resync_database() {
  bool changed = false;
  for (int n = kStructureFileNumber; n < kFileNumberSlots; ++n) {
    if (files_.resync(n)) changed = true;
  }
  if (changed) {
    values_.clear();
    ++changes_seen_;
  }
  return changed;
}

int DatabaseLocks::lock_write() {
  FileControlBlock* index = lockable_index();
  if (index == nullptr) return kLockedUnchanged;
  if (read_held_) {
    // Waiting with the shared lock held would keep out another station
    // that waits the same way.
    (void)index->file->unlock(kWriteLockByte, 1);
    read_held_ = false;
  }
  bool announced = false;
  int result = kNotLocked;
  for (int attempt = 1; attempt <= kWriteLockAttempts && result == kNotLocked; ++attempt) {
    if (try_lock(*index, kWriteLockByte)) {
      result = kLockedUnchanged;
      break;
    }
    // Readers arriving from now on let this station go first.
    if (!announced) announced = index->file->lock(kWriteIntentByte, 1).is_ok();
    if (attempt >= kFirstAttemptWithMessage) {
      notices_.show_message(StorageNotices::kLockWaitMessage, {});
    }
    if (attempt == kWriteLockAttempts) break;
    // The pause between attempts, trying again at every unit of it: the
    // lock is mostly held by readers, for moments.
    for (int unit = 0; unit < kRetryPauseUnits; ++unit) {
      notices_.pause(1);
      if (try_lock(*index, kWriteLockByte)) {
        result = kLockedUnchanged;
        break;
      }
    }
  }
  if (announced) (void)index->file->unlock(kWriteIntentByte, 1);
  if (result == kNotLocked) return kNotLocked;
  write_held_ = files_.network_mode();
  return resync_database() ? kLockedChanged : kLockedUnchanged;
}

void DatabaseLocks::unlock_write() {
  write_held_ = false;
  FileControlBlock* index = lockable_index();
  if (index == nullptr) return;
  if (read_depth_ > 0) {
    // Back to the read this write was part of: converting the lock leaves
    // no moment in which another station could write.
    read_held_ = index->file->lock_shared(kWriteLockByte, 1).is_ok();
    return;
  }
  (void)index->file->unlock(kWriteLockByte, 1);
}

int DatabaseLocks::lock_read() {
  if (++read_depth_ > 1 || write_held_) return kLockedUnchanged;
  FileControlBlock* index = lockable_index();
  if (index == nullptr) return kLockedUnchanged;
  for (int waited = 0;; ++waited) {
    if (!writer_waiting(*index) && try_lock(*index, kWriteLockByte, /*shared=*/true)) {
      read_held_ = files_.network_mode();
      return resync_database() ? kLockedChanged : kLockedUnchanged;
    }
    if (waited == kReadWaitUnits) return kNotLocked;
    if (waited == (kFirstAttemptWithMessage - 1) * kRetryPauseUnits) {
      notices_.show_message(StorageNotices::kLockWaitMessage, {});
    }
    notices_.pause(1);
  }
}

void DatabaseLocks::unlock_read() {
  if (read_depth_ == 0 || --read_depth_ > 0) return;
  if (!read_held_) return;
  read_held_ = false;
  if (FileControlBlock* index = lockable_index()) (void)index->file->unlock(kWriteLockByte, 1);
}

bool DatabaseLocks::lock_structure() {
  FileControlBlock* index = lockable_index();
  if (index == nullptr) return true;
  if (!try_lock(*index, kStructureLockByte)) return false;
  // As with the write lock: what another station flushed meanwhile (a
  // counter it drew) is read afresh.
  resync_database();
  return true;
}

void DatabaseLocks::unlock_structure() {
  FileControlBlock* index = lockable_index();
  if (index == nullptr) return;
  (void)index->file->unlock(kStructureLockByte, 1);
}

}  // namespace zq
