// Calls into the numbered function groups, for the subsystems below the
// runtime, which owns the groups.

#ifndef ZQ_CONSOLE_FUNCTION_GROUPS_H_
#define ZQ_CONSOLE_FUNCTION_GROUPS_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

namespace zq {

// Modem dialling, in group 12: the number shown in a field (arguments:
// its row, column and display width) or on a list line (arguments: the
// line's row and first column, then the shown width of each field, one
// column apart).
constexpr int kDialGroup = 12;
constexpr int kDialFieldFunction = 59;
constexpr int kDialListLineFunction = 61;

class FunctionGroups {
 public:
  virtual ~FunctionGroups() = default;
  // Runs function f of group g; a function the group does not have is
  // error 12.
  virtual int32_t call(int function, int group, std::span<const int32_t> args) = 0;
  int32_t call(int function, int group, std::initializer_list<int32_t> args = {}) {
    return call(function, group, std::span<const int32_t>(args.begin(), args.size()));
  }
  // True when group g has function f.
  virtual bool has(int group, int function) const = 0;
  // Runs code of group g written as a typed call (its nesting counts as
  // a call into g).
  virtual void enter_group(int group, const std::function<void()>& body) {
    (void)group;
    body();
  }
};

}  // namespace zq

#endif  // ZQ_CONSOLE_FUNCTION_GROUPS_H_
