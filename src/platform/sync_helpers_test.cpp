#include "platform/sync_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/group_meeting_test_util.h"

namespace zq {
namespace {

TEST(SyncHelpers, RunsAGroupSideBySideAndKeepsItsHelpersForTheNext) {
  SyncHelpers helpers;
  // Group sizes in turn, and the helpers started once each has run.
  const struct {
    size_t tasks;
    size_t started;
  } steps[] = {{3, 2}, {3, 2}, {1, 2}, {5, 4}, {2, 4}, {5, 4}};
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.tasks << " tasks");
    GroupMeeting meeting(step.tasks);
    std::vector<int> runs(step.tasks, 0);
    std::vector<int> met(step.tasks, 0);  // not vector<bool>: set side by side
    std::vector<std::thread::id> where(step.tasks);
    std::vector<std::function<void()>> tasks;
    for (size_t i = 0; i < step.tasks; ++i) {
      tasks.emplace_back([&, i] {
        ++runs[i];
        where[i] = std::this_thread::get_id();
        met[i] = meeting.arrive();
      });
    }
    helpers.run(tasks);
    // Every task ran once, before run returned, all at one time; the
    // first on the calling thread.
    for (size_t i = 0; i < step.tasks; ++i) {
      EXPECT_EQ(runs[i], 1) << i;
      EXPECT_TRUE(met[i]) << i;
    }
    EXPECT_EQ(where[0], std::this_thread::get_id());
    EXPECT_EQ(helpers.started(), step.started);
  }
}

TEST(SyncHelpers, CallersFromSeveralThreadsTakeTurns) {
  SyncHelpers helpers;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  auto task = [&] {
    const int now = ++inside;
    for (int seen = most.load();
         now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::yield();
    --inside;
    ++done;
  };
  const std::vector<std::function<void()>> group(3, task);
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) helpers.run(group);
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(done.load(), 4 * 50 * 3);
  EXPECT_LE(most.load(), 3);  // never two groups at once
  EXPECT_EQ(helpers.started(), 2u);
}

}  // namespace
}  // namespace zq
