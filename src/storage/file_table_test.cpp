/*
 * Runs the file table against an in-memory disk and compares what its calls leave in the
 * descriptor, the cache and the stored bytes. The tests write through the block cache, set the
 * descriptor's count themselves, then flush or close and read the file straight from the Env.
 * Several build a second Storage over the same Env to play a later program run or another station.
 * Wrapping Envs count truncate and sync calls where the number of system calls is what matters.
 */
#include "storage/file_table.h"

#include <gtest/gtest.h>

#include "platform/coding.h"
#include "platform/control.h"
#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/storage_errors.h"
#include "storage/storage_test_util.h"
#include "testing/counting_env.h"

namespace zq {
namespace {

constexpr int kPanel = 1;
const int kData = data_file_number(kPanel);

class FileTableTest : public ::testing::Test {
 protected:
  // A fresh program run over the same disk.
  std::unique_ptr<Storage> run(bool network = true) {
    // Only the Env outlives a Storage. The file table drops its files unflushed when destroyed, so
    // a test must flush or close before the next run can see its changes.
    return std::make_unique<Storage>(env_, notices_,
                                     StorageOptions{.network_mode = network});
  }
  // Reads the stored bytes and not the cache, so a value shows up here only once a flush has
  // written it.
  uint32_t disk_u24(const std::string& path, size_t at) {
    return get_u24(env_.contents(path).data() + at);
  }

  MemoryEnv env_;
  RecordingNotices notices_;
};

// The first run leaves 10 records behind. The second must take that count from the control record,
// then shrink the file when the count falls.
TEST_F(FileTableTest, CountsComeFromTheControlRecordAndFlushCutsTheFile) {
  {
    auto s = run();
    FileTable& files = s->files();
    files.register_file(kData, "/shop.dat", 100);
    ASSERT_TRUE(files.open(kData));
    FileControlBlock& f = files.at(kData);
    EXPECT_TRUE(f.created_this_run);
    EXPECT_EQ(f.count, 0u);
    for (uint32_t n = 1; n <= 10; ++n) {
      std::vector<uint8_t> record(100, static_cast<uint8_t>(n));
      s->cache().write_bytes(f, record_position(100, n), record);
    }
    // Writing through the cache does not raise the count, so the test sets it, and close then
    // flushes both the records and the control record.
    f.count = 10;
    files.close(kData);
    // The 32-byte head and 10 records of 100 bytes take 1032 bytes, which rounds up to three
    // blocks, or 1536 bytes.
    EXPECT_EQ(env_.contents("/shop.dat").size(), 3 * 512u);  // 1032 bytes used
    EXPECT_EQ(disk_u24("/shop.dat", kCountAt), 10u);
    EXPECT_EQ(get_u16(env_.contents("/shop.dat").data() + kRecordLengthAt), 100);
  }
  auto s = run();
  FileTable& files = s->files();
  files.register_file(kData, "/shop.dat", 100);
  ASSERT_TRUE(files.open(kData));
  FileControlBlock& f = files.at(kData);
  // The size alone would give (1536 - 32) / 100 = 15, because the padding of the last block looks
  // like record slots.
  EXPECT_EQ(f.count, 10u) << "not the 15 slots the file size would give";
  EXPECT_EQ(s->cache().read_u8(f, record_position(100, 10)), 10u);
  f.count = 2;
  // Changing the count writes no block, so the flag is what tells flush that the control record is
  // out of date. Two records end at byte 232, hence one block is left.
  f.flags |= FileControlBlock::kControlDirty;
  files.flush(kData);
  EXPECT_EQ(env_.contents("/shop.dat").size(), 512u);
  EXPECT_FALSE(s->cache().holds(f, 2)) << "blocks past the new end are dropped";
}

// The flush cuts a file only when its count went down or blocks past the
// count were written since the last flush; a file that only grew is not
// cut (that would be one ftruncate per append for nothing).
TEST(FileTableCut, OnlyACountThatWentDownOrBlocksPastItCutTheFile) {
  struct Case {
    const char* what;
    // Holds the highest record number written, not how many: 11 means one more record, and 10
    // means none, as the loop from 11 to 10 does not run.
    uint32_t written;  // records written after the first flush of 10
    uint32_t count;    // the count at the second flush
    uint64_t truncates;
    uint64_t size;
  };
  // Sizes are 32 + 100 * count rounded up to whole blocks: 11 gives 1132 bytes and three blocks,
  // 20 gives 2032 and four. In the last case the count rises from 10 to 12, yet record 20 has put
  // a fourth block in use while 12 records need 1232 bytes, so the cut comes from the blocks past
  // the end.
  const Case cases[] = {
      {"grown by one record", 11, 11, 0, 3 * 512},
      {"grown into a new block", 20, 20, 0, 4 * 512},
      {"unchanged", 10, 10, 0, 3 * 512},
      {"down to 2", 10, 2, 1, 1 * 512},
      {"up to 20 written, 12 kept", 20, 12, 1, 3 * 512},
  };
  for (const Case& c : cases) {
    MemoryEnv memory;
    testing::CountingEnv env(memory);
    RecordingNotices notices;
    Storage s(env, notices, StorageOptions{.network_mode = false});
    FileTable& files = s.files();
    files.register_file(kData, "/shop.dat", 100);
    ASSERT_TRUE(files.open(kData));
    FileControlBlock& f = files.at(kData);
    auto write_records = [&](uint32_t from, uint32_t to) {
      for (uint32_t n = from; n <= to; ++n) {
        s.cache().write_bytes(f, record_position(100, n),
                              std::vector<uint8_t>(100, static_cast<uint8_t>(n)));
      }
    };
    write_records(1, 10);
    f.count = 10;
    files.flush(kData);
    // Taken after the first flush, so that truncates made while creating and first filling the
    // file do not count.
    const uint64_t before = env.counts()[testing::CountingEnv::kTruncate];
    write_records(11, c.written);
    f.count = c.count;
    f.flags |= FileControlBlock::kControlDirty;
    files.flush(kData);
    EXPECT_EQ(env.counts()[testing::CountingEnv::kTruncate] - before, c.truncates) << c.what;
    EXPECT_EQ(memory.contents("/shop.dat").size(), c.size) << c.what;
    EXPECT_EQ(get_u24(memory.contents("/shop.dat").data() + kCountAt), c.count) << c.what;
  }
}

// The same refused open is tried without and with the fallback, then the rule on registering a
// number in use is checked against the open file.
TEST_F(FileTableTest, ReadWriteRefusedFallsBackToReadOnly) {
  { ASSERT_TRUE(env_.open_file("/db.txx", {Access::kReadWrite, Sharing::kDenyNone,
                                            Disposition::kCreateAlways, false})); }
  // Another station holds the file and denies writing to others.
  auto other = env_.open_file("/db.txx", OpenOptions::from_dos_mode(kModeReadDenyWrite));
  // This handle must live to the end of the test, since its deny-write sharing is what makes the
  // read/write opens fail.
  ASSERT_TRUE(other);
  auto s = run();
  FileTable& files = s->files();
  files.register_file(kTextFileNumber, "/db.txx", 32);
  EXPECT_EQ(files.open(kTextFileNumber, kModeSharedReadWrite, FileTable::Fallback::kNone)
                .dos_code(),
            kDosSharingViolation);
  // The failed open left the entry registered and closed, so it can be tried again. The read-only
  // retry asks for no write access and does not clash with the other handle.
  ASSERT_TRUE(files.open(kTextFileNumber));
  EXPECT_TRUE(files.at(kTextFileNumber).read_only());
  EXPECT_EQ(abort_of([&] { files.register_file(kTextFileNumber, "/x", 32); }).number(),
            kErrorAccessDenied)
      << "a number in use cannot be registered again";
  // Close keeps the entry, which may now take a new name.
  files.close(kTextFileNumber);
  files.register_file(kTextFileNumber, "/other.txx", 32);
  EXPECT_EQ(files.at(kTextFileNumber).name, "/other.txx");
}

TEST_F(FileTableTest, AnEmptyStructureFileIsNeverFlushed) {
  auto s = run();
  FileTable& files = s->files();
  files.register_file(kStructureFileNumber, "/new.str", 32);
  ASSERT_TRUE(files.open(kStructureFileNumber));
  // Dirties a buffer but leaves the count at 0, so the flush has something to write and meets the
  // check for an empty structure file.
  s->cache().write_u16(files.at(kStructureFileNumber), 40, 1);
  EXPECT_EQ(abort_of([&] { files.flush(kStructureFileNumber); }).number(),
            kErrorEmptyStructureFile);
}

// Both passes use the same disk, so the second opens the file the first left, with its counter
// already raised. That is why the test compares against a starting value.
TEST_F(FileTableTest, FlushRaisesTheChangeCounterOnlyInNetworkMode) {
  for (bool network : {true, false}) {
    auto s = run(network);
    FileTable& files = s->files();
    files.register_file(kTextFileNumber, "/c.txx", 32);
    ASSERT_TRUE(files.open(kTextFileNumber));
    const uint32_t before = files.at(kTextFileNumber).change_counter;
    for (int i = 0; i < 3; ++i) {
      // Each store changes the file, giving the following flush a reason to write and, in network
      // mode, to add one to the counter.
      s->text_store().store(bytes_of("abc"));
      files.flush(kTextFileNumber);
    }
    files.flush(kTextFileNumber);  // unchanged: not written, not counted
    EXPECT_EQ(files.at(kTextFileNumber).change_counter - before, network ? 3u : 0u);
    EXPECT_EQ(get_u32(env_.contents("/c.txx").data() + kChangeCounterAt),
              files.at(kTextFileNumber).change_counter);
  }
}

TEST_F(FileTableTest, SharedIndexFileBlockZeroStopsAtTheLockBytes) {
  // A new index file is this run's own: block 0 is read whole, bytes
  // 32..131 are zero and it counts one block.
  {
    auto s = run();
    s->files().register_file(kIndexFileNumber, "/db.ind", 0);
    ASSERT_TRUE(s->files().open(kIndexFileNumber));
    FileControlBlock& f = s->files().at(kIndexFileNumber);
    EXPECT_EQ(f.count, 1u);
    EXPECT_FALSE(f.lock_bytes_in_block0);
    // Puts a mark in bytes 200 to 209, beyond the lock bytes, for the later run to look for.
    s->cache().fill_bytes(f, 200, 10, 0xAB);
    s->files().close(kIndexFileNumber);
    EXPECT_EQ(env_.contents("/db.ind").size(), 512u);
    EXPECT_EQ(env_.contents("/db.ind")[205], 0xAB);
  }
  // Opened again by a later run, block 0 stops before byte 128.
  auto s = run();
  s->files().register_file(kIndexFileNumber, "/db.ind", 0);
  ASSERT_TRUE(s->files().open(kIndexFileNumber));
  FileControlBlock& f = s->files().at(kIndexFileNumber);
  EXPECT_TRUE(f.lock_bytes_in_block0);
  EXPECT_EQ(f.count, 1u);
  const auto b = s->cache().get_block(f, 0);
  // The file holds 0xAB here, so the zero shows that the cached block was filled only up to byte
  // 128.
  EXPECT_EQ(s->cache().data(b)[205], 0) << "bytes from 128 on are not read";
  // Makes block 0 dirty so that the flush really writes it. Were it written whole, the cached
  // zeros would wipe out the mark.
  s->cache().write_u16(f, kFreeNodeListAt, 7);
  s->files().flush(kIndexFileNumber);
  EXPECT_EQ(env_.contents("/db.ind")[205], 0xAB) << "nor written";
  EXPECT_EQ(env_.contents("/db.ind")[kFreeNodeListAt], 7);
  // Without network mode the whole block goes both ways.
  s->files().set_network_mode(false);
  // Close drops the cached block 0, whose tail is zero, so the next open has to read it again,
  // this time whole.
  s->files().close(kIndexFileNumber);
  ASSERT_TRUE(s->files().open(kIndexFileNumber));
  EXPECT_EQ(s->cache().read_u8(f, 205), 0xABu);
}

TEST_F(FileTableTest, ScratchFilesAreEmptiedDeletedAndReleased) {
  auto s = run();
  FileTable& files = s->files();
  files.register_file(kPageScratchFileNumber, "/ZQ{S0001.TMP", 0);
  ASSERT_TRUE(files.open(kPageScratchFileNumber, kModeExclusiveReadWrite,
                         FileTable::Fallback::kNone));
  FileControlBlock& f = files.at(kPageScratchFileNumber);
  s->cache().fill_bytes(f, 0, 2048, 1);
  // For a block file the count is in blocks: 2048 / 512 = 4.
  f.count = 4;
  files.flush(kPageScratchFileNumber);
  EXPECT_EQ(env_.contents("/ZQ{S0001.TMP").size(), 2048u);
  // A second program cannot share an exclusive scratch file.
  {
    // The first Storage still has the file open in exclusive mode, so this open must fail, and
    // with no fallback the error comes back as it is.
    auto other = run();
    other->files().register_file(kPageScratchFileNumber, "/ZQ{S0001.TMP", 0);
    EXPECT_EQ(other->files()
                  .open(kPageScratchFileNumber, kModeExclusiveReadWrite,
                        FileTable::Fallback::kNone)
                  .dos_code(),
              kDosSharingViolation);
  }
  files.make_empty(kPageScratchFileNumber);
  EXPECT_EQ(f.count, 0u);
  EXPECT_TRUE(env_.contents("/ZQ{S0001.TMP").empty());
  // The file is still open here, and remove closes it before deleting it by name.
  EXPECT_TRUE(files.remove(kPageScratchFileNumber));
  EXPECT_FALSE(env_.file_exists("/ZQ{S0001.TMP"));

  files.register_file(kStructureFileNumber, "/a.str", 32);
  files.register_file(kData, "/a.dat", 10);
  // The structure file is number 5 and the data file of panel 1 is number 8, so only the latter
  // lies above the limit. Neither was opened, so closed entries are released too.
  files.release_above(kStructureFileNumber);
  EXPECT_TRUE(files.is_registered(kStructureFileNumber));
  EXPECT_FALSE(files.is_registered(kData));
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

// A flushed file reaches the disk through one sync, and none while
// syncing is off; ZQ_SYNC chooses.
TEST(FileTableSync, AFlushedFileIsSyncedOnceUnlessSyncingIsOff) {
  struct Case {
    const char* setting;
    bool syncs;
  };
  // Syncing stays on for an unset or unknown setting; of the values tried here, only "off" in
  // either case, "0" and "no" turn it off.
  for (const Case c : {Case{nullptr, true}, Case{"on", true}, Case{"normal", true},
                       Case{"unknown", true}, Case{"off", false}, Case{"OFF", false},
                       Case{"0", false}, Case{"no", false}}) {
    MemoryEnv disk;
    if (c.setting != nullptr) disk.set_variable("ZQ_SYNC", c.setting);
    FaultEnv env(disk);
    RecordingNotices notices;
    Storage storage(env, notices, storage_options_from(disk));
    FileTable& files = storage.files();
    files.register_file(kData, "/shop.dat", 100);
    ASSERT_TRUE(files.open(kData));
    // Opening has created the file, but nothing was flushed to it yet, so this sync makes no call.
    files.sync(kData);
    EXPECT_EQ(env.calls(FaultEnv::Operation::kSync), 0) << "nothing written yet";
    storage.cache().write_bytes(files.at(kData), 32, std::vector<uint8_t>(100, 7));
    files.at(kData).count = 1;
    files.at(kData).flags |= FileControlBlock::kControlDirty;
    files.flush(kData);
    files.sync(kData);
    // The sync before this one covered the flush, so the repeat must add no call.
    files.sync(kData);
    EXPECT_EQ(env.calls(FaultEnv::Operation::kSync), c.syncs ? 1 : 0)
        << (c.setting ? c.setting : "unset");
    if (c.syncs) {
      // A sync that fails is the disk write error.
      files.at(kData).flags |= FileControlBlock::kControlDirty;
      // Writes the control record again; without a new write the sync would have nothing to do and
      // the planned failure would not be met.
      files.flush(kData);
      env.fail_nth(FaultEnv::Operation::kSync, 1, kDosWriteFault);
      EXPECT_THROW(files.sync(kData), ErrorAbort);
    }
  }
}

}  // namespace
}  // namespace zq
