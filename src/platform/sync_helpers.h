// Threads that run the syncs of a group of files side by side, kept from
// one group to the next.
//
// A group commit syncs several files at once so that the file system may
// commit them with one flush of the device. Starting a thread per file
// for every commit costs some twenty system calls per commit (the clone,
// its stack, signal masks, the exit); helpers that wait for the next
// group cost a wake-up each.

#ifndef ZQ_PLATFORM_SYNC_HELPERS_H_
#define ZQ_PLATFORM_SYNC_HELPERS_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace zq {

class SyncHelpers {
 public:
  SyncHelpers();
  // Stops the helpers and waits for them.
  ~SyncHelpers();
  SyncHelpers(const SyncHelpers&) = delete;
  SyncHelpers& operator=(const SyncHelpers&) = delete;

  // Runs every task and returns once all have ended: the first on the
  // calling thread, each other one on a helper of its own. Helpers are
  // started as the groups need them; a task that finds no helper to be
  // had (the system gives no thread) runs on the calling thread after the
  // first. Calls from several threads take turns.
  // REQUIRES: the tasks do not throw.
  void run(std::span<const std::function<void()>> tasks);

  // Helpers started so far.
  size_t started() const;

 private:
  struct Helper;
  void serve(Helper& helper);

  mutable std::mutex run_mutex_;  // one group at a time
  std::mutex mutex_;              // the helpers' tasks and the count below
  std::condition_variable done_;
  size_t running_ = 0;
  std::vector<std::unique_ptr<Helper>> helpers_;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_SYNC_HELPERS_H_
