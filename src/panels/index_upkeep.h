// Index maintenance on the open database: the panels and the screen as
// the maintenance engine of the storage layer needs them, and the passes
// the program runs (building a missing index file, the full pass, the new
// indexes of a panel).

#ifndef ZQ_PANELS_INDEX_UPKEEP_H_
#define ZQ_PANELS_INDEX_UPKEEP_H_

#include <memory>
#include <optional>
#include <vector>

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/program_control.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "panels/progress_line.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "storage/collation.h"
#include "storage/index_maintenance.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

class IndexUpkeep {
 public:
  // Where the progress line stands.
  static constexpr int kProgressRow = ProgressLine::kRow;

  struct Parts {
    Storage& storage;
    PanelStore& panels;
    const Collation& collation;
    Screen& screen;
    ScreenText& text;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    ProgramControl& program;
    const NationalSettings& national;
  };

  explicit IndexUpkeep(const Parts& parts);
  ~IndexUpkeep();

  // The full pass over every panel; it continues an interrupted pass when
  // the index file's maintenance marker is set. False when cancelled.
  bool rebuild_all();
  // The index file holds nothing yet: a fresh full pass fills it.
  bool build_index_file();
  // The indexes of `panel` that have no tree yet get one, filled.
  bool build_new_indexes(int panel);
  // The indexes of `panel` emptied and filled again.
  bool rebuild_panel(int panel);
  // The data file of `panel` is gone: its indexes are reset and get empty
  // trees, so that the panel starts again with no records.
  bool reset_for_missing_data_file(int panel);

 private:
  class Panels;
  class Display;

  IndexMaintenance& maintenance();

  Parts p_;
  std::unique_ptr<Panels> panels_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<IndexMaintenance> maintenance_;
};

}  // namespace zq

#endif  // ZQ_PANELS_INDEX_UPKEEP_H_
