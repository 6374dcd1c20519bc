/*
 * Passes file operations through to a target environment and keeps a list of those that changed or
 * synced a file. Each wrapped file calls its target first and records only what succeeded. All
 * files opened through one environment share its log, so events of different files stand in the
 * order they happened. apply_file_event plays a recorded event onto another environment, opening
 * the file anew each time.
 */
#include "platform/recording_env.h"

#include <algorithm>

namespace zq {

// Held by shared_ptr in the environment and in each open file, so a file that outlives the
// environment still has a log to append to.
struct RecordingEnv::Log {
  std::vector<FileEvent> events;
};

namespace {

class RecordingFile final : public File {
 public:
  RecordingFile(std::unique_ptr<File> target, std::shared_ptr<RecordingEnv::Log> log)
      : target_(std::move(target)), log_(std::move(log)) {}

  Status seek(uint64_t offset) override { return target_->seek(offset); }
  uint64_t position() const override { return target_->position(); }
  Result<size_t> read(std::span<uint8_t> out) override { return target_->read(out); }

  Status write(std::span<const uint8_t> data) override {
    // Read before the write, since the recorded offsets count from where the data starts.
    const uint64_t at = target_->position();
    Status s = target_->write(data);
    if (!s) return s;
    // Sector by sector, as a cut may part them.
    for (uint64_t done = 0; done < data.size();) {
      const uint64_t offset = at + done;
      // 1000 bytes at offset 300 become pieces of 212 at 300, 512 at 512 and 276 at 1024. An empty
      // write records nothing.
      const uint64_t room =
          RecordingEnv::kSectorBytes - offset % RecordingEnv::kSectorBytes;
      const uint64_t n = std::min<uint64_t>(room, data.size() - done);
      const auto piece =
          data.subspan(static_cast<size_t>(done), static_cast<size_t>(n));
      log_->events.push_back({FileEvent::Kind::kWrite, path(), offset,
                              std::vector<uint8_t>(piece.begin(), piece.end())});
      done += n;
    }
    return s;
  }
  Status truncate(uint64_t length) override {
    Status s = target_->truncate(length);
    if (s) log_->events.push_back({FileEvent::Kind::kTruncate, path(), length, {}});
    return s;
  }
  Result<uint64_t> size() override { return target_->size(); }
  Status lock(uint64_t offset, uint64_t length) override {
    return target_->lock(offset, length);
  }
  Status lock_shared(uint64_t offset, uint64_t length) override {
    return target_->lock_shared(offset, length);
  }
  Status unlock(uint64_t offset, uint64_t length) override {
    return target_->unlock(offset, length);
  }
  Status sync() override {
    Status s = target_->sync();
    // A failed sync leaves no event, so a replay does not take the writes before it for durable.
    if (s) log_->events.push_back({FileEvent::Kind::kSync, path(), 0, {}});
    return s;
  }
  const std::string& path() const override { return target_->path(); }

 private:
  std::unique_ptr<File> target_;
  std::shared_ptr<RecordingEnv::Log> log_;
};

}  // namespace

RecordingEnv::RecordingEnv(Env& target)
    : EnvWrapper(target), log_(std::make_shared<Log>()) {}

RecordingEnv::~RecordingEnv() = default;

// The reference is to the live list: later file operations append to it and clear empties it.
const std::vector<FileEvent>& RecordingEnv::events() const { return log_->events; }

void RecordingEnv::clear() { log_->events.clear(); }

Result<std::unique_ptr<File>> RecordingEnv::open_file(const std::string& path,
                                                      const OpenOptions& options) {
  auto file = target().open_file(path, options);
  if (!file) return file.status();
  return std::unique_ptr<File>(
      std::make_unique<RecordingFile>(std::move(file).value(), log_));
}

Status apply_file_event(Env& env, const FileEvent& event) {
  OpenOptions options;
  options.access = Access::kReadWrite;
  // Opening a file is not recorded as an event, so the first event replayed for a path may have to
  // create it.
  options.disposition = Disposition::kOpenOrCreate;
  auto file = env.open_file(event.path, options);
  if (!file) return file.status();
  if (event.kind == FileEvent::Kind::kTruncate)
    return file.value()->truncate(event.offset);
  return file.value()->write_at(event.offset, event.bytes);
}

}  // namespace zq
