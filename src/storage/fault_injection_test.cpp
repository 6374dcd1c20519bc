// Disk faults under the storage engine, injected through FaultEnv: the
// numbered errors and their notices, and what is left on disk.

#include <gtest/gtest.h>

#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "storage/object_store_check.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/storage_errors.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

using Op = FaultEnv::Operation;
constexpr char kPath[] = "/shop.txx";

class FaultInjectionTest : public ::testing::Test {
 protected:
  FaultInjectionTest() : env_(disk_) { reopen(); }

  // A new program run over the disk as it is (the old one ends without
  // flushing, as a crash would).
  void reopen(int buffers = BlockCache::kDefaultBufferCount) {
    storage_.reset();
    storage_ = std::make_unique<Storage>(
        env_, notices_, StorageOptions{.cache_buffers = buffers});
    storage_->files().register_file(kTextFileNumber, kPath, 32);
    ASSERT_TRUE(storage_->files().open(kTextFileNumber));
  }
  ObjectStore& store() { return storage_->text_store(); }
  void flush() { storage_->files().flush(kTextFileNumber); }

  // Stores `n` objects of 100 bytes filled with `fill`, fill + 1, ...
  std::vector<uint32_t> store_objects(int n, uint8_t fill) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(store().store(std::vector<uint8_t>(100, static_cast<uint8_t>(fill + i))));
    }
    return out;
  }
  void expect_whole(const std::vector<uint32_t>& objects, uint8_t fill) {
    const StoreCheck check = check_object_store(store());
    for (const std::string& p : check.problems) ADD_FAILURE() << p;
    for (size_t i = 0; i < objects.size(); ++i) {
      const ObjectBuffer& o = store().read(objects[i]);
      ASSERT_EQ(o.size(), 100) << "object " << i;
      EXPECT_EQ(o.data()[99], static_cast<uint8_t>(fill + i)) << "object " << i;
    }
  }

  MemoryEnv disk_;
  FaultEnv env_;
  RecordingNotices notices_;
  std::unique_ptr<Storage> storage_;
};

TEST_F(FaultInjectionTest, ReadFaultsGiveTheirNumbersAndNotices) {
  const std::vector<uint32_t> objects = store_objects(20, 1);
  flush();
  struct Case {
    Op op;
    int dos_error;
    int error;
    std::string notice;
  };
  const Case cases[] = {
      {Op::kRead, kDosDataError, kErrorReadFailed, "Disk read error 23 /shop.txx"},
      {Op::kRead, kDosNotReady, kErrorReadFailed, "Disk read error 21 /shop.txx"},
      {Op::kSeek, kDosSeekError, kErrorReadFailed, "Seek error 25 /shop.txx"},
      {Op::kRead, kDosAccessDenied, kErrorAccessDenied, ""},
  };
  for (const Case& c : cases) {
    reopen();
    env_.fail_nth(c.op, 1, c.dos_error);
    const ErrorAbort e = abort_of([&] { store().read(objects[19]); });
    EXPECT_EQ(e.number(), c.error) << c.notice;
    EXPECT_EQ(e.notice(), c.notice);
    // The failed block is not left behind half-read.
    expect_whole(objects, 1);
  }
  EXPECT_EQ(notices_.count(StorageNotices::kAccessDeniedMessage), 1);
  EXPECT_EQ(notices_.messages.back().second, kPath);
}

TEST_F(FaultInjectionTest, WriteFaultsGiveTheirNumbersAndNotices) {
  struct Case {
    Op op;
    int nth;
    int dos_error;
    std::string notice;
  };
  // A shared flush first reads the change counter (one seek, one read).
  const Case cases[] = {
      {Op::kWrite, 1, kDosWriteFault, "Disk write error 29 /shop.txx"},
      {Op::kWrite, 1, kDosWriteProtected, "Disk write error 19 /shop.txx"},
      {Op::kSeek, 2, kDosSeekError, "Seek error 25 /shop.txx"},
  };
  for (const Case& c : cases) {
    reopen();
    store_objects(5, 1);
    env_.fail_nth(c.op, c.nth, c.dos_error);
    const ErrorAbort e = abort_of([&] { flush(); });
    EXPECT_EQ(e.number(), kErrorWriteFailed);
    EXPECT_EQ(e.notice(), c.notice);
    flush();  // the buffers stayed dirty: a second flush completes
  }
  // Eviction writes back too: a small pool fails in the middle of work.
  reopen(4);
  env_.fail_nth(Op::kWrite, 1, kDosWriteFault, /*sticky=*/true);
  const ErrorAbort e = abort_of([&] { store_objects(40, 1); });
  EXPECT_EQ(e.number(), kErrorWriteFailed);
  EXPECT_EQ(e.notice(), "Disk write error 29 /shop.txx");
}

TEST_F(FaultInjectionTest, AFullDiskLeavesTheLastFlushedStoreWhole) {
  const std::vector<uint32_t> first = store_objects(10, 1);
  flush();
  const uint32_t flushed_count = store().file().count;

  const std::vector<uint32_t> more = store_objects(30, 100);
  store().replace(std::vector<uint8_t>(100, 1), first[0]);  // same bytes, in place
  env_.set_disk_budget(600);
  const ErrorAbort e = abort_of([&] { flush(); });
  EXPECT_EQ(e.number(), kErrorWriteFailed);
  EXPECT_EQ(e.notice(), "Disk write error 39 /shop.txx");

  // The program ends without another flush; the next run finds the store
  // of the last complete flush.
  env_.heal();
  reopen();
  EXPECT_EQ(store().file().count, flushed_count);
  expect_whole(first, 1);

  // With room again, a repeated flush keeps everything.
  const std::vector<uint32_t> again = store_objects(30, 100);
  env_.set_disk_budget(600);
  EXPECT_EQ(abort_of([&] { flush(); }).number(), kErrorWriteFailed);
  env_.heal();
  flush();
  reopen();
  expect_whole(first, 1);
  expect_whole(again, 100);
}

}  // namespace
}  // namespace zq
