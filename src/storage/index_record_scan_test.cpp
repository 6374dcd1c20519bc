// The scan of records in key order against a model: random keys over an
// alphabet that makes shared prefixes, records with payloads of their
// own, some entries stale; the scan must give every live entry in key
// order with the bytes its record holds at that moment, whatever the
// batch size and however small the cache, while this station writes
// records and another station changes records that a resync brings in.

#include "storage/index_record_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "storage/index_test_util.h"

namespace zq {
namespace {

constexpr uint16_t kRecordBytes = 16;
constexpr uint16_t kPayloadAt = 4;
constexpr uint16_t kPayloadBytes = 9;

using Payload = std::vector<uint8_t>;

// A second station over the same disk, with the data file open.
struct OtherStation {
  explicit OtherStation(MemoryEnv& env) : storage(env, notices) {
    storage.files().register_file(IndexWorld::kDataFile, "/t.dat", kRecordBytes);
    EXPECT_TRUE(storage.files().open(IndexWorld::kDataFile));
  }
  RecordingNotices notices;
  Storage storage;
};

class ScanRun {
 public:
  ScanRun(uint32_t seed, int cache_buffers) : rng_(seed), world_(cache_buffers) {}

  void build(int records) {
    std::map<Key, uint32_t> by_key;
    for (int i = 0; i < records; ++i) {
      Key k;
      for (int n = 1 + pick(6); n > 0; --n)
        k.push_back(static_cast<uint8_t>('A' + pick(3)));
      if (by_key.contains(k)) continue;
      const uint32_t r = world_.add(k);
      by_key[k] = r;
      write(world_.storage->cache(), data_file(), r, random_payload());
    }
    // The last records are stale: an append that did not complete.
    const uint32_t count = world_.storage->files().at(IndexWorld::kDataFile).count;
    const uint32_t live = count - static_cast<uint32_t>(pick(4));
    world_.set_record_count(live);
    for (const auto& [key, record] : by_key) {
      if (record <= live) order_.push_back(record);
    }
    world_.storage->files().flush_all();
  }

  // Scans with batches of `batch` entries, changing records not yet
  // reached on the way.
  void scan(size_t batch, OtherStation& other) {
    FileControlBlock& other_file = other.storage.files().at(IndexWorld::kDataFile);
    IndexRecordScan s(*world_.engine, world_.storage->cache(), data_file(), kPayloadAt,
                      kPayloadBytes, batch);
    size_t i = 0;
    for (bool more = s.first(); more; more = s.next(), ++i) {
      ASSERT_LT(i, order_.size());
      ASSERT_EQ(s.record(), order_[i]) << "entry " << i;
      if (i + 1 < order_.size() && pick(8) == 0) {
        const uint32_t later =
            order_[i + 1 + pick(static_cast<int>(order_.size() - i - 1))];
        // Each change is committed as under the write lock: taken after
        // a resync, flushed before the lock goes.
        if (pick(2) == 0) {
          write(world_.storage->cache(), data_file(), later, random_payload());
          world_.storage->files().flush_all();
        } else {
          other.storage.files().resync(IndexWorld::kDataFile);
          write(other.storage.cache(), other_file, later, random_payload());
          other.storage.files().flush_all();
          ASSERT_TRUE(world_.storage->files().resync(IndexWorld::kDataFile));
        }
      }
      const std::span<const uint8_t> got = s.bytes();
      ASSERT_EQ(Payload(got.begin(), got.end()), payload_[s.record()])
          << "entry " << i << ", record " << s.record() << ", batch " << batch;
    }
    EXPECT_EQ(i, order_.size()) << "batch " << batch;
  }

  IndexWorld& world() { return world_; }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  Payload random_payload() {
    Payload p(kPayloadBytes);
    for (uint8_t& b : p) b = static_cast<uint8_t>(rng_());
    return p;
  }
  FileControlBlock& data_file() {
    return world_.storage->files().at(IndexWorld::kDataFile);
  }
  void write(BlockCache& cache, FileControlBlock& file, uint32_t record,
             const Payload& p) {
    cache.write_bytes(file, record_position(kRecordBytes, record) + kPayloadAt, p);
    payload_[record] = p;
  }

  std::mt19937 rng_;
  IndexWorld world_;
  std::map<uint32_t, Payload> payload_;
  std::vector<uint32_t> order_;  // live records in key order
};

TEST(IndexRecordScanModel, GivesEveryLiveEntryInKeyOrderWithCurrentBytes) {
  // A cache of 12 buffers holds neither the index nor the data file, so
  // batches evict the blocks they read; 400 holds both.
  for (const int buffers : {12, 400}) {
    for (const size_t batch : {size_t{1}, size_t{5}, size_t{84}, size_t{100000}}) {
      SCOPED_TRACE(testing::Message() << buffers << " buffers, batch " << batch);
      ScanRun run(static_cast<uint32_t>(buffers * 1000 + batch), buffers);
      run.build(1500);
      OtherStation other(run.world().env);
      for (int pass = 0; pass < 2; ++pass) run.scan(batch, other);
    }
  }
}

TEST(IndexRecordScan, AnEmptyIndexHasNoEntries) {
  IndexWorld world;
  world.host.root = world.engine->create_tree();
  world.engine->select(world.host.root, &world.host, IndexWorld::kDataFile);
  IndexRecordScan s(*world.engine, world.storage->cache(),
                    world.storage->files().at(IndexWorld::kDataFile), 0, kRecordBytes,
                    8);
  EXPECT_FALSE(s.first());
  EXPECT_FALSE(s.next());
}

}  // namespace
}  // namespace zq
