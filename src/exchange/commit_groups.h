// Record work committed in groups: each group is one record operation
// under one write lock, so that a stop in the middle undoes its group
// whole and leaves every earlier one whole.

#ifndef ZQ_EXCHANGE_COMMIT_GROUPS_H_
#define ZQ_EXCHANGE_COMMIT_GROUPS_H_

#include <functional>
#include <optional>

#include "records/record_changes.h"

namespace zq {

class CommitGroups {
 public:
  // `per_commit` items a group; 0: one group for the whole run.
  CommitGroups(RecordChanges& changes, std::function<bool()> lock_retry, int per_commit)
      : changes_(changes),
        lock_retry_(std::move(lock_retry)),
        per_commit_(per_commit) {}
  CommitGroups(const CommitGroups&) = delete;
  CommitGroups& operator=(const CommitGroups&) = delete;

  // Takes the write lock and begins the operation unless a group is open;
  // false when the lock is refused. `begun` tells whether a group began.
  bool begin(bool& begun);
  // One item done: a full group is committed.
  void done();
  // Commits the open group, if any. (A group left open when the work
  // ends by an error is abandoned, not committed.)
  void end();

 private:
  RecordChanges& changes_;
  std::function<bool()> lock_retry_;
  int per_commit_;
  std::optional<RecordChanges::LockHold> lock_;
  std::optional<RecordChanges::Operation> operation_;
  int in_group_ = 0;
};

}  // namespace zq

#endif  // ZQ_EXCHANGE_COMMIT_GROUPS_H_
