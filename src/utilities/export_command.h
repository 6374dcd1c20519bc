// Key A of the utilities menu: records of every panel, or of the panels
// the user picks, written as record-created transactions that the apply
// command (key 8, or a batch run) stores again.
//
//   screen 318   1 every panel, 2 panels picked from the list (screen 292
//                over the panel list, one after another until Esc)
//   file name    a file the database may write; when it exists screen 328
//                offers 1 overwrite, 2 add to its end, 0 cancel; open
//                errors: short text 157 (create) or 156 (open) with the name
//   progress     short text 240 with the panel and the record number
//   stopping     Esc or F1 asks screen 419; a disk with fewer than two
//                128-byte units free stops the export with screen 409
//   the end      short text 114 (done) or 146 (stopped), then a key
//
// Each record's header carries its record number, and the first record
// of a panel also the date. The records go out as they are stored, but
// for their totals: each goes out less what the exported records post
// into it, since applying them posts it again (exchange/posted_totals.h).

#ifndef ZQ_UTILITIES_EXPORT_COMMAND_H_
#define ZQ_UTILITIES_EXPORT_COMMAND_H_

#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "exchange/posted_totals.h"
#include "panels/panel_list.h"
#include "platform/env.h"
#include "records/panel_store.h"
#include "reports/report_file.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "utilities/file_prompt.h"
#include "values/national_settings.h"

namespace zq {

class ExportCommand {
 public:
  static constexpr int kWhichPanelsScreen = 318;
  static constexpr int kPickPanelScreen = 292;
  static constexpr int kFileExistsScreen = 328;
  static constexpr int kDiskFullScreen = 409;
  static constexpr int kStopScreen = 419;
  static constexpr int kProgressText = 240;
  static constexpr int kProgressRow = 3;
  static constexpr int kProgressColumn = 3;
  static constexpr int kCompletedText = 114;
  static constexpr int kStoppedText = 146;
  static constexpr int kCantOpenText = 156;
  static constexpr int kCantCreateText = 157;
  // Free 128-byte units below which the export stops.
  static constexpr uint64_t kLeastFreeUnits = 2;
  // The pause after the disk-full screen, in delay units.
  static constexpr int kDiskFullPauseUnits = 250;

  struct Parts {
    Env& env;
    Storage& storage;
    PanelStore& panels;
    PanelList& panel_list;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    FilePrompt& prompt;
    const NationalSettings& national;
    const CharacterTable& collating;
    const CharacterTable& upper_case;
    // Waits the given delay units.
    std::function<void(int units)> pause;
  };

  explicit ExportCommand(const Parts& parts) : p_(parts) {}

  void run();

 private:
  enum class Outcome { kDone, kStopped, kFailed };

  std::vector<int> chosen_panels();
  Outcome write_panel(ReportFile& file, const PanelDefinition& panel,
                      const PostedSums& sums);
  void show_progress(int panel, uint32_t record);
  bool user_stops();
  void tell(int text);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_EXPORT_COMMAND_H_
