// The report options editor: a menu of options on screen 370, chosen by
// one key each, with the current values beside them and the destination
// below. Every change marks the report changed and redraws the screen.
//
//   key  effect
//   1    printer off; or, for kinds 0..2, a port 1..8 asked with message
//        24 and the printer on (any other key changes nothing)
//   2    disk file off (kinds 0..2); or on, overwrite or append asked
//        with message 23, then the file name (label 232)
//   3    the order index, picked with message 86
//   4    record selection: keep the current one (message 116: the
//        report's own, else the record panels' current one) or define
//        one with the search form (Esc there changes nothing; a form left
//        empty takes the selection away); when the report comes to use
//        one, message 42 asks whether the records inside or outside it
//   5    option 5 on or off
//   6    kind 1 to a file: raw file on or off
//   7    page layout: top margin, page gap, left margin, page length on
//        row 10 at columns 34, 44, 54, 66, each with the picture "GZZ9"
//   8    kind, menu 82; kind 5 asks its two separators (244, 245, 246)
//   9    a report with a body: its name (row 1, column 10, 69 columns);
//        without a body: write the list-window fields
//   A    without a body: all fields but link markers
//   B    without a body: all fields but derived fields and link markers
//   Enter runs the report as it now stands (the caller runs it; the
//         list of reports comes back after the run).
//   Esc, F1, F7 (F9, F10) end the editor without a run.
//
// Exports (kinds 3 and up) always go to a disk file, kinds 3 and 4 as raw
// files; a printer destination without a port is port 1.

#ifndef ZQ_REPORTS_REPORT_OPTIONS_H_
#define ZQ_REPORTS_REPORT_OPTIONS_H_

#include <string>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "reports/report_host.h"
#include "reports/report_store.h"
#include "values/national_settings.h"

namespace zq {

class ReportOptions {
 public:
  static constexpr int kOptionsScreen = 370;
  static constexpr int kFileModeScreen = 23;
  static constexpr int kPortScreen = 24;
  static constexpr int kSelectionSideScreen = 42;
  static constexpr int kShellPrintText = 80;
  static constexpr int kKindScreen = 82;
  static constexpr int kIndexScreen = 86;
  static constexpr int kKeepSelectionScreen = 116;
  static constexpr int kScreenText = 225;
  static constexpr int kFirstPortText = 226;
  static constexpr int kAppendText = 230;
  static constexpr int kOverwriteText = 231;
  static constexpr int kFileLabelText = 232;
  static constexpr int kSeparatorsScreen = 244;
  static constexpr int kFirstSeparatorText = 245;
  static constexpr int kSecondSeparatorText = 246;

  static constexpr int kNameRow = 1;
  static constexpr int kNameColumn = 10;
  static constexpr int kNameWidth = 69;
  static constexpr int kFirstOptionRow = 3;
  static constexpr int kValueColumn = 52;
  static constexpr int kLayoutRow = 10;
  static constexpr int kLayoutColumns[4] = {34, 44, 54, 66};
  static constexpr int kDestinationRow = 16;
  static constexpr int kDestinationColumn = 14;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    ReportHost& host;
    const NationalSettings& national;
  };

  explicit ReportOptions(const Parts& parts) : p_(parts) {}

  enum class Ending { kDone, kRun };
  // Edits the report until an ending key; `report.changed` tells whether
  // it changed. kRun when the user asked for a run (Enter).
  Ending edit(LoadedReport& report);

  // What the editor asks of the record panels.
  ReportHost& host() { return p_.host; }

  // The destination line as the screen shows it (message texts joined).
  std::string destination_text(const ReportDefinition& d, const std::string& file_name);

 private:
  void draw(const LoadedReport& r);
  void choose_printer(ReportDefinition& d);
  void choose_file(LoadedReport& r);
  void choose_index(ReportDefinition& d);
  void choose_selection(LoadedReport& r);
  void edit_layout(ReportDefinition& d);
  void choose_kind(ReportDefinition& d);
  void edit_name(LoadedReport& r);
  // Reads one number through "GZZ9" at (row, col); nothing on Esc.
  std::optional<int> edit_number(int value, int row, int col, int max);
  uint8_t ask_separator(int text, uint8_t old);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_OPTIONS_H_
