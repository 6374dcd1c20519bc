// A panel is entered whose data file does not exist. Opening it would
// create an empty file and leave the indexes pointing at records that are
// gone, so screen 138 asks first:
//
//   2  start the panel again with no records: its indexes are reset and
//      get empty trees, and the data file is created when the panel opens
//      (only while this station may write the structure file)
//   1  the further recovery step (function 7 of group 3, when the program
//      has one and the database may be changed); then the file is looked
//      for again
//   0  give up: the panel is not entered
//
// A data file that is there but cannot be used (the last record of the
// panel's first index with a tree lies beyond its end) gets screen 154;
// one that cannot be opened is the file layer's error:
//
//   2  the panel's indexes rebuilt from the records there are
//   3  the data file closed and the full maintenance pass run
//      (2 and 3 only while this station may write the structure file)
//   1  the data file closed and the further recovery step run
//   0  give up
//
// After 1 to 3 the file is looked at again.

#ifndef ZQ_PANELS_DATA_FILE_RECOVERY_H_
#define ZQ_PANELS_DATA_FILE_RECOVERY_H_

#include <functional>
#include <string>

#include "console/dialogs.h"
#include "console/function_groups.h"
#include "platform/env.h"
#include "records/panel_store.h"
#include "storage/storage.h"

namespace zq {

class DataFileRecovery {
 public:
  static constexpr int kMissingDataFileScreen = 138;
  static constexpr int kUnusableDataFileScreen = 154;
  static constexpr int kRebuildPanel = 2;
  static constexpr int kRebuildAll = 3;
  static constexpr int kStartEmpty = 2;
  static constexpr int kFurtherStep = 1;
  static constexpr int kRecoveryGroup = 3;
  static constexpr int kRecoveryFunction = 7;

  struct Parts {
    Env& env;
    Storage& storage;
    PanelStore& panels;
    Dialogs& dialogs;
    FunctionGroups& groups;
    const bool& read_only;
    Keyboard& keyboard;
  };

  explicit DataFileRecovery(const Parts& parts) : p_(parts) {}

  // Resets a panel's indexes to empty trees; false when it could not.
  void set_reset(std::function<bool(int panel)> reset) { reset_ = std::move(reset); }
  // Rebuild a panel's indexes, and every index; false when cancelled.
  void set_rebuilds(std::function<bool(int panel)> panel, std::function<bool()> all) {
    rebuild_panel_ = std::move(panel);
    rebuild_all_ = std::move(all);
  }

  // True when the panel's data file exists and can be used, or the user
  // chose to start it again empty or to rebuild its indexes (`panel` is
  // then read again, with its new trees).
  bool ready(PanelDefinition& panel);

 private:
  bool structure_writable();
  bool create_empty_file(const PanelDefinition& panel, const std::string& path);
  bool usable(const PanelDefinition& panel, const std::string& path);
  // Screen 154; true to look at the file again.
  bool offer_repair(const PanelDefinition& panel);
  bool further_step();

  Parts p_;
  std::function<bool(int)> reset_;
  std::function<bool(int)> rebuild_panel_;
  std::function<bool()> rebuild_all_;
};

}  // namespace zq

#endif  // ZQ_PANELS_DATA_FILE_RECOVERY_H_
