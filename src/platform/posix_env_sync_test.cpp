/*
 * Checks that PosixEnv::sync_files runs the syncs of a group at the same time and answers with the
 * failure at the lowest position. Each case gives its stub files one shared GroupMeeting; a stub's
 * sync() arrives there, notes the answer and returns success or a code made from its position.
 * Once the group call is back, the test compares the arrivals, the notes and the failure with the
 * case.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "platform/group_meeting_test_util.h"
#include "platform/posix_env.h"

namespace zq {
namespace {

// Files whose sync meets the rest of its group (group_meeting_test_util.h)
// and fails where the case says.
class MeetingFile final : public File {
 public:
  MeetingFile(GroupMeeting& meeting, int sync_error)
      : meeting_(meeting), error_(sync_error) {}
  Status sync() override {
    // Arrives before choosing the result, so a file that is to fail still counts in the group.
    met_all_ = meeting_.arrive();
    return error_ == 0 ? Status::ok() : Status::dos(error_);
  }
  bool met_all() const { return met_all_; }

  Status seek(uint64_t) override { return Status::ok(); }
  uint64_t position() const override { return 0; }
  Result<size_t> read(std::span<uint8_t>) override { return size_t{0}; }
  Status write(std::span<const uint8_t>) override { return Status::ok(); }
  Status truncate(uint64_t) override { return Status::ok(); }
  Result<uint64_t> size() override { return uint64_t{0}; }
  Status lock(uint64_t, uint64_t) override { return Status::ok(); }
  Status lock_shared(uint64_t, uint64_t) override { return Status::ok(); }
  Status unlock(uint64_t, uint64_t) override { return Status::ok(); }
  const std::string& path() const override { return path_; }

 private:
  GroupMeeting& meeting_;
  const int error_;
  const std::string path_ = "meeting";
  // Read without a lock after sync() may have run on a helper thread; this relies on sync_files
  // returning after the last sync.
  bool met_all_ = false;
};

TEST(PosixEnvSyncFiles, SyncsTheGroupTogetherAndAnswersTheFirstFailure) {
  struct Case {
    size_t files;
    std::set<size_t> failing;  // positions whose sync fails
    size_t first_failure;      // == files when none fails
  };
  const Case cases[] = {
      {1, {}, 1}, {3, {}, 3}, {3, {0}, 0}, {3, {2}, 2}, {4, {1, 3}, 1}, {5, {4, 0}, 0},
  };
  PosixEnv env;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.files << " files, first failure " << c.first_failure);
    GroupMeeting meeting(c.files);
    std::vector<std::unique_ptr<MeetingFile>> owned;
    std::vector<File*> files;
    for (size_t i = 0; i < c.files; ++i) {
      // The code tells the position: in {4, {1, 3}, 1} files 1 and 3 fail with 40 and 42, so file
      // 1 with 40 is expected.
      owned.push_back(
          std::make_unique<MeetingFile>(meeting, c.failing.count(i) ? 39 + int(i) : 0));
      files.push_back(owned.back().get());
    }
    const Env::SyncFailure failure = env.sync_files(files);
    // Every file is tried, each once, and all were syncing at one time.
    EXPECT_EQ(meeting.calls(), static_cast<int>(c.files));
    for (const auto& f : owned) EXPECT_TRUE(f->met_all());
    if (c.first_failure == c.files) {
      EXPECT_TRUE(failure.status);
    } else {
      EXPECT_FALSE(failure.status);
      EXPECT_EQ(failure.file, c.first_failure);
      EXPECT_EQ(failure.status.dos_code(), 39 + static_cast<int>(c.first_failure));
    }
  }
}

}  // namespace
}  // namespace zq
