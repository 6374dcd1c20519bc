#include "storage/database_locks.h"

#include <utility>

namespace zq {

namespace {

// "Network not supported", the other answer that means no locking.
constexpr int kDosNetworkNotSupported = 64;

bool locking_missing(const Status& s) {
  return s.dos_code() == kDosInvalidFunction || s.dos_code() == kDosNetworkNotSupported;
}

}  // namespace

DatabaseLocks::DatabaseLocks(FileTable& files, ValueCache& values,
                             StorageNotices& notices)
    : files_(files), values_(values), notices_(notices) {}

FileControlBlock* DatabaseLocks::lockable_index() {
  FileControlBlock* index = files_.find(kIndexFileNumber);
  if (!files_.network_mode() || index == nullptr || !index->is_open()) return nullptr;
  return index;
}

void DatabaseLocks::use_single_user_mode(FileControlBlock& index) {
  files_.set_network_mode(false);
  notices_.show_message(StorageNotices::kRemoteIndexMessage, index.name);
}

bool DatabaseLocks::try_lock(FileControlBlock& index, uint64_t byte, bool shared) {
  const Status s = shared ? index.file->lock_shared(byte, 1) : index.file->lock(byte, 1);
  if (s) return true;
  if (locking_missing(s)) {
    use_single_user_mode(index);
    return true;
  }
  return false;
}

bool DatabaseLocks::try_read_lock(FileControlBlock& index) {
  // A writer waiting holds byte 129; testing it takes it shared for a
  // moment.
  if (!try_lock(index, kWriteIntentByte, /*shared=*/true)) return false;
  if (!files_.network_mode()) return true;  // locking turned out missing
  (void)index.file->unlock(kWriteIntentByte, 1);
  return try_lock(index, kWriteLockByte, /*shared=*/true);
}

bool DatabaseLocks::keep_trying(const std::function<bool()>& attempt, bool for_writing) {
  for (int unit = 0;; ++unit) {
    if (attempt()) return true;
    if (unit % kRetryPauseUnits == 0) {
      const int number = unit / kRetryPauseUnits + 1;
      if (number == kFirstAttemptWithMessage ||
          (number > kFirstAttemptWithMessage && for_writing)) {
        notices_.show_message(StorageNotices::kLockWaitMessage, {});
      }
    }
    if (unit == kReadWaitUnits) return false;
    notices_.pause(1);
    if (for_writing && notices_.wait_given_up()) return false;
  }
}

bool DatabaseLocks::take_read_lock(FileControlBlock& index) {
  // A station that waited the whole time in vain (another one holds the
  // lock for long, as index maintenance does) does not wait again until
  // it has had the lock once more: every key would take ten seconds.
  const bool held = waited_in_vain_ ? try_read_lock(index)
                                    : keep_trying([&] { return try_read_lock(index); }, false);
  waited_in_vain_ = !held;
  read_held_ = held && files_.network_mode();
  return read_held_;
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
  const bool held = keep_trying(
      [&] {
        if (try_lock(*index, kWriteLockByte)) return true;
        // Readers arriving from now on let this station go first.
        if (!announced) announced = index->file->lock(kWriteIntentByte, 1).is_ok();
        return false;
      },
      true);
  if (announced) (void)index->file->unlock(kWriteIntentByte, 1);
  if (!held) {
    // The read this write was part of goes on as a read.
    if (read_depth_ > 0) take_read_lock(*index);
    return kNotLocked;
  }
  write_held_ = files_.network_mode();
  const bool changed = resync_database();
  files_.set_write_lock_held(true);
  return changed ? kLockedChanged : kLockedUnchanged;
}

void DatabaseLocks::unlock_write() {
  write_held_ = false;
  files_.set_write_lock_held(false);
  // The structure file was flushed with the rest: the change kept under
  // the structure lock is on the disk.
  if (std::exchange(structure_until_unlock_write_, false)) unlock_structure();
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
  FileControlBlock* index = read_depth_ > 0 || write_held_ ? nullptr : lockable_index();
  // The depth is counted once the lock is had: a wait cut short (the
  // program ending) leaves nothing to undo.
  const bool held = index != nullptr && take_read_lock(*index);
  ++read_depth_;
  if (index == nullptr) return kLockedUnchanged;
  if (!held) return files_.network_mode() ? kNotLocked : kLockedUnchanged;
  return resync_database() ? kLockedChanged : kLockedUnchanged;
}

void DatabaseLocks::unlock_read() {
  if (read_depth_ == 0 || --read_depth_ > 0) return;
  if (!read_held_) return;
  read_held_ = false;
  if (FileControlBlock* index = lockable_index()) (void)index->file->unlock(kWriteLockByte, 1);
}

bool DatabaseLocks::resync_structure() {
  if (!files_.resync(kStructureFileNumber)) return false;
  values_.clear();
  ++changes_seen_;
  return true;
}

bool DatabaseLocks::lock_structure(int attempts) {
  FileControlBlock* index = lockable_index();
  if (index == nullptr) return true;
  if (structure_depth_ > 0 && structure_locked_on_ == index->file.get()) {
    // Held already: nobody else changed the structure file meanwhile.
    ++structure_depth_;
    return true;
  }
  for (int attempt = 1; !try_lock(*index, kStructureLockByte); ++attempt) {
    if (attempt >= attempts) return false;
    notices_.pause(kRetryPauseUnits);
  }
  if (!files_.network_mode()) return true;  // locking turned out missing
  structure_depth_ = 1;
  structure_locked_on_ = index->file.get();
  structure_until_unlock_write_ = false;
  // As with the write lock: what another station flushed meanwhile (a
  // counter it drew) is read afresh. Under the write lock the other files
  // cannot have changed, and this station may have written them.
  if (write_held_) {
    resync_structure();
  } else {
    resync_database();
  }
  return true;
}

void DatabaseLocks::unlock_structure() {
  FileControlBlock* index = lockable_index();
  if (index == nullptr || structure_depth_ == 0 ||
      structure_locked_on_ != index->file.get()) {
    structure_depth_ = 0;
    structure_until_unlock_write_ = false;
    return;
  }
  if (--structure_depth_ > 0) return;
  structure_until_unlock_write_ = false;
  (void)index->file->unlock(kStructureLockByte, 1);
}

bool DatabaseLocks::keep_structure_until_unlock_write() {
  if (structure_until_unlock_write_ || lockable_index() == nullptr) return true;
  // A hold taken already is counted at the first attempt.
  const bool held = keep_trying([&] { return lock_structure(); }, /*for_writing=*/true);
  if (held && lockable_index() != nullptr) structure_until_unlock_write_ = true;
  return held;
}

}  // namespace zq
