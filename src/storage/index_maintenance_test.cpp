// Index maintenance on a small database of five panels: interrupted and
// resumed full passes, duplicates, the progress display and bit, empty
// data files, and two stations handing over an index whose progress bit
// stops changing (in one process, and as two processes).

#include "storage/index_maintenance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>

#include "platform/memory_env.h"
#include "platform/posix_env.h"
#include "storage/index_check.h"
#include "storage/recording_notices.h"
#include "storage/structure_file.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

// Panels are numbered from 1, and the last one gets no records.
constexpr int kPanels = 5;
constexpr uint16_t kRecordLength = 8;  // field 1: bytes 0..3, field 2: 4..7
constexpr size_t kListAt = 8;          // the index list after a dummy header

// Index 1 on field 1, index 2 on field 2.
const std::vector<uint8_t> kIndexList = {8, 1, 0, 0, 0, 0, 1, 1, 0,
                                         8, 2, 0, 0, 0, 0, 1, 2, 0, 0};

// Panel 1, record 4 gives "B0049995": field 1 is "B004" and field 2 is "9995". Field 2 falls as
// the record number rises, so index 2 runs against the record order.
std::string record_text(int panel, uint32_t r) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%03u%04u", 'A' + panel, r % 1000, 9999 - r);
  return std::string(text, kRecordLength);
}

// Where the database lives and what it holds; shared by its stations.
struct Database {
  std::string dir;
  std::map<int, uint32_t> definitions;  // panel -> definition object
  std::map<int, uint32_t> records;      // panel -> record count
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// The panels layer of one station, over its own storage.
class FakePanels : public MaintenancePanels, public KeyFields {
 public:
  FakePanels(Storage& storage, const Database& db) : storage_(storage), db_(db) {}

  std::vector<int> panel_numbers() override {
    // The map yields the panels in ascending order, which the test that stops at panel 3 counts
    // on.
    std::vector<int> out;
    for (const auto& [panel, object] : db_.definitions) out.push_back(panel);
    return out;
  }
  int current_panel() override { return current_; }
  // Loads the definition afresh from the structure store, so changes made to loaded_ without
  // write_definition are lost.
  void select_panel(int panel) override {
    current_ = panel;
    const ObjectBuffer& o = storage_.structure_store().read(db_.definitions.at(panel));
    loaded_.assign(o.data().begin(), o.data().end());
  }
  void rebuild_cached_form() override { ++cached_forms; }
  std::span<uint8_t> index_list() override { return std::span<uint8_t>(loaded_).subspan(kListAt); }
  // Maintenance writes flags and roots straight to this position, while write_definition goes
  // through the store. Both must reach the same bytes, so the sum follows the store's layout: the
  // object's subblock, the block header, then the dummy header before the list.
  uint64_t index_list_position() override {
    return uint64_t{db_.definitions.at(current_)} * ObjectStore::kSubblockBytes +
           ObjectStore::kBlockHeaderBytes + kListAt;
  }
  void write_definition() override {
    storage_.structure_store().write(loaded_, db_.definitions.at(current_));
  }
  bool open_data_file() override { return storage_.files().open(data_file_number(current_)).is_ok(); }
  void close_data_file() override { storage_.files().close(data_file_number(current_)); }
  // The fields returned are views of record_, which the next read overwrites. The reads are
  // counted by panel so that a test can show which panels a pass left alone.
  KeyFields& read_record(uint32_t record) override {
    ++reads[current_];
    storage_.cache().read_bytes(storage_.files().at(data_file_number(current_)),
                                record_position(kRecordLength, record), record_);
    return *this;
  }
  void reread_current_record() override {}

  // Only fields 1 and 2 exist, four bytes each, the second starting at byte 4.
  std::optional<FieldValue> field_value(int number) override {
    if (number != 1 && number != 2) return std::nullopt;
    FieldValue v;
    v.entry[3] = 4;
    v.bytes = std::span<const uint8_t>(record_).subspan(number == 1 ? 0 : 4, 4);
    return v;
  }
  std::span<const uint8_t> long_text(uint32_t) override { return {}; }

  std::map<int, int> reads;
  int cached_forms = 0;

 private:
  Storage& storage_;
  const Database& db_;
  int current_ = 1;
  std::vector<uint8_t> loaded_;
  uint8_t record_[kRecordLength] = {};
};

// Records what maintenance shows, and lets a test step in through hooks at points where another
// station or the user could act. Hooks left unset do nothing.
class FakeDisplay : public MaintenanceDisplay {
 public:
  void show_text(int number) override { texts.push_back(number); }
  void draw_panel() override { ++drawn; }
  void show_progress(int index_number, uint32_t remaining) override {
    progress.emplace_back(index_number, remaining);
    // fill calls this after the flags 0x33 have gone to disk and before it takes the lock again.
    if (on_progress) on_progress();
  }
  void show_remaining(uint32_t remaining) override {
    this->remaining.push_back(remaining);
    // Runs before fill flips the progress bit, so a hook still sees the old flags.
    if (on_remaining) on_remaining(remaining);
  }
  void report_duplicate() override { ++duplicates; }
  void begin_cancel_watch() override {}
  // Without a hook there is no cancel; calling an empty std::function would throw.
  bool cancel_requested() override { return cancel && cancel(); }
  // Adds up the units instead of waiting. Maintenance has released the lock at this point, so
  // on_pause can play the other station.
  void pause(int units) override {
    paused += units;
    if (on_pause) on_pause();
  }

  std::vector<int> texts;
  int drawn = 0;
  std::vector<std::pair<int, uint32_t>> progress;
  std::vector<uint32_t> remaining;
  int duplicates = 0;
  int paused = 0;
  std::function<bool()> cancel;
  std::function<void()> on_progress;
  std::function<void(uint32_t)> on_remaining;
  std::function<void()> on_pause;
};

// One station with the database open.
struct Station {
  Station(Env& env, const Database& db)
      : storage(env, notices),
        engine(storage.cache(), storage.files()),
        tables(identity_table()),
        collation(tables, tables),
        panels(storage, db),
        maintenance(storage, engine, collation, panels, display) {
    // Only the structure and index files are opened here. The data files are just registered, and
    // a test or the full pass opens them when needed.
    FileTable& files = storage.files();
    files.register_file(kStructureFileNumber, db.path("SHOP.STR"), 32);
    files.register_file(kTextFileNumber, db.path("SHOP.TXX"), 32);
    files.register_file(kIndexFileNumber, db.path("SHOP.IND"), 0);
    for (int p = 1; p <= kPanels; ++p) {
      files.register_file(data_file_number(p), db.path("P" + std::to_string(p) + ".DAT"),
                          kRecordLength);
    }
    EXPECT_TRUE(files.open(kStructureFileNumber));
    EXPECT_TRUE(files.open(kIndexFileNumber));
  }

  // The flags and root of an index as the structure file has them.
  IndexDefinition index(int panel, int number) {
    // Makes this panel current and reloads its definition, so a test that needs another panel must
    // select it again afterwards.
    panels.select_panel(panel);
    return *IndexList(panels.index_list()).find(number);
  }
  // Entries of an index, walked first to last.
  uint32_t entries(int panel, int number) {
    EXPECT_TRUE(storage.files().open(data_file_number(panel)));
    // No host is given: the walk only counts entries and inserts nothing.
    engine.select(index(panel, number).root, nullptr, data_file_number(panel));
    uint32_t n = 0;
    for (IndexResult r = engine.index_first(); r.found; r = engine.index_next()) ++n;
    return n;
  }
  IndexCheckReport check() {
    // Collects the roots of all ten trees, two for each panel, so that the check sees the index
    // file as a whole. Leaves the last panel current.
    std::vector<uint32_t> roots;
    for (int p = 1; p <= kPanels; ++p) {
      for (int i = 1; i <= 2; ++i) roots.push_back(index(p, i).root);
    }
    return check_index_file(engine.blocks(), roots);
  }
  // Plays a station that writes its flags: the byte goes to disk past the lock and the loaded
  // definition. The flags lie 2 bytes into the index's entry.
  void write_flags_on_disk(int panel, int number, uint8_t flags) {
    panels.select_panel(panel);
    const IndexDefinition d = *IndexList(panels.index_list()).find(number);
    const uint8_t byte[1] = {flags};
    storage.cache().write_bytes(storage.files().at(kStructureFileNumber),
                                panels.index_list_position() + d.offset + 2, byte);
    storage.files().flush(kStructureFileNumber);
  }

  // The order of these members matters, since they are built in it: storage needs notices, engine
  // needs storage, and maintenance keeps references to most of the others, display included.
  RecordingNotices notices;
  Storage storage;
  IndexEngine engine;
  CharacterTable tables;
  Collation collation;
  FakePanels panels;
  FakeDisplay display;
  IndexMaintenance maintenance;
};

// Five panels with `records` records each (panel 5 with none).
Database create_database(Env& env, const std::string& dir, uint32_t records,
                         std::function<std::string(int, uint32_t)> text = record_text) {
  Database db;
  db.dir = dir;
  // This station serves only to write the files and is gone when the function returns.
  Station s(env, db);
  write_new_structure(s.storage.structure_store(), NewDatabaseTables{});
  for (int p = 1; p <= kPanels; ++p) {
    // Each panel gets the same definition: the dummy header of zeros, then the index list. The
    // store's object number is kept so that FakePanels can find it.
    std::vector<uint8_t> definition(kListAt, 0);
    definition.insert(definition.end(), kIndexList.begin(), kIndexList.end());
    db.definitions[p] = s.storage.structure_store().store(definition);
    const uint32_t count = p == kPanels ? 0 : records;
    db.records[p] = count;
    FileTable& files = s.storage.files();
    EXPECT_TRUE(files.open(data_file_number(p)));
    FileControlBlock& f = files.at(data_file_number(p));
    for (uint32_t r = 1; r <= count; ++r) {
      const std::string t = text(p, r);
      s.storage.cache().write_bytes(f, record_position(kRecordLength, r),
                                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
      // The records are written straight through the cache, so the count is kept by hand;
      // record_count reads it later.
      f.count = r;
    }
    // Marks the count as changed, so that it goes to disk with the flush below.
    f.flags |= FileControlBlock::kControlDirty;
  }
  // Stations opened later read the files, so everything must be on disk before this one ends.
  s.storage.files().flush_all();
  return db;
}

// Station A is cancelled as soon as panel 3 is current, which leaves panels 1 and 2 finished
// (0x01) and 3 to 5 with empty trees to fill (0x03). Station B must fill just those.
TEST(IndexMaintenance, AnInterruptedFullPassResumesWithoutEmptyingFinishedIndexes) {
  MemoryEnv env;
  const Database db = create_database(env, "", 40);
  std::map<int, uint32_t> finished_roots;
  {
    Station a(env, db);
    // Preparing the file also selects panel 3 but does not ask for a cancel; build_indexes is the
    // first to ask.
    a.display.cancel = [&] { return a.panels.current_panel() == 3; };
    EXPECT_FALSE(a.maintenance.rebuild_all_indexes()) << "stopped after two of five panels";
    EXPECT_EQ(a.display.texts, std::vector<int>{MaintenanceDisplay::kRebuildingText});
    EXPECT_EQ(a.panels.cached_forms, kPanels);
    EXPECT_EQ(a.maintenance.maintenance_marker(), 1);
    for (int p = 1; p <= kPanels; ++p) {
      for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(a.index(p, i).flags, p <= 2 ? 0x01 : 0x03) << "panel " << p << " index " << i;
      }
    }
    // One root from each finished panel, to show later that B did not build these trees anew.
    finished_roots = {{1, a.index(1, 1).root}, {2, a.index(2, 2).root}};
    a.storage.files().flush_all();
  }
  // The next opening finds the marker and resumes.
  Station b(env, db);
  ASSERT_EQ(b.maintenance.maintenance_marker(), 1);
  // State 1 makes the pass skip emptying the index file and go straight to the sweeps.
  b.maintenance.set_rebuild_pass_state(IndexMaintenance::kFirstSweep);
  EXPECT_TRUE(b.maintenance.rebuild_all_indexes());
  EXPECT_EQ(b.panels.current_panel(), 1) << "the remembered panel is current again";
  EXPECT_EQ(b.maintenance.maintenance_marker(), 0);
  EXPECT_EQ(b.maintenance.rebuild_pass_state(), IndexMaintenance::kNoPass);
  EXPECT_TRUE(b.display.texts.empty()) << "the file was not prepared again";
  EXPECT_EQ(b.panels.reads[1] + b.panels.reads[2], 0) << "finished panels untouched";
  EXPECT_GT(b.panels.reads[3], 0);
  EXPECT_EQ(b.index(1, 1).root, finished_roots[1]);
  EXPECT_EQ(b.index(2, 2).root, finished_roots[2]);
  for (int p = 1; p <= kPanels; ++p) {
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(b.index(p, i).flags, 0x01);
      EXPECT_EQ(b.entries(p, i), db.records.at(p)) << "panel " << p << " index " << i;
    }
  }
  const IndexCheckReport report = b.check();
  EXPECT_TRUE(report.ok()) << report.problems.front();
}

// Equal keys go in by record order, so record 4 gets "B004" and record 9 is the one refused: index
// 1 ends with 29 entries, index 2 with 30.
TEST(IndexMaintenance, ADuplicateKeyIsReportedAndLeftOut) {
  MemoryEnv env;
  const Database db = create_database(env, "", 30, [](int p, uint32_t r) {
    // Records 4 and 9 share field 1; field 2 differs everywhere.
    return record_text(p, r == 9 ? 4 : r).substr(0, 4) + record_text(p, r).substr(4);
  });
  Station s(env, db);
  s.panels.select_panel(1);
  // rebuild_panel_indexes does not open the data file itself; with it closed the record count
  // would be 0.
  ASSERT_TRUE(s.panels.open_data_file());
  EXPECT_TRUE(s.maintenance.rebuild_panel_indexes());
  EXPECT_EQ(s.display.duplicates, 1);
  EXPECT_EQ(s.entries(1, 1), 29u);
  EXPECT_EQ(s.entries(1, 2), 30u);
  EXPECT_EQ(s.index(1, 1).flags, 0x01);
}

TEST(IndexMaintenance, ThirtyFiveRecordsShowProgressAt32And16AndFlipTheBit) {
  MemoryEnv env;
  const Database db = create_database(env, "", 35);
  Station s(env, db);
  s.panels.select_panel(1);
  ASSERT_TRUE(s.panels.open_data_file());
  std::vector<uint8_t> flags_seen;
  // The hook reads the flags of index 1 each time, also while index 2 is being filled, so only the
  // first two values tell of the flipping bit.
  s.display.on_remaining = [&](uint32_t) {
    flags_seen.push_back(static_cast<uint8_t>(s.storage.cache().read_u8(
        s.storage.files().at(kStructureFileNumber), s.panels.index_list_position() + 2)));
  };
  EXPECT_TRUE(s.maintenance.rebuild_panel_indexes());
  EXPECT_EQ(s.display.progress, (std::vector<std::pair<int, uint32_t>>{{1, 35}, {2, 35}}));
  // Each index reports twice: after record 3 with 32 to go, and after record 19 with 16 to go.
  EXPECT_EQ(s.display.remaining, (std::vector<uint32_t>{32, 16, 32, 16}));
  // Index 1's flags on disk at its two progress points: the bit flips.
  ASSERT_GE(flags_seen.size(), 2u);
  // 0x33 is 0x01, 0x02, 0x10 and the progress bit 0x20. The first progress point flips that bit,
  // so the second finds 0x13.
  EXPECT_EQ(flags_seen[0], 0x33);
  EXPECT_EQ(flags_seen[1], 0x13);
  EXPECT_EQ(s.display.drawn, 1) << "the panel is drawn once, before its first tree";
}

TEST(IndexMaintenance, EmptyDataFilesAndRootsPastTheEndOfTheFile) {
  MemoryEnv env;
  const Database db = create_database(env, "", 20);
  Station s(env, db);
  s.panels.select_panel(kPanels);  // no records
  // Needs no build_indexes: the trees are created and marked finished at once.
  EXPECT_TRUE(s.maintenance.prepare_indexes_empty_file());
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(s.index(kPanels, i).flags, 0x01);
    EXPECT_NE(s.index(kPanels, i).root, 0u);
    EXPECT_EQ(s.entries(kPanels, i), 0u);
  }
  // A root beyond the index file is forgotten without freeing anything.
  s.panels.select_panel(1);
  // index() reloads the definition before the root is set, so the change is in the loaded copy,
  // and write_definition must store it before anything selects the panel again.
  IndexList(s.panels.index_list()).set_root(s.index(1, 1), 999999);
  s.panels.write_definition();
  // Taken before the reset: freeing a tree would show in the free list, so both values must stay
  // as they are.
  const uint32_t blocks = s.engine.blocks().block_count();
  const uint32_t free_head = s.engine.blocks().free_list_head();
  EXPECT_TRUE(s.maintenance.reset_indexes());
  EXPECT_EQ(s.index(1, 1).root, 0u);
  EXPECT_EQ(s.engine.blocks().block_count(), blocks);
  EXPECT_EQ(s.engine.blocks().free_list_head(), free_head);
}

// Station A starts filling panel 1's indexes and stops after one batch,
// leaving index 1 marked as being filled.
void start_filling_and_stop(Station& a) {
  // The function returns void because the fatal gtest assertions need that; a failure leaves only
  // this helper, not the test that called it.
  a.panels.select_panel(1);
  ASSERT_TRUE(a.panels.open_data_file());
  ASSERT_TRUE(a.maintenance.reset_indexes());
  ASSERT_TRUE(a.maintenance.create_empty_trees(0x03));
  bool stop = false;
  // With 40 records the first progress point comes after record 8, with 32 to go. fill then flips
  // the bit, sees the cancel in the same round, inserts the 8 keys read so far and leaves the
  // flags at 0x13.
  a.display.on_remaining = [&](uint32_t) { stop = true; };
  a.display.cancel = [&] { return stop; };
  EXPECT_FALSE(a.maintenance.build_indexes(a.storage.files().at(data_file_number(1)).count));
  a.storage.files().flush_all();
  // The mask leaves out the progress bit, which may stand either way.
  ASSERT_EQ(a.index(1, 1).flags & 0x13, 0x13);
}

// B's first sweep passes index 1 by and fills index 2. The second watches index 1 for all 20
// polls, sees no change and takes it over, and a third finds nothing left to do.
TEST(IndexMaintenance, AStationTakesOverAnIndexWhoseProgressBitStopsChanging) {
  MemoryEnv env;
  const Database db = create_database(env, "", 40);
  Station a(env, db);
  start_filling_and_stop(a);
  Station b(env, db);
  b.maintenance.set_rebuild_pass_state(IndexMaintenance::kFirstSweep);
  EXPECT_TRUE(b.maintenance.rebuild_all_indexes());
  EXPECT_EQ(b.display.texts, std::vector<int>{MaintenanceDisplay::kWatchingText});
  // 20 polls of 300 units, 6000 in all, so B watched once and to the end.
  EXPECT_EQ(b.display.paused, IndexMaintenance::kWatchPolls * IndexMaintenance::kWatchPauseUnits);
  // B reads from record 1 again, so the keys of records 1 to 8 are already in the tree. Each is
  // found under its own record number, which fill does not count as a duplicate.
  EXPECT_EQ(b.display.duplicates, 0) << "A's entries are taken over, not refused";
  EXPECT_EQ(b.index(1, 1).flags, 0x01);
  EXPECT_EQ(b.entries(1, 1), 40u);
  EXPECT_EQ(b.entries(1, 2), 40u);
}

TEST(IndexMaintenance, AStationLeavesAnIndexAloneWhileItsProgressBitChanges) {
  MemoryEnv env;
  const Database db = create_database(env, "", 40);
  Station a(env, db);
  start_filling_and_stop(a);
  Station b(env, db);
  // While B watches, A goes on: its bit flips, and then it finishes.
  uint8_t flags = a.index(1, 1).flags;
  int polls = 0;
  b.display.on_pause = [&] {
    // The flags go from 0x13 to 0x33, back to 0x13, and at the third poll to 0x01. Each differs
    // from what B read just before, so B leaves the index alone each time.
    flags = ++polls < 3 ? static_cast<uint8_t>(flags ^ 0x20) : uint8_t{0x01};
    a.write_flags_on_disk(1, 1, flags);
  };
  b.maintenance.set_rebuild_pass_state(IndexMaintenance::kFirstSweep);
  EXPECT_TRUE(b.maintenance.rebuild_all_indexes());
  // Each sweep polls once and sees the bit changed, until A has finished.
  EXPECT_EQ(b.display.paused, 3 * IndexMaintenance::kWatchPauseUnits);
  EXPECT_EQ(b.index(1, 1).flags, 0x01);
  EXPECT_EQ(b.entries(1, 1), 8u) << "the 8 keys A put in; B never filled index 1";
  EXPECT_EQ(b.entries(1, 2), 40u) << "index 2, which nobody had begun, B filled";
}

// Two processes on the host file system: the first starts filling and
// hangs; once it is gone, the second takes the index over.
TEST(IndexMaintenance, TwoProcessesHandOverAnIndex) {
  testing::TempDir dir;
  PosixEnv env;
  const Database db = create_database(env, dir.path(), 40);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // The database is created before the fork so that both processes know its definitions. Each
  // opens its own station afterwards, so the child's open files end with the child.
  const pid_t child = fork();
  if (child == 0) {
    Station a(env, db);
    a.panels.select_panel(1);
    if (!a.panels.open_data_file()) _exit(1);
    if (!a.maintenance.reset_indexes() || !a.maintenance.create_empty_trees(0x03)) _exit(2);
    // The hook never returns, so the child stays between marking index 1 and reading its first
    // record.
    a.display.on_progress = [&] {
      // Filling has begun and its flags are on disk: stop here for good.
      const char c = 'S';
      if (write(pipe_fds[1], &c, 1) != 1) _exit(3);
      for (;;) ::pause();
    };
    // Reached past only if filling never called the hook; _exit then ends the child without
    // running the rest of the tests in it.
    a.maintenance.build_indexes(40);
    _exit(4);
  }
  char c = 0;
  // Waits until the child has marked the index; killing it earlier could leave flags that do not
  // yet say it is being filled.
  ASSERT_EQ(read(pipe_fds[0], &c, 1), 1);
  ASSERT_EQ(c, 'S');
  // SIGKILL cannot be caught, so the child runs no destructors and flushes nothing more, as in a
  // crash.
  kill(child, SIGKILL);
  // The child must be gone, and its files closed by the system, before B opens the database.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  close(pipe_fds[0]);
  close(pipe_fds[1]);

  Station b(env, db);
  // No progress point was reached, so the bit still stands as build_indexes set it.
  EXPECT_EQ(b.index(1, 1).flags, 0x33) << "being filled, progress bit set";
  b.maintenance.set_rebuild_pass_state(IndexMaintenance::kFirstSweep);
  EXPECT_TRUE(b.maintenance.rebuild_all_indexes());
  EXPECT_EQ(b.display.texts, std::vector<int>{MaintenanceDisplay::kWatchingText});
  EXPECT_EQ(b.index(1, 1).flags, 0x01);
  // The child had put in no keys, so all 40 entries come from B.
  EXPECT_EQ(b.entries(1, 1), 40u);
}

}  // namespace
}  // namespace zq
