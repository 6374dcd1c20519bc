// A batch against the cache's own byte stream: records that cross block
// and stretch boundaries, dense and sparse stretches, the same record
// twice, blocks changed in the cache and records appended past the end
// of the file, all in memories from the least that holds one entry up.

#include "storage/record_batch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/memory_env.h"
#include "storage/file_table.h"
#include "storage/recording_notices.h"
#include "storage/storage_errors.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

constexpr uint16_t kRecordLength = 100;  // records cross block boundaries
constexpr uint16_t kOffset = 3;
constexpr uint16_t kBytes = 90;

// A data file of records of kRecordLength bytes behind a cache of 64
// buffers.
struct DataFile {
  DataFile() { EXPECT_TRUE(files.open(8)); }
  MemoryEnv env;
  RecordingNotices notices;
  BlockCache cache{notices, 64};
  FileTable files{env, cache};
  FileControlBlock& file = files.register_file(8, "/d.dat", kRecordLength);
};

// Memory for a batch, 4-byte aligned.
struct Memory {
  explicit Memory(size_t bytes) : words(bytes / sizeof(uint32_t) + 1), size(bytes) {}
  std::span<uint8_t> span() { return {reinterpret_cast<uint8_t*>(words.data()), size}; }
  std::vector<uint32_t> words;
  size_t size;
};

TEST(RecordBatchModel, GivesEachRecordsBytesAsTheCacheReadsThem) {
  DataFile d;
  BlockCache& cache = d.cache;
  FileTable& files = d.files;
  FileControlBlock& file = d.file;
  std::mt19937 rng(5);
  auto write_record = [&](uint32_t r) {
    std::vector<uint8_t> bytes(kRecordLength);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    cache.write_bytes(file, record_position(kRecordLength, r), bytes);
    file.count = std::max(file.count, r);
  };
  for (uint32_t r = 1; r <= 3000; ++r) write_record(r);
  files.flush_all();
  // Unflushed: some records changed, some appended past the disk's end.
  for (int i = 0; i < 40; ++i) write_record(1 + rng() % 3000);
  for (uint32_t r = 3001; r <= 3050; ++r) write_record(r);

  // The least: one block of scratch (stretches of one block) and one
  // entry of 8 bytes and its copy.
  const size_t smallest = kBlockBytes + 8 + kBytes;
  ASSERT_EQ(RecordBatch::capacity_for(smallest - 1, kBytes), 0u);
  for (const size_t memory_bytes :
       {smallest, size_t{4096}, size_t{60000}, RecordBatch::memory_for(3050, kBytes)}) {
    Memory memory(memory_bytes);
    RecordBatch batch(cache, file, kOffset, kBytes, memory.span());
    ASSERT_GE(batch.capacity(), 1u);
    for (int round = 0; round < 12; ++round) {
      // Dense batches, sparse ones, and runs of neighbours.
      const size_t n = 1 + rng() % batch.capacity();
      const uint32_t spread =
          round % 3 == 0 ? 3050 : 1 + static_cast<uint32_t>(rng() % 200);
      const uint32_t from = 1 + static_cast<uint32_t>(rng() % (3051 - spread));
      for (size_t i = 0; i < n; ++i) {
        batch.records()[i] = from + static_cast<uint32_t>(rng() % spread);
      }
      batch.read(n);
      ASSERT_EQ(batch.size(), n);
      ASSERT_TRUE(batch.current());
      for (size_t i = 0; i < n; ++i) {
        std::vector<uint8_t> want(kBytes);
        cache.read_bytes(
            file, record_position(kRecordLength, batch.record(i)) + kOffset, want);
        const std::span<const uint8_t> got = batch.bytes(i);
        ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want)
            << "memory " << memory_bytes << ", entry " << i << ", record "
            << batch.record(i);
      }
    }
  }
}

TEST(RecordBatch, RecordsTheFileDoesNotHoldAreTheCachesError) {
  DataFile d;
  BlockCache& cache = d.cache;
  FileControlBlock& file = d.file;
  for (uint32_t r = 1; r <= 100; ++r) {
    cache.write_bytes(file, record_position(kRecordLength, r),
                      std::vector<uint8_t>(kRecordLength, 1));
  }
  file.count = 100;
  d.files.flush_all();
  Memory memory(16384);
  RecordBatch batch(cache, file, 0, kRecordLength, memory.span());
  auto read = [&](std::vector<uint32_t> records) {
    std::copy(records.begin(), records.end(), batch.records().begin());
    batch.read(records.size());
  };
  // A control record that counts more records than the file holds.
  file.count = 200;
  std::vector<uint32_t> tens;
  for (uint32_t r = 1; r <= 20; ++r) tens.push_back(r * 10);
  EXPECT_EQ(abort_of([&] { read(tens); }).number(), kErrorUnexpectedEnd);
  // Numbers no count holds: record 0, one far past the end.
  file.count = 100;
  EXPECT_EQ(abort_of([&] { read({5, 0, 7}); }).number(), kErrorUnexpectedEnd);
  EXPECT_EQ(abort_of([&] { read({5, 0xFFFFFF}); }).number(), kErrorUnexpectedEnd);
  // A stale record that the file still holds is read as it is.
  file.count = 50;
  read({10, 60, 20});
  EXPECT_EQ(batch.bytes(1)[0], 1);
  EXPECT_EQ(batch.record(1), 60u);
}

}  // namespace
}  // namespace zq
