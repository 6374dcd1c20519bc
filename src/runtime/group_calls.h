// The numbered function groups and the calls between them.
//
// The application's operations are organised in 13 numbered groups, and an
// operation of another group is reached through one call with a function
// number and a group number. The numbers are part of the system's data
// (menus and tables name functions by number), so calls keep them: a call
// nests at most 20 deep (deeper is error -10, which ends the program) and a
// group asked for a function it does not have answers error 12.
//
// Calls written in code use enter() around a typed C++ call; calls driven
// by data use call() with a function number, routed through the group's
// table of functions.

#ifndef ZQ_RUNTIME_GROUP_CALLS_H_
#define ZQ_RUNTIME_GROUP_CALLS_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <utility>

#include "console/function_groups.h"

namespace zq {

class GroupCalls final : public FunctionGroups {
 public:
  static constexpr int kGroups = 13;
  static constexpr int kMaxDepth = 20;
  static constexpr int kNoGroup = 15;  // the current group before any call
  static constexpr int kNestingError = -10;
  static constexpr int kUnknownFunction = 12;

  using Args = std::span<const int32_t>;
  using Function = std::function<int32_t(Args)>;

  // Puts function f into group g's table.
  void define(int group, int function, Function body);
  bool has(int group, int function) const override;

  // Runs function f of group g with its arguments and returns its result.
  int32_t call(int function, int group, Args args) override;
  using FunctionGroups::call;

  // Runs a typed call as a call into group g.
  template <typename Body>
  decltype(auto) enter(int group, Body&& body) {
    Frame frame(*this, group);
    return std::forward<Body>(body)();
  }

  void enter_group(int group, const std::function<void()>& body) override {
    enter(group, body);
  }

  // Back to depth 0 (the error path restarts the main loop).
  void reset() { depth_ = 0; }

  int depth() const { return depth_; }
  int current_group() const { return current_; }
  // How often a group's code was made current (loads).
  int loads() const { return loads_; }

 private:
  // Bookkeeping of one nested call.
  class Frame {
   public:
    Frame(GroupCalls& calls, int group);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

   private:
    GroupCalls& calls_;
    int depth_at_entry_;
    bool switched_;
  };

  void make_current(int group);

  std::array<std::map<int, Function>, kGroups + 1> tables_;
  std::array<uint8_t, kMaxDepth> stack_{};
  int depth_ = 0;
  int current_ = kNoGroup;
  int loads_ = 0;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_GROUP_CALLS_H_
