// A grouped report with totals over 100,000 records written to a file:
// ZQ's report run (the records in the order index through the index
// record scan, a group header and footer per region with the group's
// count and sum, the report's count and sum at the end) against SQLite
// running the same selection (the rows in region and number order, the
// GROUP BY of the counts and sums) and writing the same text through its
// C API, in one run. Both sides write through a buffered C++ or C stream
// to a file in the same directory; the two files are compared byte for
// byte, so the work is the same. SQLite reads its rows through an index
// of the same key as ZQ's order index (then the table, as ZQ reads the
// record after its key); a second row shows it with an index that covers
// every column read.
//
// Not timed on either side: filling the database (ZQ through the record
// entry with ZQ_SYNC=off) and opening it. Each side opens its database
// once and runs every round on it, with the same memory for its cache:
// the block cache the program would run with here (ZQ_CACHE, else what
// the machine's memory gives) and SQLite's page cache set to as many
// bytes. The first round warms both caches.
//
//   bench_report_run [RECORDS [ROUNDS [zq]]]   (default 100000 and 3; the
//                      best round of each is shown; `zq` runs ZQ alone,
//                      for a profile)

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "record_work.h"
#include "records/field_value.h"
#include "reports/stream_report_sink.h"
#include "testing/temp_dir.h"
#include "tools/database_builder.h"
#include "tools/report_database.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRegions = 20;

struct Row {
  std::string region;
  std::string name;
  int number;
  int cents;
};

std::vector<Row> rows(int n) {
  std::mt19937 rng(11);
  std::vector<Row> out;
  for (int i = 0; i < n; ++i) {
    std::string name;
    for (int k = 0; k < 10; ++k) name += static_cast<char>('A' + rng() % 26);
    out.push_back({"R" + std::to_string(10 + rng() % kRegions), name, i + 1,
                   static_cast<int>(rng() % 100000)});
  }
  return out;
}

constexpr char kSchema[] = R"(panel 1 SALES.DAT
text
 {1} {2} {3} {4}
end
field 1 A8
field 2 A12
field 3 G999999
field 4 G-ZZZZ9.99
index 1 keys 1 3

report 1 "By region" file "OUT.TXT" overwrite
body
{code 15 1}{group-header}Region {1 A8}
{record}{3 G999999} {2 A12} {4 G-ZZZZ9.99}
{group-footer}  count {count group G-ZZZZZ9} sum {4 G-ZZZZZZZZ9.99 sum}
{report-footer}Total count {count report G-ZZZZZ9} sum {4 G-ZZZZZZZZ9.99 sum}

end
)";

void fill(zq::Env& env, const std::string& dir, const std::vector<Row>& data) {
  zq::create_database(env, zq::parse_schema(kSchema), dir + "/DB.STR",
                      zq::database_defaults(env, ""));
  zq::StorageOptions options;
  options.sync = zq::SyncLevel::kOff;
  zq::bench::RecordWork work(env, dir, options);
  if (!work.opened()) std::abort();
  zq::OpenPanel& p = work.open().push(*work.panels().definition(1));
  const zq::PanelDefinition& panel = p.definition;
  for (const Row& r : data) {
    work.entry().start_new(p, false);
    zq::set_field_text(*panel.field(1), p.state.working, r.region);
    zq::set_field_text(*panel.field(2), p.state.working, r.name);
    zq::set_field_integer(*panel.field(3), p.state.working, r.number);
    zq::set_field_decimal(*panel.field(4), p.state.working,
                          zq::decimal_from_int32(r.cents, 2));
    if (!work.entry().store(p).stored()) std::abort();
  }
}

double run_here(zq::ReportDatabase& db, const std::string& out_path) {
  std::ofstream out(out_path, std::ios::binary);
  zq::StreamReportSink sink(out, true);
  const auto start = Clock::now();
  const zq::ReportRunResult r = db.run(1, sink);
  out.flush();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (r.end != zq::ReportRunResult::End::kCompleted) {
    std::fprintf(stderr, "report failed: %s\n", r.message.c_str());
    std::abort();
  }
  return seconds;
}

// `index_columns`: the index the rows are read in, as ZQ's order index
// (region, number), or covering every column the report reads.
void load_sqlite(sqlite3* db, const std::vector<Row>& data,
                 const std::string& index_columns, long long cache_bytes) {
  const std::string pragmas =
      "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; PRAGMA cache_size=-" +
      std::to_string(cache_bytes / 1024);
  sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(
      db, "CREATE TABLE sales(region TEXT, name TEXT, number INTEGER, cents INTEGER)",
      nullptr, nullptr, nullptr);
  const std::string index =
      "CREATE UNIQUE INDEX by_region ON sales(" + index_columns + ")";
  sqlite3_exec(db, index.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO sales VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  for (const Row& r : data) {
    sqlite3_bind_text(insert, 1, r.region.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, r.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, r.number);
    sqlite3_bind_int(insert, 4, r.cents);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// "%N.2f" of cents without floating point, as the pictures show them.
void money(std::FILE* f, long long cents, int integer_width) {
  std::fprintf(f, "%*lld.%02lld", integer_width, cents / 100, cents % 100);
}

double run_sqlite(sqlite3* db, const std::string& out_path) {
  std::FILE* f = std::fopen(out_path.c_str(), "wb");
  const auto start = Clock::now();
  sqlite3_stmt* detail = nullptr;
  sqlite3_prepare_v2(
      db, "SELECT region, name, number, cents FROM sales ORDER BY region, number", -1,
      &detail, nullptr);
  sqlite3_stmt* groups = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT region, count(*), sum(cents) FROM sales GROUP BY region "
                     "ORDER BY region",
                     -1, &groups, nullptr);
  long long all_count = 0;
  long long all_cents = 0;
  std::string region;
  auto footer = [&] {
    if (sqlite3_step(groups) != SQLITE_ROW) std::abort();
    const long long count = sqlite3_column_int64(groups, 1);
    const long long cents = sqlite3_column_int64(groups, 2);
    all_count += count;
    all_cents += cents;
    std::fprintf(f, "  count %7lld sum ", count);
    money(f, cents, 10);
    std::fputs("\r\n", f);
  };
  while (sqlite3_step(detail) == SQLITE_ROW) {
    const char* r = reinterpret_cast<const char*>(sqlite3_column_text(detail, 0));
    if (region != r) {
      if (!region.empty()) footer();
      region = r;
      std::fprintf(f, "Region %-8s\r\n", r);
    }
    std::fprintf(f, "%06d %-12s ", sqlite3_column_int(detail, 2),
                 reinterpret_cast<const char*>(sqlite3_column_text(detail, 1)));
    money(f, sqlite3_column_int64(detail, 3), 6);
    std::fputs("\r\n", f);
  }
  if (!region.empty()) footer();
  std::fprintf(f, "Total count %7lld sum ", all_count);
  money(f, all_cents, 10);
  std::fputs("\r\n", f);
  sqlite3_finalize(detail);
  sqlite3_finalize(groups);
  std::fclose(f);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::vector<Row> data = rows(n);
  zq::testing::TempDir dir;
  zq::PosixEnv env;
  fill(env, dir.path(), data);
  zq::StorageOptions options = zq::storage_options_from(env);
  options.sync = zq::SyncLevel::kOff;
  const long long cache_bytes =
      static_cast<long long>(options.cache_buffers) * zq::kBlockBytes;
  zq::ReportDatabase here_db(env, dir.file("DB.STR"), {}, options);
  if (!here_db.error().empty()) std::abort();
  if (argc > 3 && std::string(argv[3]) == "zq") {
    for (int i = 0; i < rounds; ++i) run_here(here_db, dir.file("zq.txt"));
    return 0;
  }
  sqlite3* db = nullptr;
  sqlite3_open(dir.file("db.sqlite").c_str(), &db);
  load_sqlite(db, data, "region, number", cache_bytes);
  sqlite3* covered = nullptr;
  sqlite3_open(dir.file("covered.sqlite").c_str(), &covered);
  load_sqlite(covered, data, "region, number, name, cents", cache_bytes);

  double here = 1e9;
  double sqlite = 1e9;
  double sqlite_covered = 1e9;
  for (int i = 0; i < rounds; ++i) {
    here = std::min(here, run_here(here_db, dir.file("zq.txt")));
    sqlite = std::min(sqlite, run_sqlite(db, dir.file("sqlite.txt")));
    sqlite_covered =
        std::min(sqlite_covered, run_sqlite(covered, dir.file("covered.txt")));
  }
  sqlite3_close(db);
  sqlite3_close(covered);
  const std::string a = contents(dir.file("zq.txt"));
  const std::string b = contents(dir.file("sqlite.txt"));
  if (a != b || b != contents(dir.file("covered.txt"))) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::fprintf(stderr, "the outputs differ at byte %zu:\nzq:     %s\nsqlite: %s\n",
                 at, a.substr(at > 40 ? at - 40 : 0, 80).c_str(),
                 b.substr(at > 40 ? at - 40 : 0, 80).c_str());
    return 1;
  }
  std::printf(
      "grouped report: %d records in %d regions, %zu bytes of text to a file; best of "
      "%d "
      "rounds;\n  ZQ report run (order index, group footers and report footer with "
      "count and "
      "sum)\n  SQLite %s (ORDER BY region, number + GROUP BY region, text by "
      "fprintf)\n  cache on each side %lld KiB, each database open for every round\n",
      n, kRegions, a.size(), rounds, sqlite3_libversion(), cache_bytes / 1024);
  std::printf("  ZQ report run    %8.3f s  %9.0f records/s\n", here, n / here);
  std::printf("  SQLite           %8.3f s  %9.0f records/s  index (region, number)\n",
              sqlite, n / sqlite);
  std::printf(
      "  SQLite covered   %8.3f s  %9.0f records/s  index (region, number, name, "
      "cents)\n",
      sqlite_covered, n / sqlite_covered);
  // SQLite's best mode is the covering index: the target is against it.
  std::printf("  ratio ZQ/SQLite  %8.2f (time; at or below 1.0 is as fast or faster)\n",
              here / sqlite);
  std::printf("  ratio ZQ/SQLite covered %5.2f (target <= 1.00: %s)\n",
              here / sqlite_covered, here <= sqlite_covered ? "met" : "not met");
  return 0;
}
