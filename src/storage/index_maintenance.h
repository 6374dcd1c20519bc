// Index maintenance: emptying the trees of a panel, creating empty trees,
// filling them with the keys of the panel's records, and the full pass
// that recreates the index file and rebuilds every index of every panel.
//
// The full pass can be resumed: the maintenance marker (byte 35 of the
// index file) is 1 from the moment a fresh pass has prepared the file
// until its last sweep is complete, and each index keeps its own state in
// its flags (index_definition.h):
//
//   reset                  no bits
//   present, unfilled      0x01 0x02
//   being filled           0x01 0x02 0x10, with 0x20 flipping every 16
//                          records (the progress bit other stations watch)
//   finished               0x01
//
// The flags of the index being filled are read and written in the
// structure file itself, each read after taking the write lock and
// flushing the structure file, each write flushed at once and followed by
// the release of the lock; between progress writes the lock is held while
// keys go into the tree. A station that finds an index being filled
// leaves it alone while its progress bit keeps changing, and takes it over
// when the bit has stood still for 20 polls of about 3 seconds.
//
// State of a full pass (rebuild_pass_state):
//   0  no full pass
//   1  first sweep (a fresh pass, or one resumed at opening)
//   2  a further sweep
//   3  a further sweep is needed: an index was found being filled
//
// The panels layer presents its panels through MaintenancePanels; the
// console shows progress and reads cancel requests through
// MaintenanceDisplay.

#ifndef ZQ_STORAGE_INDEX_MAINTENANCE_H_
#define ZQ_STORAGE_INDEX_MAINTENANCE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "storage/collation.h"
#include "storage/index_definition.h"
#include "storage/index_engine.h"
#include "storage/key_encoding.h"
#include "storage/storage.h"

namespace zq {

// The panels of the open database, as maintenance needs them.
class MaintenancePanels {
 public:
  virtual ~MaintenancePanels() = default;
  // The panels in the order of the panel list, deleted ones left out.
  virtual std::vector<int> panel_numbers() = 0;
  virtual int current_panel() = 0;
  // Makes the panel current (its definition loaded).
  virtual void select_panel(int panel) = 0;
  // Rebuilds the current panel's cached form, as a fresh full pass does.
  virtual void rebuild_cached_form() = 0;
  // The index list in the current panel's loaded definition. Valid until
  // the next call of this interface.
  virtual std::span<uint8_t> index_list() = 0;
  // Where byte 0 of that list lies in the structure file.
  virtual uint64_t index_list_position() = 0;
  // Writes the current panel's loaded definition back.
  virtual void write_definition() = 0;
  // Opens (closes) the current panel's data file; false when it cannot be
  // opened.
  virtual bool open_data_file() = 0;
  virtual void close_data_file() = 0;
  // The fields of record `record` of the current panel. Valid until the
  // next call of this interface.
  virtual KeyFields& read_record(uint32_t record) = 0;
  // Reads the current record again (after new indexes were built).
  virtual void reread_current_record() = 0;
};

// What maintenance shows, and the user's cancel request.
class MaintenanceDisplay {
 public:
  // Short texts of the system file.
  static constexpr int kIndexWordText = 37;
  static constexpr int kWatchingText = 120;
  static constexpr int kRebuildingText = 126;
  static constexpr int kRecordsToGoText = 202;
  static constexpr int kDuplicateKeyText = 264;

  virtual ~MaintenanceDisplay() = default;
  // Short text 126 (a fresh full pass begins) or 120 (waiting to see
  // whether another station is still filling an index).
  virtual void show_text(int number) = 0;
  // Draws the current panel as the background of the progress display.
  virtual void draw_panel() = 0;
  // On the message line: short text 37, a blank, the index number, the
  // remaining count, short text 202.
  virtual void show_progress(int index_number, uint32_t remaining) = 0;
  virtual void show_remaining(uint32_t remaining) = 0;
  // A record left out of an index as a duplicate: beep, short text 264 at
  // the top left, wait for a key.
  virtual void report_duplicate() = 0;
  // Notes the keys typed ahead, which are not a cancel request.
  virtual void begin_cancel_watch() = 0;
  // Esc or F1 was pressed.
  virtual bool cancel_requested() = 0;
  // Waits `units` of the calibrated delay.
  virtual void pause(int units) = 0;
};

class IndexMaintenance {
 public:
  static constexpr int kNoPass = 0;
  static constexpr int kFirstSweep = 1;
  static constexpr int kFurtherSweep = 2;
  static constexpr int kSweepAgain = 3;
  static constexpr uint32_t kProgressEvery = 16;
  static constexpr int kWatchPolls = 20;
  static constexpr int kWatchPauseUnits = 300;
  static constexpr int kFewestFreeBuffers = 8;
  // Records whose keys are sorted before they go into the tree.
  static constexpr uint32_t kSortedBatchRecords = 1 << 18;
  static constexpr uint32_t kMarkerInControlRecord = kMaintenanceMarkerAt - kControlRecordAt;

  IndexMaintenance(Storage& storage, IndexEngine& engine, const Collation& collation,
                   MaintenancePanels& panels, MaintenanceDisplay& display);

  // For every index of the current panel: its tree freed (a root at or
  // past the end of the index file is just forgotten), root 0, flags
  // without 0x3B; the definition written back.
  bool reset_indexes();
  // For every index of the current panel without a root: an empty tree
  // and the given flag bits. An index file without blocks gets block 0.
  bool create_empty_trees(uint8_t bits);
  // Fills every index of the current panel whose flags hold 0x01 and 0x02
  // with the keys of records 1..count. False when cancelled: the index
  // being filled keeps 0x10.
  //
  // Every operation takes the write lock for what it changes and returns
  // false when the lock cannot be had. Filling leaves no index selected in
  // the engine: the caller selects its own again.
  bool build_indexes(uint32_t count);
  bool rebuild_panel_indexes();
  bool build_new_indexes();
  bool prepare_indexes_empty_file();
  // The full pass; a pass with rebuild_pass_state 1 resumes an interrupted
  // one. False when cancelled (the marker stays set).
  bool rebuild_all_indexes();

  int rebuild_pass_state() const { return pass_state_; }
  void set_rebuild_pass_state(int state) { pass_state_ = state; }
  uint8_t maintenance_marker();
  void set_maintenance_marker(uint8_t value);

 private:
  // An index of the current panel, copied out of the loaded definition.
  struct Index {
    IndexDefinition definition;
    std::vector<uint8_t> key_fields;
    std::vector<uint8_t> condition_fields;
  };
  class Filler;

  std::vector<Index> indexes();
  bool lock();
  // Flushes the shared files when the database is shared, then releases
  // the write lock.
  void unlock();
  IndexList list() { return IndexList(panels_.index_list()); }
  uint64_t flags_position(const Index& index);
  // Takes the write lock, flushes the structure file and reads the flags
  // from it. False when the lock could not be had.
  bool read_flags(const Index& index, uint8_t& flags);
  // Writes the flags to the structure file (and the loaded definition) at
  // once; the lock is released unless `keep_lock`.
  void write_flags(const Index& index, uint8_t flags, bool keep_lock = false);
  void write_root(const Index& index, uint32_t root);
  // Whether another station that is filling the index is alive; shows
  // short text 120 and polls its flags.
  bool other_station_alive(const Index& index, uint8_t flags);
  bool fill(const Index& index, uint8_t flags, uint32_t count);
  uint32_t record_count();
  int data_file() { return data_file_number(panels_.current_panel()); }
  bool shared() { return storage_.files().network_mode(); }

  Storage& storage_;
  IndexEngine& engine_;
  const Collation& collation_;
  MaintenancePanels& panels_;
  MaintenanceDisplay& display_;
  int pass_state_ = kNoPass;
  bool further_sweep_ = false;
  KeyBuffer key_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_MAINTENANCE_H_
