// Storing new records one by one through the record entry, as the record
// screen stores them (the checks, the free space, the write lock, the
// duplicate check in two indexes, the journal entry, the record, its
// entries and its count, the quantity posted into the item's group
// total, everything flushed, the lock released), against SQLite inserting
// the same rows and adding the quantity to the group's total, one
// transaction each, in one run.
//
// Each of ZQ's sync levels is paired with the SQLite configurations that
// promise the same after a power cut or a crash of the system, each pair
// with its own ratio:
//   strict  (ZQ's default: the journal entries synced before the data,
//           the files before the commit marker, the marker before the
//           store returns; a stored record survives a power cut) against
//           the SQLite modes durable at commit: DELETE with
//           synchronous=EXTRA (FULL does not sync the directory after the
//           journal is deleted, so a power cut may bring the journal back
//           and roll the last transaction back), TRUNCATE with FULL (the
//           cut journal is synced) and WAL with FULL (the log is synced at
//           every commit);
//   normal  (ZQ_SYNC=normal: atomic, but a power cut may undo the last
//           committed store, whole) against DELETE with FULL and WAL with
//           NORMAL, which are atomic and may lose the last transaction the
//           same way;
//   off     (ZQ_SYNC=off: nothing synced, a killed program loses nothing
//           committed) against synchronous=OFF in each journal mode.
// The rounds are interleaved (ZQ, then each SQLite configuration, round
// after round) so that a slow spell of the disk falls on both sides; the
// summary gives the median of the rounds' ratios. The strict rounds also
// store at the normal level, and the ratio of the two is what the commit
// marker's own sync costs (no target: it buys the durability).
//
//   bench_record_store [RECORDS [SYNCED_RECORDS [ROUNDS]]]
//       (default 100000 records at the level off, 2000 at the synced
//       levels, 3 rounds)

#include <sqlite3.h>
#include <strings.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "counting_env.h"
#include "counting_sqlite_vfs.h"
#include "file_calls.h"
#include "item_rows.h"
#include "platform/posix_env.h"
#include "record_work.h"
#include "records/field_value.h"
#include "storage/sync_setting.h"
#include "testing/temp_dir.h"
#include "tools/database_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Items fall into this many groups, whose totals they post into.
constexpr int kGroups = 10;

using Row = zq::bench::ItemRow;

constexpr char kSchema[] = R"(panel 1 GROUPS.DAT
text
 {1} {2}
end
field 1 G999
field 2 G-ZZZZZZZZ9
index 1 keys 1

panel 2 ITEMS.DAT
text
 {1} {2} {3} {4}
end
field 1 G99999999
field 2 A16
field 3 G-ZZZ9 post add 4 2
field 4 G999
index 1 keys 1
index 2 keys 2 1
link 4 panel 1 index 1 keys 4
)";

// The schema with its groups, of total 0.
std::string schema_with_groups() {
  std::string schema = kSchema;
  std::string groups;
  for (int g = 1; g <= kGroups; ++g)
    groups += "record 1 \"" + std::to_string(g) + "\"\n";
  return schema.insert(schema.find("\npanel 2"),
                       "\n" + groups.substr(0, groups.size() - 1));
}

// A SQLite configuration.
struct Peer {
  const char* journal_mode;
  const char* synchronous;
};
// A sync level of ZQ and the SQLite configurations that promise the same
// (and a level of ZQ's own it is weighed against, if any).
struct Pairing {
  zq::SyncLevel level;
  std::vector<Peer> peers;
  std::optional<zq::SyncLevel> own = std::nullopt;
};
const Pairing kPairings[] = {
    {zq::SyncLevel::kOff, {{"DELETE", "OFF"}, {"TRUNCATE", "OFF"}, {"WAL", "OFF"}}},
    {zq::SyncLevel::kNormal, {{"DELETE", "FULL"}, {"WAL", "NORMAL"}}},
    {zq::SyncLevel::kStrict,
     {{"DELETE", "EXTRA"}, {"TRUNCATE", "FULL"}, {"WAL", "FULL"}},
     zq::SyncLevel::kNormal},
};
constexpr double kTarget = 1.0;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `env` is where the record layer's files are; the database is made
// through a PosixEnv of its own. With `counting` (which is `env`), its
// counts of the stores alone go to `counted`.
double store_here(const std::vector<Row>& data, zq::SyncLevel level, zq::Env& env,
                  zq::bench::CountingEnv* counting = nullptr,
                  zq::bench::FileCalls* counted = nullptr) {
  zq::testing::TempDir dir;
  zq::PosixEnv maker;
  zq::create_database(maker, zq::parse_schema(schema_with_groups()), dir.file("DB.STR"),
                      zq::database_defaults(maker, ""));
  zq::StorageOptions options;
  options.sync = level;
  zq::bench::RecordWork work(env, dir.path(), options);
  if (!work.opened()) std::abort();
  const bool read_only = false;
  zq::RecordEntry& entry = work.entry();
  zq::OpenPanel& p = work.open().push(*work.panels().definition(2));
  const zq::PanelDefinition& panel = p.definition;
  if (counting != nullptr) counting->clear();
  const auto start = Clock::now();
  for (const Row& r : data) {
    entry.start_new(p, read_only);
    zq::set_field_integer(*panel.field(1), p.state.working, r.number);
    zq::set_field_text(*panel.field(2), p.state.working, r.name);
    zq::set_field_integer(*panel.field(3), p.state.working, r.quantity);
    zq::set_field_integer(*panel.field(4), p.state.working, r.group);
    if (!entry.store(p).stored()) std::abort();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (counting != nullptr) *counted = counting->calls();
  return seconds;
}

double store_here(const std::vector<Row>& data, zq::SyncLevel level) {
  zq::PosixEnv env;
  return store_here(data, level, env);
}

// With `counted`, the setting up is done before the counts are cleared.
double store_sqlite(const std::vector<Row>& data, const Peer& peer,
                    zq::bench::FileCalls* counted = nullptr) {
  zq::testing::TempDir dir;
  sqlite3* db = nullptr;
  if (counted != nullptr) {
    zq::bench::counting_sqlite_vfs();  // registered
    sqlite3_open_v2(dir.file("db.sqlite").c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, zq::bench::kCountingVfs);
  } else {
    sqlite3_open(dir.file("db.sqlite").c_str(), &db);
  }
  const std::string pragmas = std::string("PRAGMA journal_mode=") + peer.journal_mode +
                              "; PRAGMA synchronous=" + peer.synchronous;
  if (sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
  // The mode SQLite took (WAL can be refused on some file systems).
  sqlite3_stmt* asked = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &asked, nullptr);
  if (sqlite3_step(asked) != SQLITE_ROW ||
      strcasecmp(reinterpret_cast<const char*>(sqlite3_column_text(asked, 0)),
                 peer.journal_mode) != 0)
    std::abort();
  sqlite3_finalize(asked);
  sqlite3_exec(
      db,
      "CREATE TABLE items(number INTEGER, name TEXT, quantity INTEGER, grp INTEGER)",
      nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE UNIQUE INDEX i1 ON items(number)", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "CREATE UNIQUE INDEX i2 ON items(name, number)", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "CREATE TABLE groups(id INTEGER PRIMARY KEY, total INTEGER)",
               nullptr, nullptr, nullptr);
  for (int g = 1; g <= kGroups; ++g) {
    const std::string row = "INSERT INTO groups VALUES (" + std::to_string(g) + ", 0)";
    sqlite3_exec(db, row.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  sqlite3_stmt* post = nullptr;
  sqlite3_prepare_v2(db, "UPDATE groups SET total = total + ? WHERE id = ?", -1, &post,
                     nullptr);
  if (counted != nullptr) zq::bench::counting_sqlite_vfs() = zq::bench::FileCalls{};
  const auto start = Clock::now();
  for (const Row& r : data) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_int(insert, 1, r.number);
    sqlite3_bind_text(insert, 2, r.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, r.quantity);
    sqlite3_bind_int(insert, 4, r.group);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
    sqlite3_bind_int(post, 1, r.quantity);
    sqlite3_bind_int(post, 2, r.group);
    if (sqlite3_step(post) != SQLITE_DONE || sqlite3_changes(db) != 1) std::abort();
    sqlite3_reset(post);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (counted != nullptr) *counted = zq::bench::counting_sqlite_vfs();
  sqlite3_finalize(insert);
  sqlite3_finalize(post);
  sqlite3_close(db);
  return seconds;
}

// The file system the temporary files live on: syncing costs what it
// costs there (next to nothing on tmpfs).
std::string file_system_of_temp() {
  zq::testing::TempDir dir;
  struct statfs info {};
  if (statfs(dir.path().c_str(), &info) != 0) return "unknown";
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994UL:
      return "tmpfs";
    case 0xEF53UL:
      return "ext2/3/4";
    case 0x58465342UL:
      return "xfs";
    case 0x9123683EUL:
      return "btrfs";
    default:
      return hex;
  }
}

// The calls each side makes to its file layer, from a pass of their own
// over the first `n` records (file_calls.h).
constexpr int kCountedRecords = 500;

void print_counts(const Pairing& pairing, int n) {
  const std::vector<Row> data = zq::bench::item_rows(n, 7, kGroups);
  std::printf("  calls to the file layer over %d records (not timed):\n", n);
  zq::PosixEnv posix;
  zq::bench::CountingEnv counting(posix);
  zq::bench::FileCalls calls;
  store_here(data, pairing.level, counting, &counting, &calls);
  char who[64];
  std::snprintf(who, sizeof who, "ZQ_SYNC=%s", zq::sync_level_name(pairing.level));
  zq::bench::print_per_commit(who, calls, static_cast<uint64_t>(n));
  for (const Peer& peer : pairing.peers) {
    store_sqlite(data, peer, &calls);
    std::snprintf(who, sizeof who, "SQLite %s synchronous=%s", peer.journal_mode,
                  peer.synchronous);
    zq::bench::print_per_commit(who, calls, static_cast<uint64_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int unsynced = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int synced = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::printf(
      "records stored one by one with a posting into one of %d group totals, one "
      "transaction each; temporary files on %s; %d rounds, interleaved\n",
      kGroups, file_system_of_temp().c_str(), rounds);
  for (const Pairing& pairing : kPairings) {
    const char* level = zq::sync_level_name(pairing.level);
    const int n = pairing.level == zq::SyncLevel::kOff ? unsynced : synced;
    const std::vector<Row> data = zq::bench::item_rows(n, 7, kGroups);
    std::printf("ZQ_SYNC=%s: %d records\n", level, n);
    std::vector<std::vector<double>> ratios(pairing.peers.size());
    std::vector<double> own_ratios;
    for (int round = 1; round <= rounds; ++round) {
      const double here = store_here(data, pairing.level);
      std::printf("  round %d  ZQ %-6s %-19s %8.3f s  %9.0f records/s\n", round, level,
                  "", here, n / here);
      if (pairing.own) {
        const double own = store_here(data, *pairing.own);
        own_ratios.push_back(here / own);
        std::printf("  round %d  ZQ %-6s %-19s %8.3f s  %9.0f records/s  ratio %5.2f\n",
                    round, zq::sync_level_name(*pairing.own), "", own, n / own,
                    here / own);
      }
      for (size_t m = 0; m < pairing.peers.size(); ++m) {
        const Peer& peer = pairing.peers[m];
        const double sqlite = store_sqlite(data, peer);
        ratios[m].push_back(here / sqlite);
        std::printf(
            "  round %d  SQLite %-8s synchronous=%-6s %8.3f s  %9.0f records/s  ratio "
            "%5.2f\n",
            round, peer.journal_mode, peer.synchronous, sqlite, n / sqlite,
            here / sqlite);
      }
    }
    for (size_t m = 0; m < pairing.peers.size(); ++m) {
      const Peer& peer = pairing.peers[m];
      const double r = median(ratios[m]);
      std::printf(
          "  ratio ZQ_SYNC=%-6s / SQLite %-8s synchronous=%-6s %5.2f (median of %d; "
          "time; target <= %.2f: %s)\n",
          level, peer.journal_mode, peer.synchronous, r, rounds, kTarget,
          r <= kTarget ? "met" : "not met");
    }
    if (pairing.own) {
      std::printf(
          "  ratio ZQ_SYNC=%-6s / ZQ_SYNC=%-6s %18s %5.2f (median of %d; time; the "
          "marker's own sync)\n",
          level, zq::sync_level_name(*pairing.own), "", median(own_ratios), rounds);
    }
    print_counts(pairing, std::min(n, kCountedRecords));
  }
  return 0;
}
