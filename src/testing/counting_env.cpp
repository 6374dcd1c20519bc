/*
 * Puts a counting wrapper around each file the target env opens and passes the calls on unchanged.
 * The env and its files add to one shared Counts object, so file calls show up in the env's counts
 * even for files opened long before. Counting comes before forwarding, so calls that fail are
 * counted too.
 */
#include "testing/counting_env.h"

#include <utility>

namespace zq::testing {

namespace {

class CountingFile final : public File {
 public:
  using Counts = CountingEnv::Counts;
  CountingFile(std::unique_ptr<File> target, std::shared_ptr<Counts> counts)
      : target_(std::move(target)), counts_(std::move(counts)) {}

  Status seek(uint64_t offset) override { return target_->seek(offset); }
  uint64_t position() const override { return target_->position(); }
  Result<size_t> read(std::span<uint8_t> out) override {
    count(CountingEnv::kRead);
    return target_->read(out);
  }
  Status write(std::span<const uint8_t> data) override {
    count(CountingEnv::kWrite);
    return target_->write(data);
  }
  Status truncate(uint64_t length) override {
    count(CountingEnv::kTruncate);
    return target_->truncate(length);
  }
  Result<uint64_t> size() override {
    count(CountingEnv::kSize);
    return target_->size();
  }
  Status lock(uint64_t offset, uint64_t length) override {
    count(CountingEnv::kLock);
    return target_->lock(offset, length);
  }
  // Shared and exclusive locks go into the same count.
  Status lock_shared(uint64_t offset, uint64_t length) override {
    count(CountingEnv::kLock);
    return target_->lock_shared(offset, length);
  }
  Status unlock(uint64_t offset, uint64_t length) override {
    count(CountingEnv::kUnlock);
    return target_->unlock(offset, length);
  }
  Status sync() override {
    count(CountingEnv::kSync);
    return target_->sync();
  }
  const std::string& path() const override { return target_->path(); }

 private:
  void count(CountingEnv::Call c) { ++counts_->of[c]; }

  std::unique_ptr<File> target_;
  std::shared_ptr<Counts> counts_;
};

}  // namespace

uint64_t CountingEnv::Counts::total() const {
  uint64_t n = 0;
  for (uint64_t c : of) n += c;
  return n;
}

// Gives the calls made between two snapshots, 5 reads less 3 being 2. The counts are unsigned and
// only grow, so the earlier snapshot must be on the right. It must also be a copy, because
// counts() returns a reference to the live numbers.
CountingEnv::Counts CountingEnv::Counts::operator-(const Counts& earlier) const {
  Counts d;
  for (size_t i = 0; i < of.size(); ++i) d.of[i] = of[i] - earlier.of[i];
  return d;
}

std::string CountingEnv::describe(const Counts& counts) {
  // Indexed by Call, so the order must follow that enum; a kind added there without a name here
  // would leave a null pointer in the table.
  static constexpr const char* kNames[kCallKinds] = {
      "read", "write", "truncate", "fstat", "lock", "unlock", "sync", "open", "statfs"};
  std::string out;
  for (size_t i = 0; i < counts.of.size(); ++i) {
    if (counts.of[i] == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::string(kNames[i]) + " " + std::to_string(counts.of[i]);
  }
  return out.empty() ? "none" : out;
}

Result<std::unique_ptr<File>> CountingEnv::open_file(const std::string& path,
                                                     const OpenOptions& options) {
  ++counts_->of[kOpen];
  auto file = target().open_file(path, options);
  // A failed open passes its status on and makes no wrapper, yet it has already been counted.
  if (!file) return file.status();
  return std::unique_ptr<File>(
      std::make_unique<CountingFile>(std::move(file).value(), counts_));
}

Result<uint64_t> CountingEnv::free_disk_space(const std::string& dir) {
  ++counts_->of[kFreeSpace];
  return target().free_disk_space(dir);
}

}  // namespace zq::testing
