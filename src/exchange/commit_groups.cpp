/*
 * Opens a group lazily at the first item and closes it by count or on request, lock and operation
 * together.
 */
#include "exchange/commit_groups.h"

namespace zq {

bool CommitGroups::begin(bool& begun) {
  begun = false;
  if (lock_) return true;
  lock_.emplace(changes_, lock_retry_);
  if (!lock_->held()) {
    lock_.reset();
    return false;
  }
  operation_.emplace(changes_);
  begun = true;
  return true;
}

void CommitGroups::done() {
  if (per_commit_ > 0 && ++in_group_ >= per_commit_) end();
}

void CommitGroups::end() {
  // Commit while the lock is still held.
  if (operation_) operation_->commit();
  operation_.reset();
  if (lock_) lock_->release();
  lock_.reset();
  in_group_ = 0;
}

}  // namespace zq
