// An Env that injects faults into the files it opens, for tests of the
// error paths above the platform layer.
//
// Every read, write, seek, lock and sync of a file opened through a FaultEnv is
// counted per kind. A planned fault makes the n-th call of a kind (counted
// from when it was planned) fail with a DOS error, once or from then on;
// a disk budget makes writes that would grow files past it store what fits
// and fail with 39 (disk full), as a full disk does.

#ifndef ZQ_PLATFORM_FAULT_ENV_H_
#define ZQ_PLATFORM_FAULT_ENV_H_

#include <cstdint>
#include <memory>

#include "platform/env.h"

namespace zq {

class FaultEnv final : public EnvWrapper {
 public:
  enum class Operation { kRead = 0, kWrite = 1, kSeek = 2, kLock = 3, kSync = 4 };

  explicit FaultEnv(Env& target);
  ~FaultEnv() override;

  // The `nth` call of `op` from now on (1 = the next one) fails with
  // `dos_error`; with `sticky` every later call fails too.
  void fail_nth(Operation op, int nth, int dos_error, bool sticky = false);
  // Writes may grow files by `bytes` more in total; then the disk is full.
  void set_disk_budget(uint64_t bytes);
  // Drops all planned faults and the disk budget.
  void heal();

  // Calls of `op` made so far on files opened through this env.
  int calls(Operation op) const;
  // Faults injected so far.
  int faults_injected() const;

  Result<std::unique_ptr<File>> open_file(const std::string& path,
                                          const OpenOptions& options) override;
  Result<uint64_t> free_disk_space(const std::string& dir) override;

  // Shared with the open files; defined in fault_env.cpp.
  struct Plan;

 private:
  std::shared_ptr<Plan> plan_;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_FAULT_ENV_H_
