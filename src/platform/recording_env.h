// An Env that records, in order, every change that files opened through
// it make (writes, truncations) and every sync, for tests that replay
// them as a power cut may have left them: what a file wrote before its
// last sync is on the disk, anything it wrote after may or may not be.
//
// A write is recorded in pieces that do not cross a 512-byte boundary of
// the file: a disk keeps a sector whole or not at all, but a write of
// several sectors can be cut between any two.

#ifndef ZQ_PLATFORM_RECORDING_ENV_H_
#define ZQ_PLATFORM_RECORDING_ENV_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace zq {

struct FileEvent {
  enum class Kind { kWrite, kTruncate, kSync };
  Kind kind = Kind::kWrite;
  std::string path;
  uint64_t offset = 0;  // where the bytes go; the new length of a truncation
  std::vector<uint8_t> bytes;
};

class RecordingEnv final : public EnvWrapper {
 public:
  static constexpr uint64_t kSectorBytes = 512;

  explicit RecordingEnv(Env& target);
  ~RecordingEnv() override;

  // What the files did since the last clear, in order.
  const std::vector<FileEvent>& events() const;
  void clear();

  Result<std::unique_ptr<File>> open_file(const std::string& path,
                                          const OpenOptions& options) override;

  // Shared with the open files; defined in recording_env.cpp.
  struct Log;

 private:
  std::shared_ptr<Log> log_;
};

// Applies a write or truncation to the file at its path in `env`
// (created when missing). REQUIRES: `event` is not a sync.
Status apply_file_event(Env& env, const FileEvent& event);

}  // namespace zq

#endif  // ZQ_PLATFORM_RECORDING_ENV_H_
