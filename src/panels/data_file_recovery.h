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
  };

  explicit DataFileRecovery(const Parts& parts) : p_(parts) {}

  // Resets a panel's indexes to empty trees; false when it could not.
  void set_reset(std::function<bool(int panel)> reset) { reset_ = std::move(reset); }

  // True when the panel's data file exists, or the user chose to start it
  // again empty (`panel` is then read again, with its new trees).
  bool ready(PanelDefinition& panel);

 private:
  bool structure_writable();
  bool create_empty_file(const PanelDefinition& panel, const std::string& path);

  Parts p_;
  std::function<bool(int)> reset_;
};

}  // namespace zq

#endif  // ZQ_PANELS_DATA_FILE_RECOVERY_H_
