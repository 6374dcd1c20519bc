#include "runtime/group_calls.h"

#include "platform/control.h"

namespace zq {

void GroupCalls::define(int group, int function, Function body) {
  tables_.at(static_cast<size_t>(group))[function] = std::move(body);
}

bool GroupCalls::has(int group, int function) const {
  if (group < 1 || group > kGroups) return false;
  return tables_[static_cast<size_t>(group)].count(function) != 0;
}

void GroupCalls::make_current(int group) {
  current_ = group;
  ++loads_;
}

GroupCalls::Frame::Frame(GroupCalls& calls, int group)
    : calls_(calls), depth_at_entry_(calls.depth_), switched_(group != calls.current_) {
  if (calls_.depth_ + 1 > kMaxDepth) error_abort(kNestingError);
  calls_.stack_[static_cast<size_t>(calls_.depth_)] = static_cast<uint8_t>(group);
  ++calls_.depth_;
  if (switched_) calls_.make_current(group);
}

GroupCalls::Frame::~Frame() {
  // After an error the main loop has reset the depth; nothing to undo.
  if (calls_.depth_ != depth_at_entry_ + 1) return;
  calls_.depth_ = depth_at_entry_;
  if (switched_ && calls_.depth_ > 0) {
    // A call that changed groups loads the caller's group again, even when
    // it is current by now.
    calls_.make_current(calls_.stack_[static_cast<size_t>(calls_.depth_ - 1)]);
  }
}

int32_t GroupCalls::call(int function, int group, Args args) {
  return enter(group, [&]() -> int32_t {
    if (!has(group, function)) error_abort(kUnknownFunction);
    return tables_[static_cast<size_t>(group)].at(function)(args);
  });
}

}  // namespace zq
