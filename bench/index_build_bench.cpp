// Building a new index over a panel's records, as leaving the designer
// builds it (empty tree, every record read and its key inserted, the
// progress flags written every 16 records, everything flushed), against
// SQLite's CREATE INDEX over the same rows, in one run.
//
// The same work and durability on both sides: the same records (a
// number, a 16-letter name, a quantity), one index on (name, number),
// nothing synced (ZQ_SYNC=off, SQLite synchronous=OFF) since an index can
// always be built again; SQLite in journal mode DELETE with a page cache
// as large as it wants (cache_size -262144, 256 MiB) and its sorter in
// memory (temp_store=MEMORY), its best mode for this work.
//
//   bench_index_build [RECORDS]   (default 1000000)

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "records/definition_editor.h"
#include "records/field_value.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "storage/cache_setting.h"
#include "storage/index_maintenance.h"
#include "storage/object_store.h"
#include "storage/storage.h"
#include "testing/temp_dir.h"
#include "tools/database_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Row {
  int number;
  std::string name;
  int quantity;
};

// The fixed seed makes the rows the same on each run with the same n. Numbers rise from 1 to n
// while the names are random, so the (name, number) keys reach the index in no sorted order.
std::vector<Row> rows(int n) {
  std::mt19937 rng(11);
  std::vector<Row> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string name;
    for (int k = 0; k < 16; ++k) name += static_cast<char>('A' + rng() % 26);
    // The quantity, 0 to 9999, is the 17th draw of each row after the 16 letters; changing the
    // order or number of draws changes all the data that follows.
    out.push_back({i + 1, name, static_cast<int>(rng() % 10000)});
  }
  return out;
}

// The field numbers are used again below: build_here fills fields 1 to 3, and the index key {2, 1}
// means name, then number.
constexpr char kSchema[] = R"(panel 1 ITEMS.DAT
text
 {1} {2} {3}
end
field 1 G99999999
field 2 A16
field 3 G-ZZZ9
)";

// The panel as index maintenance sees it, as the program presents it.
class Panels final : public zq::MaintenancePanels {
 public:
  Panels(zq::Storage& storage, zq::PanelStore& panels)
      : storage_(storage), panels_(panels) {}

  std::vector<int> panel_numbers() override { return panels_.numbers(); }
  // Gives 0 until select_panel has loaded a definition.
  int current_panel() override { return loaded_ ? loaded_->number() : 0; }
  // Must run before the index list, write_definition or open_data_file is used, because they
  // dereference loaded_. It loads the definition and the pointer together, so that both describe
  // the same panel.
  void select_panel(int panel) override {
    loaded_ = panels_.definition(panel);
    pointer_ =
        storage_.structure_store().array_get(panel, zq::PanelStore::kPanelListRoot);
  }
  void rebuild_cached_form() override {}
  // The span lies over the bytes of loaded_, so changes made through it stay in this copy until
  // write_definition saves them. Selecting a panel again replaces the copy, and an older span must
  // not be used after that.
  std::span<uint8_t> index_list() override { return loaded_->index_list_bytes(); }
  uint64_t index_list_position() override {
    return zq::ObjectStore::definition_position(
        pointer_, loaded_->u16(zq::PanelDefinition::kIndexListAt));
  }
  void write_definition() override {
    panels_.save(*loaded_);
    // Looked up again after the save, so that index_list_position works from the pointer as it
    // stands now and not from the one read before.
    pointer_ = storage_.structure_store().array_get(loaded_->number(),
                                                    zq::PanelStore::kPanelListRoot);
  }
  bool open_data_file() override {
    file_.emplace(storage_, *loaded_, panels_.data_file_path(*loaded_));
    return file_->is_open();
  }
  // After this file_ is empty, and read_record must not be called until open_data_file has
  // succeeded again.
  void close_data_file() override { file_.reset(); }
  // The reference is to fields_, which the next call replaces, so the caller must finish with one
  // record's keys before reading another.
  zq::KeyFields& read_record(uint32_t record) override {
    record_ = file_->read(record);
    fields_.emplace(*loaded_, record_, storage_);
    return *fields_;
  }
  void reread_current_record() override {}

 private:
  zq::Storage& storage_;
  zq::PanelStore& panels_;
  std::optional<zq::PanelDefinition> loaded_;
  uint32_t pointer_ = 0;
  std::optional<zq::RecordFile> file_;
  std::vector<uint8_t> record_;
  std::optional<zq::RecordKeyFields> fields_;
};

// Draws nothing, does not wait and never asks to cancel, so the build runs to its end with no
// screen work in the measured time.
class Display final : public zq::MaintenanceDisplay {
 public:
  void show_text(int) override {}
  void draw_panel() override {}
  void show_progress(int, uint32_t) override {}
  void show_remaining(uint32_t) override {}
  // Row numbers are unique and part of the key, so no two keys can be equal even if two names are.
  // A duplicate reported here means a broken build, and its time would be worthless.
  void report_duplicate() override { std::abort(); }
  void begin_cancel_watch() override {}
  bool cancel_requested() override { return false; }
  void pause(int) override {}
};

// Stores the records first, adds the index to the definition afterwards, and times only the build
// that fills it. Returns the seconds taken; any failed check ends the process, so no time is
// reported for an incomplete build.
double build_here(const std::vector<Row>& data) {
  zq::testing::TempDir dir;
  zq::PosixEnv env;
  zq::create_database(env, zq::parse_schema(kSchema), dir.file("DB.STR"),
                      zq::database_defaults(env, ""));
  zq::QuietNotices notices(env);
  zq::StorageOptions options;
  options.sync = zq::SyncLevel::kOff;
  options.cache_buffers = zq::block_cache_buffers(env);  // as the program sizes it
  zq::Storage storage(env, notices, options);
  zq::FileTable& files = storage.files();
  if (!files.open_by_name(zq::kStructureFileNumber, dir.file("DB.STR"), 32,
                          zq::kModeSharedReadWrite, zq::FileTable::Fallback::kNone) ||
      !files.open_by_name(zq::kIndexFileNumber, dir.file("DB.IND"), 0,
                          zq::kModeSharedReadWrite, zq::FileTable::Fallback::kNone)) {
    std::abort();
  }
  zq::PanelStore panels(storage);
  zq::PanelDefinition d = *panels.definition(1);
  {
    // The inner scope ends this RecordFile, after its flush, before maintenance opens the data
    // file through one of its own.
    zq::RecordFile file(storage, d, panels.data_file_path(d));
    // One buffer serves all rows. This works because each round sets all three fields, and each
    // name has the full 16 letters.
    std::vector<uint8_t> r = zq::empty_record(d);
    for (const Row& row : data) {
      zq::set_field_integer(*d.field(1), r, row.number);
      zq::set_field_text(*d.field(2), r, row.name);
      zq::set_field_integer(*d.field(3), r, row.quantity);
      file.append(r);
    }
    file.flush();
  }
  // The designer's new index, as the index dialog adds it.
  if (zq::add_index(d, {2, 1}) != 1) std::abort();
  // Maintenance loads its own copy through select_panel, so the new index has to be saved before
  // it can be seen there.
  panels.save(d);
  // Flushes the setup's writes now, so that they are not left for the flush inside the timed part.
  files.flush_all();

  zq::CharacterTable table = zq::identity_table();
  zq::Collation collation(table, table);
  Panels maintenance_panels(storage, panels);
  Display display;
  zq::IndexMaintenance maintenance(storage, storage.index_engine(), collation,
                                   maintenance_panels, display);
  // The designer works on the current panel.
  panels.select(1);
  const auto start = Clock::now();
  // Selecting comes first because open_data_file needs the loaded definition. Both steps count
  // towards the time.
  maintenance_panels.select_panel(1);
  if (!maintenance_panels.open_data_file() || !maintenance.build_new_indexes())
    std::abort();
  // Flushed before the clock is read, so the time includes writing out what the build left in the
  // buffers.
  files.flush_all();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Fetches the definition again, since d dates from before the build. The flags must equal
  // kMaintained exactly, so any other flag still set fails too.
  if (panels.definition(1)->index(1)->flags != zq::PanelIndex::kMaintained)
    std::abort();
  maintenance_panels.close_data_file();
  return seconds;
}

// Loads and commits the rows into a table without an index before the clock starts, so only CREATE
// INDEX is timed.
double build_sqlite(const std::vector<Row>& data) {
  zq::testing::TempDir dir;
  sqlite3* db = nullptr;
  sqlite3_open(dir.file("db.sqlite").c_str(), &db);
  if (sqlite3_exec(db,
                   "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; "
                   "PRAGMA cache_size=-262144; PRAGMA temp_store=MEMORY",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::abort();
  }
  sqlite3_exec(db, "CREATE TABLE items(number INTEGER, name TEXT, quantity INTEGER)",
               nullptr, nullptr, nullptr);
  // One transaction for all rows; otherwise each insert would commit by itself and make the
  // untimed loading slow.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (const Row& r : data) {
    sqlite3_bind_int(insert, 1, r.number);
    // SQLITE_STATIC makes SQLite use the string without copying it, which holds because data
    // outlives the statement.
    sqlite3_bind_text(insert, 2, r.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, r.quantity);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const auto start = Clock::now();
  if (sqlite3_exec(db, "CREATE INDEX i1 ON items(name, number)", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    std::abort();
  }
  // No transaction is open here, so CREATE INDEX has committed by the time it returns and its
  // commit is in the time.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_close(db);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::vector<Row> data = rows(n);
  const double here = build_here(data);
  const double sqlite = build_sqlite(data);
  // Only needed to ask for the buffer count; build_here sized its cache with the same call.
  zq::PosixEnv env;
  std::printf(
      "a new index on (name, number) over %d records; ZQ_SYNC=off, %d cache "
      "buffers of 512 bytes (ZQ_CACHE or the machine's memory); SQLite "
      "journal_mode=DELETE synchronous=OFF cache_size=-262144 temp_store=MEMORY\n",
      n, zq::block_cache_buffers(env));
  std::printf("  ZQ index build   %8.3f s  %9.0f records/s\n", here, n / here);
  std::printf("  SQLite           %8.3f s  %9.0f records/s\n", sqlite, n / sqlite);
  // With 2.0 s for ZQ and 4.0 s for SQLite this prints 0.50: half the time.
  std::printf("  ratio ZQ/SQLite  %8.2f (time; at or below 1.0 is as fast or faster)\n",
              here / sqlite);
  return 0;
}
