// For tests of work run side by side: a meeting that each member of a
// group arrives at and waits in (with a deadline) until the whole group
// has arrived, so a group run one after the other is seen.
#ifndef ZQ_PLATFORM_GROUP_MEETING_TEST_UTIL_H_
#define ZQ_PLATFORM_GROUP_MEETING_TEST_UTIL_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zq {

class GroupMeeting {
 public:
  explicit GroupMeeting(size_t size) : size_(size) {}
  // Whether the whole group arrived before the deadline.
  bool arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    ++calls_;
    met_.notify_all();
    return met_.wait_for(lock, std::chrono::seconds(20),
                         [this] { return arrived_ >= size_; });
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable met_;
  const size_t size_;
  size_t arrived_ = 0;
  int calls_ = 0;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_GROUP_MEETING_TEST_UTIL_H_
