// The report file: blocks of 128 bytes, appending exactly at the end of a
// partial last block, overwriting, and a disk that fills.

#include "reports/report_file.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/fault_env.h"
#include "platform/memory_env.h"

namespace zq {
namespace {

// Each write of a file as where it started and how long it was.
using WriteLog = std::vector<std::pair<uint64_t, size_t>>;

// Passes calls on to the wrapped file and notes each write in a log owned by someone else, so the
// log has to outlive the file.
class LoggedFile final : public File {
 public:
  LoggedFile(std::unique_ptr<File> file, WriteLog& log)
      : file_(std::move(file)), log_(log) {}
  Status seek(uint64_t offset) override { return file_->seek(offset); }
  uint64_t position() const override { return file_->position(); }
  Result<size_t> read(std::span<uint8_t> out) override { return file_->read(out); }
  Status write(std::span<const uint8_t> data) override {
    // The position is taken before the write moves it, so the entry holds the write's start. A
    // write that then fails is logged too.
    log_.emplace_back(file_->position(), data.size());
    return file_->write(data);
  }
  Status truncate(uint64_t length) override { return file_->truncate(length); }
  Result<uint64_t> size() override { return file_->size(); }
  Status lock(uint64_t o, uint64_t n) override { return file_->lock(o, n); }
  Status lock_shared(uint64_t o, uint64_t n) override {
    return file_->lock_shared(o, n);
  }
  Status unlock(uint64_t o, uint64_t n) override { return file_->unlock(o, n); }
  Status sync() override { return file_->sync(); }
  const std::string& path() const override { return file_->path(); }

 private:
  std::unique_ptr<File> file_;
  WriteLog& log_;
};

// Hands out logged files in place of plain ones. Its one log collects the writes of every file
// opened through it, in order.
class LoggingEnv final : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  Result<std::unique_ptr<File>> open_file(const std::string& path,
                                          const OpenOptions& options) override {
    auto file = EnvWrapper::open_file(path, options);
    if (!file) return file;
    return std::unique_ptr<File>(new LoggedFile(std::move(file).value(), log));
  }
  WriteLog log;
};

// A file of n bytes 0, 1, 2, ... (mod 251), written straight into the
// store.
std::vector<uint8_t> counting_bytes(size_t n) {
  std::vector<uint8_t> b(n);
  // 251 is no divisor of the block size, so neighbouring blocks differ: byte 256 holds 5, not 0.
  // Bytes read back from the wrong block would show.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251);
  return b;
}

// The assertions need a void function and leave only this helper, not the calling test. The file
// is released on return, before a test opens the same path as a report.
void put_file(Env& env, const std::string& path, const std::vector<uint8_t>& bytes) {
  auto file = env.open_file(
      path, {Access::kWrite, Sharing::kDenyNone, Disposition::kCreateAlways});
  ASSERT_TRUE(file);
  ASSERT_TRUE(file.value()->write(bytes));
}

TEST(ReportFile, AppendContinuesAtTheEndOfAPartialBlock) {
  MemoryEnv memory;
  LoggingEnv env(memory);
  ASSERT_TRUE(memory.create_directory("/db"));
  const std::vector<uint8_t> old = counting_bytes(300);
  // Goes to the store directly, past the logging, so the log holds only the report's own writes.
  put_file(memory, "/db/out.txt", old);

  auto file = ReportFile::open(env, "/db/out.txt", ReportFile::Mode::kAppend);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file.value()->created());
  // With the 44 bytes read back this makes 144, far below the 4096 that fill the buffer, so the
  // only write comes from the close.
  const std::string added(100, 'x');
  ASSERT_TRUE(file.value()->write(added));
  ASSERT_TRUE(file.value()->close());

  // Bytes 256..299 went out again at the head of the block from 256.
  EXPECT_EQ(env.log, (WriteLog{{256, 144}}));
  std::vector<uint8_t> want = old;
  want.insert(want.end(), added.begin(), added.end());
  EXPECT_EQ(memory.contents("/db/out.txt"), want);
}

// Runs both modes on a file that exists and on one that does not. An overwritten file counts as
// created even when it was there before; an appended one only when it was missing.
TEST(ReportFile, ModesOnExistingAndMissingFiles) {
  struct Case {
    ReportFile::Mode mode;
    bool exists;
    size_t old_size;
    bool created;
    std::vector<uint8_t> want;
  };
  // 256 is exactly two blocks, so the append has no partial block to read back and starts at byte
  // 256 with an empty buffer.
  const std::vector<uint8_t> old = counting_bytes(256);  // whole blocks
  std::vector<uint8_t> appended = old;
  appended.insert(appended.end(), {'a', 'b'});
  const Case cases[] = {
      {ReportFile::Mode::kOverwrite, true, 256, true, {'a', 'b'}},
      {ReportFile::Mode::kOverwrite, false, 0, true, {'a', 'b'}},
      {ReportFile::Mode::kAppend, true, 256, false, appended},
      {ReportFile::Mode::kAppend, false, 0, true, {'a', 'b'}},
  };
  for (const Case& c : cases) {
    // A fresh store for each case, so that a missing file is really missing.
    MemoryEnv env;
    ASSERT_TRUE(env.create_directory("/db"));
    if (c.exists) put_file(env, "/db/out.txt", old);
    auto file = ReportFile::open(env, "/db/out.txt", c.mode);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.value()->created(), c.created);
    ASSERT_TRUE(file.value()->write("ab"));
    // The two bytes are still in the buffer. An overwritten file is already empty here, as the
    // open cut it, while an appended one keeps its 256 bytes.
    EXPECT_EQ(env.contents("/db/out.txt").size(),
              c.exists && c.mode == ReportFile::Mode::kAppend ? 256u : 0u)
        << "nothing written before a block fills";
    ASSERT_TRUE(file.value()->close());
    EXPECT_EQ(env.contents("/db/out.txt"), c.want);
  }
}

TEST(ReportFile, AFullDiskStopsTheWritingWithItsError) {
  MemoryEnv memory;
  FaultEnv env(memory);
  ASSERT_TRUE(memory.create_directory("/db"));
  constexpr size_t kGathered = ReportFile::kBlock * ReportFile::kGatheredBlocks;
  // Room for one full buffer and 72 bytes of the next: 4096 + 72 = 4168.
  env.set_disk_budget(kGathered + 72);
  // 4168 / 128 is 32 with 72 left over; the part block is not counted.
  EXPECT_EQ(ReportFile::free_blocks(env, "/db/out.txt"),
            uint64_t{ReportFile::kGatheredBlocks});
  auto file = ReportFile::open(env, "/db/out.txt", ReportFile::Mode::kOverwrite);
  ASSERT_TRUE(file);
  // Exactly one bufferful, so it goes to disk within this call and leaves 72 bytes of room.
  EXPECT_TRUE(file.value()->write(std::string(kGathered, 'a')));
  EXPECT_EQ(file.value()->error(), kDosOk);
  // This fills the buffer again, so the same call meets the full disk and returns the error. A
  // shorter text would have stayed in the buffer and failed later.
  Status s = file.value()->write(std::string(kGathered, 'b'));
  EXPECT_EQ(s.dos_code(), kDosDiskFull);
  EXPECT_EQ(file.value()->error(), kDosDiskFull);
  // Later bytes are dropped, the close writes nothing more.
  EXPECT_EQ(file.value()->write("c").dos_code(), kDosDiskFull);
  (void)file.value()->close();
  // The 72 bytes that still fitted stay in the file; a failed write is not undone.
  EXPECT_EQ(memory.contents("/db/out.txt").size(), kGathered + 72);
}

}  // namespace
}  // namespace zq
