// An Env that counts the calls its files and it make to the target Env
// (file_calls.h). Seeks are not counted: the POSIX files only remember the
// position, and their reads and writes go to it with pread and pwrite.
#ifndef ZQ_BENCH_COUNTING_ENV_H_
#define ZQ_BENCH_COUNTING_ENV_H_

#include <memory>
#include <string>
#include <utility>

#include "file_calls.h"
#include "platform/env.h"

namespace zq::bench {

// Counts each call before forwarding it, so failed calls are counted too and the target's result
// comes back unchanged. Files opened here hold a reference to calls_, so this object must stay
// where it is and outlive them.
class CountingEnv final : public EnvWrapper {
 public:
  explicit CountingEnv(Env& target) : EnvWrapper(target) {}

  const FileCalls& calls() const { return calls_; }
  // Zeroes the counters in place, so files that are already open go on counting into the same
  // object.
  void clear() { calls_ = FileCalls{}; }

  Result<std::unique_ptr<File>> open_file(const std::string& path,
                                          const OpenOptions& options) override {
    ++calls_.other;
    Result<std::unique_ptr<File>> opened = target().open_file(path, options);
    // A failed open has been counted but gets no wrapper, so no close is counted for it later.
    if (!opened) return opened;
    return std::unique_ptr<File>(new CountingFile(std::move(opened.value()), calls_));
  }
  Status remove_file(const std::string& path) override {
    ++calls_.other;
    return target().remove_file(path);
  }
  Status rename_file(const std::string& from, const std::string& to) override {
    ++calls_.other;
    return target().rename_file(from, to);
  }
  bool file_exists(const std::string& path) override {
    ++calls_.other;
    return target().file_exists(path);
  }
  bool directory_exists(const std::string& path) override {
    ++calls_.other;
    return target().directory_exists(path);
  }
  Result<std::vector<DirEntry>> list_directory(const std::string& dir) override {
    ++calls_.other;
    return target().list_directory(dir);
  }
  Result<uint64_t> free_disk_space(const std::string& dir) override {
    ++calls_.other;
    return target().free_disk_space(dir);
  }
  Status sync_directory(const std::string& dir) override {
    // Directory syncs share a counter with file syncs, so a commit's total holds both kinds.
    ++calls_.syncs;
    return target().sync_directory(dir);
  }

 private:
  class CountingFile final : public File {
   public:
    CountingFile(std::unique_ptr<File> file, FileCalls& calls)
        : file_(std::move(file)), calls_(calls) {}
    // Stands for the close: the wrapped file is destroyed with file_, right after this body has
    // run.
    ~CountingFile() override { ++calls_.other; }

    Status seek(uint64_t offset) override { return file_->seek(offset); }
    uint64_t position() const override { return file_->position(); }
    Result<size_t> read(std::span<uint8_t> out) override {
      // One call counts once, even if it returns fewer bytes than asked for.
      ++calls_.reads;
      return file_->read(out);
    }
    Status write(std::span<const uint8_t> data) override {
      ++calls_.writes;
      // Adds the length asked for, before the outcome is known. Writes of 512 and 100 bytes leave
      // writes at 2 and bytes_written at 612.
      calls_.bytes_written += data.size();
      return file_->write(data);
    }
    Status truncate(uint64_t length) override {
      ++calls_.other;
      return file_->truncate(length);
    }
    Result<uint64_t> size() override {
      ++calls_.other;
      return file_->size();
    }
    Status lock(uint64_t offset, uint64_t length) override {
      ++calls_.locks;
      return file_->lock(offset, length);
    }
    Status lock_shared(uint64_t offset, uint64_t length) override {
      ++calls_.locks;
      return file_->lock_shared(offset, length);
    }
    Status unlock(uint64_t offset, uint64_t length) override {
      // Releasing counts like taking, so one lock and its unlock add 2 to locks.
      ++calls_.locks;
      return file_->unlock(offset, length);
    }
    Status sync() override {
      ++calls_.syncs;
      return file_->sync();
    }
    const std::string& path() const override { return file_->path(); }

   private:
    std::unique_ptr<File> file_;
    FileCalls& calls_;
  };

  FileCalls calls_;
};

}  // namespace zq::bench

#endif  // ZQ_BENCH_COUNTING_ENV_H_
