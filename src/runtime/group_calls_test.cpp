/*
 * Checks how calls between groups nest, fail and switch the current group. Functions defined as
 * small lambdas call back into the same GroupCalls object, so depth and load counts can be
 * observed from inside and after a call. Errors surface as ErrorAbort, which a helper turns into a
 * number to compare.
 */
#include "runtime/group_calls.h"

#include <gtest/gtest.h>

#include "platform/control.h"

namespace zq {
namespace {

// Returns 0 when nothing is thrown; exceptions other than ErrorAbort pass through and fail the
// test.
int abort_number(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErrorAbort& e) {
    return e.number();
  }
  return 0;
}

// Function 1 of group (depth % 13) + 1 calls itself one level deeper until
// the requested depth.
void define_chain(GroupCalls& calls, int& deepest) {
  for (int g = 1; g <= GroupCalls::kGroups; ++g) {
    calls.define(g, 1, [&calls, &deepest](GroupCalls::Args args) -> int32_t {
      deepest = std::max(deepest, calls.depth());
      if (args[0] > 1) {
        // Groups wrap round: depth 12 calls group 13, and depth 13 calls group 1 again.
        calls.call(1, calls.depth() % GroupCalls::kGroups + 1, {args[0] - 1});
      }
      return calls.depth();
    });
  }
}

TEST(GroupCalls, TwentyNestedCallsWorkTheTwentyFirstIsErrorMinusTen) {
  GroupCalls calls;
  int deepest = 0;
  define_chain(calls, deepest);
  // The result is 1 because the outermost function reads the depth after its nested calls have
  // returned.
  EXPECT_EQ(calls.call(1, 1, {20}), 1);
  EXPECT_EQ(deepest, 20);
  EXPECT_EQ(calls.depth(), 0);
  EXPECT_EQ(abort_number([&] { calls.call(1, 1, {21}); }), -10);
}

TEST(GroupCalls, ErrorsInsideNestedCallsRestartFromDepthZero) {
  GroupCalls calls;
  int deepest = 0;
  define_chain(calls, deepest);
  calls.define(13, 2, [](GroupCalls::Args) -> int32_t { error_abort(5); });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(abort_number([&] {
      calls.enter(1, [&] { return calls.enter(2, [&] { return calls.call(2, 13); }); });
    }), 5);
    calls.reset();  // as the main loop does
    ASSERT_EQ(calls.depth(), 0);
  }
  deepest = 0;
  calls.call(1, 1, {20});
  EXPECT_EQ(deepest, 20);
}

TEST(GroupCalls, UnknownFunctionIsErrorTwelve) {
  GroupCalls calls;
  EXPECT_EQ(abort_number([&] { calls.call(99, 4); }), 12);
  // The function is looked up after the frame has been entered, so depth 0 here shows that
  // unwinding undid it.
  EXPECT_EQ(calls.depth(), 0);
}

TEST(GroupCalls, ACallIntoTheCurrentGroupDoesNotReload) {
  GroupCalls calls;
  EXPECT_EQ(calls.current_group(), GroupCalls::kNoGroup);
  calls.define(3, 1, [&](GroupCalls::Args) { return calls.call(2, 3); });
  calls.define(3, 2, [](GroupCalls::Args) { return 7; });
  calls.define(5, 1, [&](GroupCalls::Args) { return calls.call(2, 3); });
  EXPECT_EQ(calls.call(1, 3), 7);
  EXPECT_EQ(calls.loads(), 1) << "group 3 loaded once, its own call did not reload";
  EXPECT_EQ(calls.current_group(), 3);
  calls.call(1, 5);  // 5 -> 3 -> back to 5: the caller's group is reloaded
  // One earlier load plus 5, 3 and 5 again make four; the return to depth 0 has no caller's group
  // to load.
  EXPECT_EQ(calls.loads(), 4);
  EXPECT_EQ(calls.current_group(), 5) << "the last group stays current at depth 0";
}

}  // namespace
}  // namespace zq
