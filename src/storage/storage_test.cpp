/*
 * Runs a whole Storage over an in-memory Env to check how its parts are connected: text pointers
 * and cached values have to reach the scratch store, and opening a missing system file has to
 * fail.
 */
#include "storage/storage.h"

#include <gtest/gtest.h>

#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

TEST(Storage, TextPointersAndDerivedValuesReachTheRecordScratchStore) {
  MemoryEnv env;
  RecordingNotices notices;
  Storage s(env, notices);
  ASSERT_TRUE(s.files().open_by_name(kRecordScratchFileNumber, "/ZQ{T0001.TMP", 32,
                                     kModeExclusiveReadWrite,
                                     FileTable::Fallback::kNone));
  ASSERT_TRUE(s.files().open_by_name(kTextFileNumber, "/shop.txx", 32,
                                     kModeSharedReadWrite));
  // This object stays allocated, so freeing the text below does not remove the store's last
  // object.
  s.record_store().store(bytes_of("keeps the store from emptying"));
  const uint32_t scratch = s.record_store().store(bytes_of("a long text"));

  const Storage::TextLocation scratch_text = s.locate_text(0xFF0000 | scratch);
  EXPECT_EQ(&scratch_text.store, &s.record_store());
  EXPECT_EQ(scratch_text.pointer, scratch);
  const Storage::TextLocation file_text = s.locate_text(0x012345);
  EXPECT_EQ(&file_text.store, &s.text_store());
  EXPECT_EQ(file_text.pointer, 0x012345u);

  // A cached derived text in the scratch store goes with its entry.
  const uint8_t value[] = {static_cast<uint8_t>(scratch), 0, 0xFF};
  // The value holds the text pointer with its low byte first and the 0xFF mark last; the middle 0
  // fits only a scratch pointer below 256.
  s.values().store(ValueCache::key(1, 2), 7, ValueCache::kScratchTextKind, value);
  EXPECT_EQ(s.record_store().object_size(scratch), 11);
  // Dropping the entry runs the callback set in the Storage constructor, which frees the scratch
  // object, so its size then reads 0.
  s.values().clear();
  EXPECT_EQ(s.record_store().object_size(scratch), 0);
}

TEST(Storage, TheSystemFileIsOpenedReadOnlyAndNeverCreated) {
  MemoryEnv env;
  RecordingNotices notices;
  Storage s(env, notices);
  EXPECT_EQ(s.files().open_by_name(kSystemFileNumber, "/ZQ.SYS", 32, kModeReadDenyWrite)
                .dos_code(),
            kDosFileNotFound);
  EXPECT_FALSE(env.file_exists("/ZQ.SYS"));
}

}  // namespace
}  // namespace zq
