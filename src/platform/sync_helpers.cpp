#include "platform/sync_helpers.h"

#include <system_error>

namespace zq {

struct SyncHelpers::Helper {
  std::condition_variable wake;
  const std::function<void()>* task = nullptr;  // set while it has work
  bool stop = false;
  std::thread thread;
};

SyncHelpers::SyncHelpers() = default;

SyncHelpers::~SyncHelpers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& h : helpers_) {
      h->stop = true;
      h->wake.notify_one();
    }
  }
  for (auto& h : helpers_) h->thread.join();
}

void SyncHelpers::serve(Helper& helper) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    helper.wake.wait(lock, [&] { return helper.stop || helper.task != nullptr; });
    if (helper.task == nullptr) return;  // stopped, with no work left
    const std::function<void()>* task = helper.task;
    lock.unlock();
    (*task)();
    lock.lock();
    helper.task = nullptr;
    if (--running_ == 0) {
      // Woken after the lock is let go, the caller need not wait for it.
      lock.unlock();
      done_.notify_one();
      lock.lock();
    }
  }
}

void SyncHelpers::run(std::span<const std::function<void()>> tasks) {
  if (tasks.empty()) return;
  std::lock_guard<std::mutex> turn(run_mutex_);
  // The first task is the caller's own; each other one goes to a helper.
  const size_t wanted = tasks.size() - 1;
  size_t given = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    helpers_.reserve(wanted);
    while (helpers_.size() < wanted) {
      auto helper = std::make_unique<Helper>();
      Helper* h = helper.get();
      try {
        helper->thread = std::thread([this, h] { serve(*h); });
      } catch (const std::system_error&) {
        break;  // no thread to be had: the caller runs the rest
      }
      helpers_.push_back(std::move(helper));  // reserved: does not throw
    }
    for (; given < wanted && given < helpers_.size(); ++given) {
      helpers_[given]->task = &tasks[given + 1];
      ++running_;
    }
  }
  // Woken once the lock is free, a helper starts at once.
  for (size_t i = 0; i < given; ++i) helpers_[i]->wake.notify_one();
  tasks[0]();
  for (size_t i = given + 1; i < tasks.size(); ++i) tasks[i]();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return running_ == 0; });
}

size_t SyncHelpers::started() const {
  std::lock_guard<std::mutex> turn(run_mutex_);
  return helpers_.size();
}

}  // namespace zq
