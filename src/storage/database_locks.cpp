#include "storage/database_locks.h"

namespace zq {

namespace {

// "Network not supported", the other answer that means no locking.
constexpr int kDosNetworkNotSupported = 64;

}  // namespace

DatabaseLocks::DatabaseLocks(FileTable& files, ValueCache& values,
                             StorageNotices& notices)
    : files_(files), values_(values), notices_(notices) {}

bool DatabaseLocks::try_lock(FileControlBlock& index, uint64_t byte) {
  const Status s = index.file->lock(byte, 1);
  if (s) return true;
  if (s.dos_code() == kDosInvalidFunction ||
      s.dos_code() == kDosNetworkNotSupported) {
    files_.set_network_mode(false);
    notices_.show_message(StorageNotices::kRemoteIndexMessage, index.name);
    return true;
  }
  return false;
}

bool DatabaseLocks::resync_database() {
  bool changed = false;
  for (int n = kStructureFileNumber; n < kFileNumberSlots; ++n) {
    if (files_.resync(n)) changed = true;
  }
  if (changed) values_.clear();
  return changed;
}

int DatabaseLocks::lock_write() {
  FileControlBlock* index = files_.find(kIndexFileNumber);
  if (!files_.network_mode() || index == nullptr || !index->is_open()) {
    return kLockedUnchanged;
  }
  for (int attempt = 1; attempt <= kWriteLockAttempts; ++attempt) {
    if (try_lock(*index, kWriteLockByte)) {
      return resync_database() ? kLockedChanged : kLockedUnchanged;
    }
    if (attempt >= kFirstAttemptWithMessage) {
      notices_.show_message(StorageNotices::kLockWaitMessage, {});
    }
    if (attempt < kWriteLockAttempts) notices_.pause(kRetryPauseUnits);
  }
  return kNotLocked;
}

void DatabaseLocks::unlock_write() {
  FileControlBlock* index = files_.find(kIndexFileNumber);
  if (!files_.network_mode() || index == nullptr || !index->is_open()) return;
  (void)index->file->unlock(kWriteLockByte, 1);
}

bool DatabaseLocks::lock_structure() {
  FileControlBlock* index = files_.find(kIndexFileNumber);
  if (!files_.network_mode() || index == nullptr || !index->is_open()) {
    return true;
  }
  if (!try_lock(*index, kStructureLockByte)) return false;
  // As with the write lock: what another station flushed meanwhile (a
  // counter it drew) is read afresh.
  resync_database();
  return true;
}

void DatabaseLocks::unlock_structure() {
  FileControlBlock* index = files_.find(kIndexFileNumber);
  if (!files_.network_mode() || index == nullptr || !index->is_open()) return;
  (void)index->file->unlock(kStructureLockByte, 1);
}

}  // namespace zq
