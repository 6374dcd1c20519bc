// An Env that counts what the layers above ask of the files it opens and
// of the file system, one count per kind of call, each standing for one
// system call of the POSIX env (a seek only moves the position it keeps,
// so it is not counted).

#ifndef ZQ_TESTING_COUNTING_ENV_H_
#define ZQ_TESTING_COUNTING_ENV_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"

namespace zq::testing {

class CountingEnv final : public EnvWrapper {
 public:
  enum Call {
    kRead,       // pread
    kWrite,      // pwrite
    kTruncate,   // ftruncate
    kSize,       // fstat
    kLock,       // fcntl: exclusive or shared lock
    kUnlock,     // fcntl
    kSync,       // fdatasync
    kOpen,       // open and its sharing locks
    kFreeSpace,  // statfs
    kCallKinds
  };
  struct Counts {
    std::array<uint64_t, kCallKinds> of{};
    uint64_t total() const;
    uint64_t operator[](Call c) const { return of[c]; }
    Counts operator-(const Counts& earlier) const;
  };

  explicit CountingEnv(Env& target)
      : EnvWrapper(target), counts_(std::make_shared<Counts>()) {}

  // Everything counted since the env was made.
  const Counts& counts() const { return *counts_; }
  // "read 3, write 1, ..." for the kinds that were called.
  static std::string describe(const Counts& counts);

  Result<std::unique_ptr<File>> open_file(const std::string& path,
                                          const OpenOptions& options) override;
  Result<uint64_t> free_disk_space(const std::string& dir) override;

 private:
  // Shared with the open files, which may outlive a moved-from env.
  std::shared_ptr<Counts> counts_;
};

}  // namespace zq::testing

#endif  // ZQ_TESTING_COUNTING_ENV_H_
