// The index engine against SQLite on the same data in the same run:
// 1,000,000 random 16-character text keys with record numbers inserted
// into an empty index, then 1,000,000 random exact look-ups, then two full
// scans in key order: one of the record numbers, one of the keys. Both
// sides keep their files in the same temporary directory and get the same
// cache memory. SQLite: one table with an index on the key, one
// transaction, synchronous=OFF, journal_mode=OFF; look-ups (in one read
// transaction) and the scans read the index only. ZQ: the records go into
// a panel data file through the block cache (the tie rule reads them),
// the keys into the index file. A look-up is the exact find the program
// makes (index_find: the entry whose full key equals the key, which reads
// the record, since leaves keep only the key bytes that tell neighbours
// apart); the scan of keys reads each record's key field, as the index
// holds no full keys, through IndexRecordScan: batches of entries whose
// records are read in data-file order. ZQ's memory is SQLite's cache
// size in all: the block cache has all of it, and the scan's batch
// borrows its memory from the block cache while it runs (as much as the
// cache lends: three quarters). Beside the scan, its floor: the same key
// fields read in key order from a copy of the data file in memory, the
// least any reader of this format pays, whatever its cache.
//
//   bench_index [keys] [cache_megabytes] [zq|sqlite|both] [rounds]
//
// (zq or sqlite runs one side only, for profiling; rounds default to 3.)
// Prints the configuration, each side's best time, and the ratio of
// times ZQ / SQLite (at or below 1.0 meets the target), and the files'
// sizes.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "storage/collation.h"
#include "storage/index_engine.h"
#include "storage/index_record_scan.h"
#include "storage/key_encoding.h"
#include "storage/storage.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeyLength = 16;
constexpr int kDataFile = zq::data_file_number(1);

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> random_keys(size_t n, uint32_t seed) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937_64 rng(seed);
  std::vector<std::string> keys(n, std::string(kKeyLength, ' '));
  for (std::string& k : keys) {
    for (char& c : k) c = kChars[rng() % 36];
  }
  return keys;
}

void die(const char* what) {
  std::fprintf(stderr, "bench_index: %s\n", what);
  std::exit(1);
}

// One panel with one text field of 16 characters as its record.
class Panel : public zq::IndexHost {
 public:
  Panel(zq::Storage& storage, const zq::Collation& collation)
      : storage_(storage), collation_(collation) {}

  void append(const std::string& text) {
    zq::FileControlBlock& f = storage_.files().at(kDataFile);
    const uint32_t record = f.count + 1;
    storage_.cache().write_bytes(
        f, zq::record_position(kKeyLength, record),
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size()));
    f.count = record;
  }
  void key_of(std::span<const uint8_t> text, zq::KeyBuffer& key) {
    zq::FieldValue v;
    v.bytes = text;
    v.entry[3] = kKeyLength;
    key.clear();
    zq::key_part(v, fields_, collation_, key);
  }
  bool rebuild_key(uint32_t record, zq::KeyBuffer& key) override {
    ++rebuilds;
    uint8_t text[kKeyLength];
    storage_.cache().read_bytes(storage_.files().at(kDataFile),
                                zq::record_position(kKeyLength, record), text);
    key_of(text, key);
    return true;
  }
  void root_changed(uint32_t root) override { root_ = root; }
  uint32_t root() const { return root_; }
  uint64_t rebuilds = 0;

 private:
  struct NoLongTexts : zq::KeyFields {
    std::optional<zq::FieldValue> field_value(int) override { return std::nullopt; }
    std::span<const uint8_t> long_text(uint32_t) override { return {}; }
  };
  zq::Storage& storage_;
  const zq::Collation& collation_;
  NoLongTexts fields_;
  uint32_t root_ = 0;
};

struct Times {
  double insert = 0, lookup = 0, scan = 0, key_scan = 0;
  // The least a scan of keys costs in this format: the records' key
  // fields read in key order straight from a copy of the data file in
  // memory, with no cache, no index and no file in between.
  double key_scan_floor = 0;
  uintmax_t file_bytes = 0, data_bytes = 0;
};

// ZQ's cache memory: the block cache's buffers, of which the scan of keys
// borrows its batch.
struct ZqMemory {
  int buffers = 0;
  size_t batch_entries = 0;  // what the scan's batch held
  size_t borrowed_bytes = 0;
};

ZqMemory zq_memory(int cache_mb) {
  const size_t total = size_t{static_cast<unsigned>(cache_mb)} << 20;
  ZqMemory m;
  m.buffers = static_cast<int>(
      std::min<size_t>(total / zq::kBlockBytes, zq::BlockCache::kMaxBufferCount));
  return m;
}

Times run_zq(const std::string& dir, const std::vector<std::string>& keys,
             const std::vector<uint32_t>& probes, ZqMemory& config) {
  zq::PosixEnv env;
  zq::QuietNotices notices(env);
  zq::StorageOptions options;
  options.cache_buffers = config.buffers;
  options.network_mode = false;
  zq::Storage storage(env, notices, options);
  storage.files().register_file(zq::kIndexFileNumber, dir + "/BENCH.IND", 0);
  storage.files().register_file(kDataFile, dir + "/BENCH.DAT", kKeyLength);
  if (!storage.files().open(zq::kIndexFileNumber) || !storage.files().open(kDataFile)) {
    die("cannot open the index and data files");
  }
  const zq::CharacterTable identity = zq::identity_table();
  const zq::Collation collation(identity, identity);
  Panel panel(storage, collation);
  zq::IndexEngine engine(storage.cache(), storage.files());
  engine.select(0, &panel, kDataFile);

  Times t;
  zq::KeyBuffer key;
  auto start = Clock::now();
  for (const std::string& k : keys) {
    panel.append(k);
    panel.key_of(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(k.data()), k.size()),
        key);
    if (engine.index_insert(key, storage.files().at(kDataFile).count) !=
        zq::InsertOutcome::kInserted) {
      die("an insertion was refused");
    }
  }
  storage.files().flush_all();
  t.insert = seconds_since(start);
  std::printf("ZQ: %llu records read to settle ties, %u index blocks\n",
              static_cast<unsigned long long>(panel.rebuilds),
              storage.files().at(zq::kIndexFileNumber).count);

  const uint64_t reads_before = storage.cache().reads();
  const uint64_t rebuilds_before = panel.rebuilds;
  start = Clock::now();
  for (uint32_t record : probes) {
    const std::string& k = keys[record - 1];
    panel.key_of(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(k.data()), k.size()),
        key);
    const zq::IndexResult r = engine.index_find(key);
    if (!r.found || r.record != record) die("a lookup found the wrong record");
  }
  t.lookup = seconds_since(start);
  std::printf(
      "ZQ: %llu blocks read from the files and %llu records read during the look-ups\n",
      static_cast<unsigned long long>(storage.cache().reads() - reads_before),
      static_cast<unsigned long long>(panel.rebuilds - rebuilds_before));

  std::vector<uint32_t> in_key_order;
  in_key_order.reserve(keys.size());
  start = Clock::now();
  uint64_t seen = 0;
  for (zq::IndexResult r = engine.index_first(); r.found; r = engine.index_next()) {
    in_key_order.push_back(r.record);
    ++seen;
  }
  t.scan = seconds_since(start);
  if (seen != keys.size()) die("the scan missed entries");

  start = Clock::now();
  seen = 0;
  uint64_t sum = 0;
  uint8_t text[kKeyLength];
  {
    zq::IndexRecordScan keys_in_order(engine, storage.cache(),
                                      storage.files().at(kDataFile), 0, kKeyLength,
                                      keys.size());
    config.batch_entries = keys_in_order.batch_capacity();
    config.borrowed_bytes = keys_in_order.borrowed_bytes();
    for (bool more = keys_in_order.first(); more; more = keys_in_order.next()) {
      sum += keys_in_order.bytes()[0];
      ++seen;
    }
  }
  t.key_scan = seconds_since(start);
  if (seen != keys.size() || sum == 0) die("the scan of keys missed entries");

  storage.files().flush_all();
  {
    std::vector<uint8_t> data(std::filesystem::file_size(dir + "/BENCH.DAT"));
    std::FILE* f = std::fopen((dir + "/BENCH.DAT").c_str(), "rb");
    if (f == nullptr || std::fread(data.data(), 1, data.size(), f) != data.size()) {
      die("cannot read the data file back");
    }
    std::fclose(f);
    start = Clock::now();
    uint64_t floor_sum = 0;
    for (uint32_t record : in_key_order) {
      std::memcpy(text, data.data() + zq::record_position(kKeyLength, record),
                  kKeyLength);
      floor_sum += text[0];
    }
    t.key_scan_floor = seconds_since(start);
    if (floor_sum != sum) die("the floor read other keys");
  }
  t.file_bytes = std::filesystem::file_size(dir + "/BENCH.IND");
  t.data_bytes = std::filesystem::file_size(dir + "/BENCH.DAT");
  return t;
}

void check(int rc, sqlite3* db, int want = SQLITE_OK) {
  if (rc != want) die(sqlite3_errmsg(db));
}

Times run_sqlite(const std::string& dir, const std::vector<std::string>& keys,
                 const std::vector<uint32_t>& probes, int cache_mb) {
  const std::string path = dir + "/bench.sqlite";
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  const std::string pragmas =
      "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; PRAGMA cache_size=-" +
      std::to_string(cache_mb * 1024) + ";";
  check(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), db);
  check(sqlite3_exec(db, "CREATE TABLE t(k TEXT); CREATE INDEX tk ON t(k);", nullptr,
                     nullptr, nullptr),
        db);

  Times t;
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO t(rowid, k) VALUES(?, ?)", -1, &insert,
                           nullptr),
        db);
  auto start = Clock::now();
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  for (size_t i = 0; i < keys.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert, 2, keys[i].data(), kKeyLength, SQLITE_STATIC);
    check(sqlite3_step(insert), db, SQLITE_DONE);
    sqlite3_reset(insert);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  t.insert = seconds_since(start);
  sqlite3_finalize(insert);

  sqlite3_stmt* lookup = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE k = ?", -1, &lookup, nullptr),
        db);
  // One read transaction around all lookups, so that SQLite does not
  // take and release its file lock for every statement.
  start = Clock::now();
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  for (uint32_t record : probes) {
    sqlite3_bind_text(lookup, 1, keys[record - 1].data(), kKeyLength, SQLITE_STATIC);
    check(sqlite3_step(lookup), db, SQLITE_ROW);
    if (sqlite3_column_int64(lookup, 0) != record) die("SQLite found the wrong row");
    sqlite3_reset(lookup);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  t.lookup = seconds_since(start);
  sqlite3_finalize(lookup);

  sqlite3_stmt* scan = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT rowid FROM t ORDER BY k", -1, &scan, nullptr),
        db);
  start = Clock::now();
  uint64_t seen = 0;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    seen += sqlite3_column_int64(scan, 0) != 0;
  }
  t.scan = seconds_since(start);
  sqlite3_finalize(scan);
  if (seen != keys.size()) die("the SQLite scan missed rows");

  check(sqlite3_prepare_v2(db, "SELECT k FROM t ORDER BY k", -1, &scan, nullptr), db);
  start = Clock::now();
  seen = 0;
  uint64_t sum = 0;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    sum += sqlite3_column_text(scan, 0)[0];
    ++seen;
  }
  t.key_scan = seconds_since(start);
  sqlite3_finalize(scan);
  if (seen != keys.size() || sum == 0) die("the SQLite scan of keys missed rows");
  sqlite3_close(db);
  t.file_bytes = std::filesystem::file_size(path);
  return t;
}

void keep_best(Times& best, const Times& t, bool first) {
  if (first) {
    best = t;
    return;
  }
  best.insert = std::min(best.insert, t.insert);
  best.lookup = std::min(best.lookup, t.lookup);
  best.scan = std::min(best.scan, t.scan);
  best.key_scan = std::min(best.key_scan, t.key_scan);
  best.key_scan_floor = std::min(best.key_scan_floor, t.key_scan_floor);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int cache_mb = argc > 2 ? std::atoi(argv[2]) : 8;
  const std::string sides = argc > 3 ? argv[3] : "both";
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  if (n == 0 || cache_mb < 1 ||
      (sides != "both" && sides != "zq" && sides != "sqlite")) {
    die("usage: bench_index [keys] [cache_megabytes] [zq|sqlite|both] [rounds]");
  }
  const bool run_ours = sides != "sqlite", run_peer = sides != "zq";
  ZqMemory memory = zq_memory(cache_mb);
  const std::vector<std::string> keys = random_keys(n, 42);
  std::vector<uint32_t> probes(n);
  std::mt19937 rng(7);
  for (uint32_t& p : probes) p = 1 + rng() % static_cast<uint32_t>(n);

  Times s;
  Times z;
  for (int round = 0; round < rounds; ++round) {
    char templ[] = "/tmp/bench_index.XXXXXX";
    if (mkdtemp(templ) == nullptr) die("no temporary directory");
    const std::string dir = templ;
    if (run_peer) keep_best(s, run_sqlite(dir, keys, probes, cache_mb), round == 0);
    if (run_ours) keep_best(z, run_zq(dir, keys, probes, memory), round == 0);
    std::filesystem::remove_all(dir);
  }

  std::printf(
      "%zu random %d-character keys, %d MB of cache on each side, best of %d rounds\n"
      "ZQ: %d buffers of block cache; the scan of keys borrows %.1f MB of them for "
      "batches of %zu records\n",
      n, kKeyLength, cache_mb, rounds, memory.buffers,
      static_cast<double>(memory.borrowed_bytes) / (1 << 20), memory.batch_entries);
  std::printf("SQLite: synchronous=OFF, journal_mode=OFF, one transaction per phase\n");
  std::printf("ratio = time ZQ / SQLite; target at or below 1.0\n");
  std::printf("%-24s %10s %10s %8s  %s\n", "", "ZQ s", "SQLite s", "ratio",
              "target met");
  auto line = [&](const char* what, double zq, double sq) {
    if (run_ours && run_peer) {
      std::printf("%-24s %10.3f %10.3f %8.2f  %s\n", what, zq, sq, zq / sq,
                  zq <= sq ? "yes" : "no");
    } else {
      std::printf("%-24s %10.3f %10.3f\n", what, run_ours ? zq : 0.0,
                  run_peer ? sq : 0.0);
    }
  };
  line("insert (one batch)", z.insert, s.insert);
  line("exact look-ups", z.lookup, s.lookup);
  line("scan of record numbers", z.scan, s.scan);
  line("scan of keys", z.key_scan, s.key_scan);
  if (run_ours) {
    // Records lie in the order they were stored, keys in random order: a
    // scan in key order reads the data file at random, one record each.
    line("  its floor (format)", z.key_scan_floor, s.key_scan);
  }
  if (run_ours) {
    std::printf("index file %.1f MB, data file %.1f MB\n", z.file_bytes / 1e6,
                z.data_bytes / 1e6);
  }
  if (run_peer) std::printf("SQLite file %.1f MB\n", s.file_bytes / 1e6);
  if (run_ours && run_peer) {
    std::printf(
        "index file / SQLite file %.2f; index and data files / SQLite file %.2f\n",
        static_cast<double>(z.file_bytes) / static_cast<double>(s.file_bytes),
        static_cast<double>(z.file_bytes + z.data_bytes) /
            static_cast<double>(s.file_bytes));
  }
  return 0;
}
