// One key press in the record screen: PgDn, stepping to the next record
// in index order over a panel of 100,000 records, through the whole
// program (script console, in this process) with every file call counted
// by a counting env over the POSIX env. The program runs twice, with a
// few and with many PgDn; the difference, divided by the keys between,
// is what one key costs (start-up and the end cancel out), in system
// calls and in time. The floor beside it is one read-lock cycle on the
// same open database: what one key needs at least, as every key reads
// under the shared lock, which rereads each open file's control record.
//
//   bench_record_screen_key [RECORDS] [KEYS]   (defaults 100000 and 2000)

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "records/field_value.h"
#include "record_work.h"
#include "platform/console_factory.h"
#include "platform/posix_env.h"
#include "runtime/program.h"
#include "storage/database_locks.h"
#include "storage/storage.h"
#include "testing/counting_env.h"
#include "testing/temp_dir.h"
#include "tools/database_builder.h"

namespace {

using Clock = std::chrono::steady_clock;
using zq::testing::CountingEnv;

constexpr char kSchema[] = R"(panel 1 ITEMS.DAT
text
 {1} {2} {3}
end
field 1 G99999999
field 2 A16
field 3 G-ZZZ9
index 1 keys 1
index 2 keys 2 1
)";

void die(const char* what) {
  std::fprintf(stderr, "bench_record_screen_key: %s\n", what);
  std::exit(1);
}

// The database with `records` records stored as record entry stores them.
void fill(zq::Env& env, const std::string& dir, int records) {
  zq::create_database(env, zq::parse_schema(kSchema), dir + "/DB.STR",
                      zq::database_defaults(env, ""));
  zq::bench::RecordWork work(env, dir);
  if (!work.opened()) die("cannot open the new database");
  zq::RecordChanges& changes = work.changes();
  zq::OpenPanel& p = work.open().push(*work.panels().definition(1));
  const zq::PanelDefinition& panel = p.definition;
  std::mt19937 rng(7);
  zq::RecordChanges::LockHold lock(changes);
  if (!lock.held()) die("no write lock");
  for (int i = 1; i <= records; ++i) {
    std::string name;
    for (int k = 0; k < 12; ++k) name += static_cast<char>('A' + rng() % 26);
    p.state.working = zq::empty_record(panel);
    zq::set_field_integer(*panel.field(1), p.state.working, i);
    zq::set_field_text(*panel.field(2), p.state.working, name);
    zq::set_field_integer(*panel.field(3), p.state.working,
                          static_cast<int>(rng() % 1000));
    p.state.mode = zq::RecordMode::kEntering;
    if (changes.append_record(p) != 0) die("a record was not stored");
  }
}

struct Run {
  CountingEnv::Counts counts;
  double seconds = 0;
};

// The program opening the database and its panel, then `keys` PgDn; it
// ends when the keys run out.
Run run_program(const std::string& dir, int keys) {
  std::string script = "Enter\nEnter\n";
  for (int i = 0; i < keys; ++i) script += "PageDown\n";
  std::ofstream(dir + "/keys") << script;
  std::ofstream(dir + "/screen", std::ios::trunc);
  setenv("ZQ_CONSOLE", "script", 1);
  setenv("ZQ_KEYS", (dir + "/keys").c_str(), 1);
  setenv("ZQ_SCREEN", (dir + "/screen").c_str(), 1);
  // The program lists the databases of the working directory.
  if (chdir(dir.c_str()) != 0) die("cannot enter the database directory");
  zq::PosixEnv posix;
  posix.attach_console(zq::make_console(posix));
  CountingEnv env(posix);
  Run run;
  const auto start = Clock::now();
  {
    zq::Program program(env, zq::ProgramOptions{});
    program.run({"/D=" + dir});
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.counts = env.counts();
  posix.console().close();
  // The final screen shows the record the keys reached.
  std::ifstream in(dir + "/screen");
  const std::string screen((std::istreambuf_iterator<char>(in)),
                           std::istreambuf_iterator<char>());
  char number[16];
  std::snprintf(number, sizeof number, "%08d", keys + 1);
  if (screen.find(number) == std::string::npos)
    die("the keys did not reach the record expected");
  return run;
}

// The best of three runs of `keys` PgDn.
Run best_run(const std::string& dir, int keys) {
  Run best = run_program(dir, keys);
  for (int i = 0; i < 2; ++i) {
    Run r = run_program(dir, keys);
    if (r.seconds < best.seconds) best = r;
  }
  return best;
}

// One read-lock cycle over the database files the record screen has open
// (structure, text, index and data file), in network mode as the program
// runs on a disk with locks.
Run read_lock_cycles(const std::string& dir, int cycles) {
  zq::PosixEnv posix;
  CountingEnv env(posix);
  zq::QuietNotices notices(env);
  zq::Storage storage(env, notices);
  zq::FileTable& files = storage.files();
  (void)files.open_by_name(zq::kStructureFileNumber, dir + "/DB.STR", 32,
                           zq::kModeSharedReadWrite, zq::FileTable::Fallback::kNone);
  (void)files.open_by_name(zq::kIndexFileNumber, dir + "/DB.IND", 0,
                           zq::kModeSharedReadWrite, zq::FileTable::Fallback::kNone);
  (void)files.open_by_name(zq::data_file_number(1), dir + "/ITEMS.DAT", 0,
                           zq::kModeSharedReadWrite, zq::FileTable::Fallback::kNone);
  (void)files.open_by_name(zq::kTextFileNumber, dir + "/DB.TXT", 0,
                           zq::kModeSharedReadWrite, zq::FileTable::Fallback::kNone);
  const CountingEnv::Counts before = env.counts();
  const auto start = Clock::now();
  for (int i = 0; i < cycles; ++i) zq::ReadLock view(storage.locks());
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.counts = env.counts() - before;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int keys = argc > 2 ? std::atoi(argv[2]) : 2000;
  if (records < 1 || keys < 1) die("usage: bench_record_screen_key [RECORDS] [KEYS]");
  // The system file beside the program.
  const std::string path =
      std::string(ZQ_RUNTIME_DIR) + ":" + (getenv("PATH") ? getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);

  zq::testing::TempDir dir;
  {
    zq::PosixEnv env;
    fill(env, dir.path(), records);
  }
  const int few = 10;
  // PgDn past the last record shows an empty record and stays there.
  const int many = few + std::min(keys, records - few - 1);
  const Run a = best_run(dir.path(), few);
  const Run b = best_run(dir.path(), many);
  const int measured = many - few;
  const CountingEnv::Counts per_keys = b.counts - a.counts;
  const double key_us = (b.seconds - a.seconds) / measured * 1e6;
  const int cycles = 10000;
  const Run floor = read_lock_cycles(dir.path(), cycles);
  const double floor_calls = static_cast<double>(floor.counts.total()) / cycles;

  std::printf(
      "PgDn in the record screen over %d records (panel of 3 fields, 2 indexes), "
      "%d keys between a run of %d and one of %d, best of 3 runs each, network mode\n",
      records, measured, few, many);
  std::printf("one key:             %6.2f system calls, %8.2f us  (%s, per %d keys)\n",
              static_cast<double>(per_keys.total()) / measured, key_us,
              CountingEnv::describe(per_keys).c_str(), measured);
  std::printf(
      "one read-lock cycle: %6.2f system calls, %8.2f us  (%s, per %d cycles)\n",
      floor_calls, floor.seconds / cycles * 1e6,
      CountingEnv::describe(floor.counts).c_str(), cycles);
  // Each cycle takes and gives back the lock twice (the writer's intent
  // byte, then the lock byte).
  const double locks_per_cycle =
      static_cast<double>(floor.counts[CountingEnv::kLock]) / cycles;
  const double cycles_per_key =
      static_cast<double>(per_keys[CountingEnv::kLock]) / measured / locks_per_cycle;
  const double beyond =
      static_cast<double>(per_keys.total()) / measured - cycles_per_key * floor_calls;
  std::printf(
      "read-lock cycles per key: %.2f  (target at or below 1.0: %s); system calls per "
      "key "
      "beyond them: %.2f (blocks of records and index nodes not cached yet)\n",
      cycles_per_key, cycles_per_key <= 1.0 ? "yes" : "no", beyond);
  std::printf("time per key / time per read-lock cycle: %.2f\n",
              key_us / (floor.seconds / cycles * 1e6));
  return 0;
}
