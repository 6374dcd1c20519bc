// The report list and the report functions of group 11: listing,
// creating, deleting, opening, leaving and saving reports.
//
// The list shows 16 reports at a time from row 8, each its name (cut at
// 76 characters) and, at column 76, "P" and the panel it belongs to. Up
// and Down move by one, PgUp and PgDn by 16, Home and End to the ends;
// Enter or Tab chooses. When the database may be changed, Ins makes a new
// report, "R" (or command 51) saves the report being edited and Del
// deletes the one under the cursor: never report 1, and not while any
// station has a report open (short text 30). "B" opens the body of the
// report under the cursor in the long-text editor (view only when the
// database may not be changed, or the master password asked as it opens
// is refused). Esc, F1 and F7 leave.
//
// A report is edited in a working copy; the stored report changes only
// when the copy is saved. Opening a report for editing counts it in the
// structure file's shared count of open reports, leaving it counts it
// out, so that no station deletes reports while another edits one.
//
// A changed copy is never dropped unasked: when another station keeps
// the locks as the copy is to be stored (leaving the report, or "R"),
// screen 371 says it was not saved and offers to try again or to discard
// the changes; the copy stays until the user has chosen.

#ifndef ZQ_REPORTS_REPORT_LIST_H_
#define ZQ_REPORTS_REPORT_LIST_H_

#include <functional>
#include <optional>
#include <span>

#include "console/access_checks.h"
#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "editor/console_editor_host.h"
#include "editor/long_text_editor.h"
#include "editor/text_buffer.h"
#include "reports/report_options.h"
#include "reports/report_store.h"
#include "storage/storage.h"

namespace zq {

class ReportList {
 public:
  static constexpr int kFirstRow = 8;
  static constexpr int kRows = 16;
  static constexpr int kNameWidth = 76;
  static constexpr int kPanelColumn = 76;
  static constexpr int kListScreen = 114;
  static constexpr int kDeleteScreen = 150;
  static constexpr int kReportOpenText = 30;
  static constexpr int kSaveCommand = 51;
  static constexpr int kNotSavedScreen = 371;
  // The calculation editor of a body's calculated value: the text in rows
  // 1 to 16, screen 54 in the message window below.
  static constexpr int kCalculationScreen = 54;
  static constexpr int kCalculationRows = 16;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    FunctionGroups& groups;
    Storage& storage;
    ReportOptions& options;
    const bool& read_only;
    // Asked before a report is made, saved or deleted.
    AccessChecks& access;
    // Runs the report being worked on when the options editor asks for a
    // run; empty: no runs.
    std::function<void(LoadedReport&)> run;
    // The field list that F4 and the code menus of a body choose fields
    // from; null: they signal that it is missing.
    FieldChooser* fields = nullptr;
    // Compiles a written calculation (a stored text): true when it
    // compiles, else the error has been shown. Empty: not checked here
    // (the run names a calculation that does not compile).
    std::function<bool(std::span<const uint8_t> source)> calculation_compiles;
  };

  explicit ReportList(const Parts& parts) : p_(parts) {
    editor_host_.set_field_chooser(p_.fields);
  }

  // Function 3: the list from the current report; the chosen report is
  // opened and its options edited, then it is left (saved when changed).
  // When the editor ends with a run, the report runs and the list comes
  // back, its cursor on that report.
  // `panel` is the panel being worked in. Returns the report or 0.
  int work_on_reports(int panel);
  // Function 11: the list from the first report; the chosen report is
  // loaded, not opened. Returns its number or 0.
  int choose(int panel);
  // Function 12: report n into the working copy.
  void load(int number);
  // Function 13: the working copy back to its report.
  void save();
  // Function 40: a new report for `panel`, opened.
  int create_and_open(int panel);
  // Function 41: report n opened for editing (0: no report). A saved
  // record selection made for a panel other than `panel` (the one worked
  // in; 0: none) is dropped from the working copy, and with it the use of
  // a selection; the item goes when the report is left.
  void open(int number, int panel = 0);
  // Function 2: the current report left, saved when changed.
  void leave();
  // Function 10: the working copy of a report loaded but not opened is
  // let go (an opened report is let go by leaving it, which also counts
  // it out).
  void release_loaded();
  // Function 43: the first report of `panel`, or 0.
  int first_of_panel(int panel);
  // Function 14: the merge-form builder (merge_form_builder.h) over the
  // current report's body: the body being edited when the editor is
  // open on it, else the working copy's. The report becomes a raw file
  // written to disk, and is marked changed.
  void build_merge_form();
  // Function 7: the shared count of open reports back to 0, for the only
  // station that has the database open (a count left by a station that
  // stopped without leaving its report goes away).
  void reset_use_count();

  // The calculation editor over the fields of `panel`, opened on
  // `source` (empty: a new calculation) and written again until it
  // compiles. The written source, empty when the user emptied it, or
  // nothing when it was left unsaved.
  std::optional<std::vector<uint8_t>> write_calculation(
      int panel, std::span<const uint8_t> source);

  int current() const { return current_; }
  LoadedReport* working() { return working_ ? &*working_ : nullptr; }

 private:
  int list(int panel, int start, bool offer_changes);
  void draw(int count, int selected, int first_shown);
  void delete_report(int number);
  // Opens report n, edits its body in the working copy and leaves the
  // report, which stores a changed body.
  void edit_body(int number);
  bool may_change() const;
  // The text object's bytes, the object freed (empty for 0).
  static std::vector<uint8_t> take_text(ObjectStore& scratch, uint32_t text);
  // The request of a report text of the working copy edited into the
  // scratch store, in rows 1 to `height`, taking field codes of `panel`.
  EditRequest text_request(ObjectStore& scratch, int height, int panel) const;
  // The source of a calculated value written in the long-text editor,
  // written again until it compiles, starting from the scratch object
  // `start` (0: none; freed once read); nothing when it was left unsaved.
  std::optional<std::vector<uint8_t>> write_calculation(ObjectStore& scratch, int panel,
                                                        uint32_t start);
  // Stores the working copy under the locks, counting this station's open
  // report out when `count_out`. When the locks are refused and the copy
  // holds changes, screen 371 asks again until the copy is stored (true)
  // or the user discards the changes (false). An unchanged copy refused
  // the locks is not asked about (false).
  bool store_working_copy(bool count_out);
  ReportStore store() { return ReportStore(p_.storage.structure_store()); }
  void flush();

  Parts p_;
  int current_ = 0;
  std::optional<LoadedReport> working_;
  // Opening the current report raised the shared count, so leaving it
  // lowers it.
  bool counted_in_ = false;
  // The body editor is open on the working copy's body.
  bool body_open_ = false;
  // The editor of report bodies.
  TextBuffer text_buffer_{p_.storage.files()};
  ConsoleEditorHost editor_host_{p_.keyboard,
                                 p_.dialogs,
                                 nullptr,
                                 p_.groups,
                                 [this] { p_.keyboard.error_signal(); },
                                 &p_.messages,
                                 &p_.windows};
  LongTextEditor body_editor_{text_buffer_, p_.screen, editor_host_};
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_LIST_H_
