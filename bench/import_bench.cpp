// Importing a CSV file of new records against the sqlite3 shell's .import
// of the same file: 100,000 rows (number, name, quantity, group) into a
// panel with two indexes (number; name and number), as one transaction
// for the whole run on both sides:
//
//   ZQ      the database opened, the file read, every row parsed through
//           the field pictures and stored through the record entry (its
//           checks, the duplicate test in both indexes, the record, its
//           entries, the counters) inside one record operation under one
//           write lock, committed once (records_per_commit = 0)
//   SQLite  the sqlite3 shell started on the database, its .import --csv
//           of the file into a table with the same two unique indexes
//           (the shell wraps the import in one transaction); the time
//           includes starting the shell, a few milliseconds
//
// Two durabilities, the same on both sides of each row
// (durability_pairs.h).
//
//   bench_import [RECORDS]   (default 100000)

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "durability_pairs.h"
#include "exchange/record_import.h"
#include "item_rows.h"
#include "platform/posix_env.h"
#include "temp_file_system.h"
#include "testing/temp_dir.h"
#include "tools/database_builder.h"
#include "tools/record_session.h"
#include "tools/tool_commands.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The rows the transaction benchmark applies, as lines of a CSV file.
std::string csv_rows(int n) {
  std::string out;
  for (const zq::bench::ItemRow& r : zq::bench::item_rows(n, 11, 10)) {
    out += std::to_string(r.number) + "," + r.name + "," + std::to_string(r.quantity) +
           "," + std::to_string(r.group) + "\r\n";
  }
  return out;
}

using Mode = zq::bench::DurabilityPair;
using zq::bench::kDurabilityPairs;

double import_here(const std::string& csv_path, int expected, const Mode& mode) {
  zq::testing::TempDir dir;
  setenv("ZQ_SYNC", mode.zq_sync ? "on" : "off", 1);
  zq::PosixEnv env;
  zq::create_database(env, zq::parse_schema(zq::bench::kItemSchema), dir.file("DB.STR"),
                      zq::database_defaults(env, ""));
  const auto start = Clock::now();
  zq::RecordSession session(env, dir.file("DB.STR"));
  if (!session.opened()) std::abort();
  std::vector<uint8_t> input;
  if (!zq::read_whole_file(env, csv_path, input)) std::abort();
  zq::ApplyTarget target = session.target();
  zq::ImportOptions options;
  options.records_per_commit = 0;
  const zq::ImportResult result = zq::import_records(target, 1, input, options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (result.counts.added != expected || result.counts.rejected != 0) std::abort();
  return seconds;
}

// Runs the sqlite3 shell with these arguments; false when it failed.
bool sqlite_shell(std::vector<std::string> args) {
  args.insert(args.begin(), "sqlite3");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double import_sqlite(const std::string& csv_path, int expected, const Mode& mode) {
  zq::testing::TempDir dir;
  const std::string db = dir.file("db.sqlite");
  if (!sqlite_shell(
          {"-cmd", ".output /dev/null", db,
           std::string("PRAGMA journal_mode=") + mode.sqlite_journal_mode +
               "; CREATE TABLE items(number INTEGER, name TEXT, quantity "
               "INTEGER, grp INTEGER); CREATE UNIQUE INDEX i1 ON "
               "items(number); CREATE UNIQUE INDEX i2 ON items(name, number);"})) {
    std::fprintf(stderr, "the sqlite3 shell did not run\n");
    std::exit(1);
  }
  const auto start = Clock::now();
  if (!sqlite_shell({"-bail", "-cmd",
                     std::string("PRAGMA synchronous=") + mode.sqlite_synchronous, db,
                     ".import --csv " + csv_path + " items"})) {
    std::abort();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string count_file = dir.file("count.txt");
  if (!sqlite_shell(
          {"-cmd", ".output " + count_file, db, "SELECT count(*) FROM items"}))
    std::abort();
  std::ifstream in(count_file);
  int rows = 0;
  if (!(in >> rows) || rows != expected) std::abort();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  zq::testing::TempDir files;
  const std::string csv_path = files.file("items.csv");
  {
    const std::string csv = csv_rows(n);
    std::ofstream out(csv_path, std::ios::binary);
    out << csv;
    std::printf(
        "%d CSV rows (%zu bytes) into a panel with 2 indexes, one transaction for the "
        "whole run on both sides; temporary files on %s\n"
        "  ZQ opens the database, reads the file, converts each row through the field "
        "pictures and stores it through the record entry;\n"
        "  sqlite3: the shell's .import --csv of the same file into a table with the "
        "same "
        "two unique indexes (its time includes starting the shell)\n",
        n, csv.size(), zq::bench::file_system_of_temp().c_str());
  }
  for (const Mode& mode : kDurabilityPairs) {
    const double here = import_here(csv_path, n, mode);
    const double sqlite = import_sqlite(csv_path, n, mode);
    std::printf("%s: ZQ_SYNC=%s; SQLite shell journal_mode=%s synchronous=%s\n",
                mode.name, mode.zq_sync ? "on" : "off", mode.sqlite_journal_mode,
                mode.sqlite_synchronous);
    std::printf("  ZQ import            %8.3f s  %9.0f records/s\n", here, n / here);
    std::printf("  sqlite3 .import      %8.3f s  %9.0f records/s\n", sqlite,
                n / sqlite);
    std::printf(
        "  ratio ZQ/SQLite      %8.2f (time; at or below 1.0 is as fast or faster)\n",
        here / sqlite);
  }
  return 0;
}
