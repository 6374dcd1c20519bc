// Random 512-byte block reads and writes over a 64 MB file: through the
// block cache with several pool sizes, and with plain positioned reads and
// writes of the same blocks (File::read_at / write_at are pread / pwrite).
//
// Two access patterns: uniform over the whole file, and "hot": 90% of the
// accesses within the first 1 MB (as index nodes near the root are), the
// rest uniform.
//
// Commits: one 100-byte record appended to a data file of 200,000 records
// and the file flushed (its record, its control record), with the pool
// full of the file's blocks; the cost per commit should not grow with the
// pool (BM_Commit, pools of 128 to 16,384 buffers).
//
//   bench_block_cache [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/coding.h"
#include "platform/posix_env.h"
#include "storage/block_cache.h"
#include "storage/file_table.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

constexpr uint32_t kFileBlocks = (64u << 20) / kBlockBytes;
constexpr uint32_t kHotBlocks = (1u << 20) / kBlockBytes;

// The 64 MB file, written once for all benchmarks.
struct BigFile {
  BigFile() {
    path = dir.file("big.ind");
    auto f = env.open_file(path, {Access::kReadWrite, Sharing::kDenyNone,
                                  Disposition::kCreateAlways, false});
    std::vector<uint8_t> chunk(1 << 20, 0x5A);
    for (int i = 0; i < 64; ++i) (void)(*f)->write(chunk);
  }
  testing::TempDir dir;
  PosixEnv env;
  std::string path;
};

BigFile& big_file() {
  static BigFile file;
  return file;
}

class BlockSource {
 public:
  BlockSource(bool hot, uint32_t seed) : hot_(hot), rng_(seed) {}
  uint32_t next() {
    if (hot_ && rng_() % 10 != 0) return rng_() % kHotBlocks;
    return rng_() % kFileBlocks;
  }

 private:
  bool hot_;
  std::mt19937 rng_;
};

class QuietNoticesForBench final : public StorageNotices {
 public:
  void show_message(int, std::string_view) override {}
  void pause(int) override {}
  void show_array_full() override {}
};

// Args: pool size, hot pattern, writes.
void BM_Cache(benchmark::State& state) {
  BigFile& big = big_file();
  QuietNoticesForBench notices;
  BlockCache cache(notices, static_cast<int>(state.range(0)));
  FileTable files(big.env, cache);
  files.set_network_mode(false);
  files.register_file(kBlockScratchFileNumber, big.path, 0);
  if (!files.open(kBlockScratchFileNumber)) {
    state.SkipWithError("cannot open the file");
    return;
  }
  FileControlBlock& f = files.at(kBlockScratchFileNumber);
  const bool writes = state.range(2) != 0;
  BlockSource source(state.range(1) != 0, 7);
  uint8_t sum = 0;
  for (auto _ : state) {
    const auto b = cache.get_block(f, source.next());
    if (writes) {
      cache.data(b)[17] ^= 1;
      cache.mark_dirty(b);
    } else {
      sum ^= cache.data(b)[17];
    }
  }
  benchmark::DoNotOptimize(sum);
  cache.flush_file(f);
  state.counters["disk_reads_per_op"] =
      static_cast<double>(cache.reads()) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

// Args: hot pattern, writes.
void BM_PlainPositioned(benchmark::State& state) {
  BigFile& big = big_file();
  auto f = big.env.open_file(big.path, {Access::kReadWrite, Sharing::kDenyNone,
                                        Disposition::kOpenExisting, false});
  const bool writes = state.range(1) != 0;
  BlockSource source(state.range(0) != 0, 7);
  std::vector<uint8_t> block(kBlockBytes);
  for (auto _ : state) {
    const uint64_t at = uint64_t{source.next()} * kBlockBytes;
    (void)(*f)->read_at(at, block);
    if (writes) {
      block[17] ^= 1;
      (void)(*f)->write_at(at, block);
    }
  }
  benchmark::DoNotOptimize(block.data());
  state.SetItemsProcessed(state.iterations());
}

// A data file of 100-byte records with its control record, written once.
struct DataFile {
  static constexpr uint16_t kRecordBytes = 100;
  static constexpr uint32_t kRecords = 200000;
  DataFile() {
    path = dir.file("big.dat");
    auto f = env.open_file(path, {Access::kReadWrite, Sharing::kDenyNone,
                                  Disposition::kCreateAlways, false});
    std::vector<uint8_t> bytes(kFileHeaderBytes + size_t{kRecords} * kRecordBytes, 0x41);
    std::fill(bytes.begin(), bytes.begin() + kFileHeaderBytes, uint8_t{0});
    put_u16(bytes.data() + kRecordLengthAt, kRecordBytes);
    put_u24(bytes.data() + kCountAt, kRecords);
    (void)(*f)->write(bytes);
  }
  testing::TempDir dir;
  PosixEnv env;
  std::string path;
};

// Args: pool size.
void BM_Commit(benchmark::State& state) {
  DataFile data;
  QuietNoticesForBench notices;
  BlockCache cache(notices, static_cast<int>(state.range(0)));
  FileTable files(data.env, cache);
  files.set_network_mode(false);
  const int number = data_file_number(1);
  files.register_file(number, data.path, DataFile::kRecordBytes);
  if (!files.open(number)) {
    state.SkipWithError("cannot open the file");
    return;
  }
  FileControlBlock& f = files.at(number);
  // The pool full of the file's blocks, as after a while of reading it.
  const uint32_t blocks = f.count * DataFile::kRecordBytes / kBlockBytes;
  for (uint32_t b = 0; b < static_cast<uint32_t>(cache.buffer_count()) && b < blocks; ++b) {
    cache.get_block(f, blocks - 1 - b);
  }
  const std::vector<uint8_t> record(DataFile::kRecordBytes, 0x42);
  for (auto _ : state) {
    const uint32_t n = f.count + 1;
    cache.write_bytes(f, record_position(DataFile::kRecordBytes, n), record);
    f.count = n;
    f.flags |= FileControlBlock::kControlDirty;
    files.flush(number);
  }
  state.counters["pool_buffers"] = static_cast<double>(cache.buffer_count());
  state.SetItemsProcessed(state.iterations());
}

void cache_args(benchmark::internal::Benchmark* b) {
  for (int writes : {0, 1}) {
    for (int hot : {0, 1}) {
      for (int pool : {128, 512, 1024, 2048, 8192}) b->Args({pool, hot, writes});
    }
  }
  b->ArgNames({"pool", "hot", "writes"});
}

BENCHMARK(BM_Cache)->Apply(cache_args);
BENCHMARK(BM_Commit)
    ->ArgName("pool")
    ->Arg(128)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384);
BENCHMARK(BM_PlainPositioned)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"hot", "writes"});

}  // namespace
}  // namespace zq

BENCHMARK_MAIN();
