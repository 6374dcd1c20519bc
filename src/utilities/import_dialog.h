// The import dialog of the record screen (Shift+F10, while a record is
// viewed): the options of an import asked one after another, then the
// records of the file stored into the current panel (record_import.h)
// while the counts are shown.
//
//   file name     short text 97; a file that cannot be opened: its name
//                 and short text 159
//   kind          screen 421: 1 delimited text, 2 merge file, 0 cancel
//   separators    delimited text only, screen 411: two characters typed
//                 (the first the field separator, the second the record
//                 separator; none or a blank: records end at line ends);
//                 left as offered, "," for CSV
//   mode          screen 423: 1 every record added, 2 only records whose
//                 key is new, 3 records whose key is found updated
//   index         modes 2 and 3 when the panel has more than one index:
//                 screen 413, a digit
//   field order   screen 425: numbers separated by commas, 255 skipping a
//                 column; empty: the panel's fields in order
//   rejects file  screen 415: a file the database may write, or none
//   the run       screens 99, 103 and 107 at rows 3 to 5 with the counts
//                 added, rejected and found by key; Esc or F1 stops after
//                 the record being stored; at the end short text 201 at
//                 row 6, a beep and a key

#ifndef ZQ_UTILITIES_IMPORT_DIALOG_H_
#define ZQ_UTILITIES_IMPORT_DIALOG_H_

#include <functional>
#include <optional>
#include <string>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "exchange/record_import.h"
#include "panels/record_screen.h"
#include "platform/env.h"
#include "records/panel_store.h"
#include "storage/storage.h"
#include "utilities/file_prompt.h"
#include "values/national_settings.h"

namespace zq {

class ImportDialog final : public ImportProgress {
 public:
  static constexpr int kKindScreen = 421;
  static constexpr int kSeparatorsScreen = 411;
  static constexpr int kModeScreen = 423;
  static constexpr int kIndexScreen = 413;
  static constexpr int kFieldOrderScreen = 425;
  static constexpr int kRejectsScreen = 415;
  static constexpr int kAddedScreen = 99;
  static constexpr int kRejectedScreen = 103;
  static constexpr int kFoundScreen = 107;
  static constexpr int kCantOpenText = 159;
  static constexpr int kFinishedText = 201;
  // Where the answers are typed, and the counts stand.
  static constexpr int kInputRow = 4;
  static constexpr int kInputColumn = 3;
  static constexpr int kFirstCountRow = 3;
  static constexpr int kCountColumn = 40;
  static constexpr int kFinishedRow = 6;

  struct Parts {
    Env& env;
    Storage& storage;
    PanelStore& panels;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    RecordScreen& records;
    const NationalSettings& national;
    const bool& read_only;
    // The write lock is refused: true to ask again.
    std::function<bool()> lock_retry;
  };

  explicit ImportDialog(const Parts& parts) : p_(parts) {}

  // The dialog and the import into the current panel; 0.
  int run();

  // ImportProgress.
  void counts(const ImportCounts& counts) override;
  bool stop_requested() override;

 private:
  // Options asked for after the file; nothing when the user cancelled.
  std::optional<ImportOptions> ask_options(const PanelDefinition& panel,
                                           FilePrompt& prompt);
  // The line typed on screen n, or `offered` when it was left as it was.
  std::string ask_line(int screen, std::string_view offered);
  void show_counts_labels();

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_IMPORT_DIALOG_H_
