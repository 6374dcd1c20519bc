// Applying a transaction file of new records against SQLite importing the
// same rows: 100,000 record-created transactions (number, name, quantity,
// group) into a panel with two indexes (number; name and number), as one
// transaction for the whole run on both sides:
//
//   ZQ      the transaction file read and parsed, each record stored
//           through the record entry (its checks, the duplicate test in
//           both indexes, the record, its entries, the counters) inside
//           one record operation under one write lock, committed once
//           (apply with transactions_per_commit = 0)
//   SQLite  BEGIN, the rows inserted through one prepared statement into
//           a table with the same two unique indexes, COMMIT; the rows are
//           given ready, already parsed (its best mode; parsing the text is
//           work only the ZQ side does)
//   SQLite  the same, but from the transaction text ZQ reads: the four
//   (text)  quoted values of each transaction picked out and the numbers
//           converted inside the timed run, then bound as above (parsing
//           kept to the least the format asks, so the peer stays at its
//           fastest)
//
// Two durabilities, the same on both sides of each row
// (durability_pairs.h).
//
//   bench_apply [RECORDS]   (default 100000)

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "durability_pairs.h"
#include "exchange/transaction_apply.h"
#include "item_rows.h"
#include "platform/posix_env.h"
#include "temp_file_system.h"
#include "testing/temp_dir.h"
#include "tools/database_builder.h"
#include "tools/record_session.h"

namespace {

using Clock = std::chrono::steady_clock;

using Row = zq::bench::ItemRow;

std::string transactions(const std::vector<Row>& data) {
  std::string out;
  for (const Row& r : data) {
    out += "#C: \r\n=1=*1\"" + std::to_string(r.number) + "\"*2\"" + r.name + "\"*3\"" +
           std::to_string(r.quantity) + "\"*4\"" + std::to_string(r.group) + "\"**\r\n";
  }
  return out;
}

using Mode = zq::bench::DurabilityPair;
using zq::bench::kDurabilityPairs;

double apply_here(const std::string& file, int expected, const Mode& mode) {
  zq::testing::TempDir dir;
  setenv("ZQ_SYNC", mode.zq_sync ? "on" : "off", 1);
  zq::PosixEnv env;
  zq::create_database(env, zq::parse_schema(zq::bench::kItemSchema), dir.file("DB.STR"),
                      zq::database_defaults(env, ""));
  zq::RecordSession session(env, dir.file("DB.STR"));
  if (!session.opened()) std::abort();
  zq::ApplyTarget target = session.target();
  zq::ApplyOptions options;
  options.log_path = dir.file("ZQ{LOG}.PRB");
  options.transactions_per_commit = 0;
  const std::span<const uint8_t> input(reinterpret_cast<const uint8_t*>(file.data()),
                                       file.size());
  const auto start = Clock::now();
  const zq::ApplyResult result = zq::apply_transactions(target, input, options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!result.all_applied() || result.applied != expected) std::abort();
  return seconds;
}

// A database with the table and its two indexes, in the durability mode.
sqlite3* open_sqlite(const zq::testing::TempDir& dir, const Mode& mode) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dir.file("db.sqlite").c_str(), &db) != SQLITE_OK) std::abort();
  const std::string setup =
      std::string("PRAGMA journal_mode=") + mode.sqlite_journal_mode +
      "; PRAGMA synchronous=" + mode.sqlite_synchronous +
      "; CREATE TABLE items(number INTEGER, name TEXT, quantity INTEGER, grp INTEGER)"
      "; CREATE UNIQUE INDEX i1 ON items(number)"
      "; CREATE UNIQUE INDEX i2 ON items(name, number)";
  if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
  return db;
}

double import_sqlite(const std::vector<Row>& data, const Mode& mode) {
  zq::testing::TempDir dir;
  sqlite3* db = open_sqlite(dir, mode);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  const auto start = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const Row& r : data) {
    sqlite3_bind_int(insert, 1, r.number);
    sqlite3_bind_text(insert, 2, r.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, r.quantity);
    sqlite3_bind_int(insert, 4, r.group);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return seconds;
}

// The rows picked out of the transaction text while they are inserted.
double import_sqlite_from_text(const std::string& file, int expected,
                               const Mode& mode) {
  zq::testing::TempDir dir;
  sqlite3* db = open_sqlite(dir, mode);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  const std::string_view text(file);
  const auto start = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  int rows = 0;
  for (size_t at = text.find("=1="); at != std::string_view::npos;
       at = text.find("=1=", at)) {
    std::string_view values[4];
    for (std::string_view& v : values) {
      const size_t open = text.find('"', at);
      const size_t close = text.find('"', open + 1);
      if (close == std::string_view::npos) std::abort();
      v = text.substr(open + 1, close - open - 1);
      at = close + 1;
    }
    int numbers[3] = {};
    for (int i : {0, 2, 3}) {
      const std::string_view v = values[i];
      if (std::from_chars(v.data(), v.data() + v.size(), numbers[i == 0 ? 0 : i - 1])
              .ec != std::errc()) {
        std::abort();
      }
    }
    sqlite3_bind_int(insert, 1, numbers[0]);
    sqlite3_bind_text(insert, 2, values[1].data(), static_cast<int>(values[1].size()),
                      SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, numbers[1]);
    sqlite3_bind_int(insert, 4, numbers[2]);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
    ++rows;
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (rows != expected) std::abort();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::vector<Row> data = zq::bench::item_rows(n, 11, 10);
  const std::string file = transactions(data);
  std::printf(
      "%d record-created transactions (%zu bytes) into a panel with 2 indexes, one "
      "transaction for the whole run on both sides; temporary files on %s\n"
      "  ZQ parses the transaction text and stores each record through the record "
      "entry;\n"
      "  SQLite import: rows handed over parsed, bound to one prepared INSERT (its "
      "best "
      "mode);\n"
      "  SQLite text: the same, the rows picked out of the transaction text as it "
      "goes\n",
      n, file.size(), zq::bench::file_system_of_temp().c_str());
  for (const Mode& mode : kDurabilityPairs) {
    const double here = apply_here(file, n, mode);
    const double sqlite = import_sqlite(data, mode);
    const double sqlite_text = import_sqlite_from_text(file, n, mode);
    std::printf("%s: ZQ_SYNC=%s; SQLite journal_mode=%s synchronous=%s\n", mode.name,
                mode.zq_sync ? "on" : "off", mode.sqlite_journal_mode,
                mode.sqlite_synchronous);
    std::printf("  ZQ apply         %8.3f s  %9.0f records/s\n", here, n / here);
    std::printf("  SQLite import    %8.3f s  %9.0f records/s\n", sqlite, n / sqlite);
    std::printf(
        "  ratio ZQ/SQLite  %8.2f (time; at or below 1.0 is as fast or faster)\n",
        here / sqlite);
    std::printf("  SQLite text      %8.3f s  %9.0f records/s\n", sqlite_text,
                n / sqlite_text);
    std::printf("  ratio ZQ/text    %8.2f (against SQLite reading the same text)\n",
                here / sqlite_text);
  }
  return 0;
}
