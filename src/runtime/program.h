// The program: owns every subsystem, wires them together, and runs the
// start-up, the main loop and the orderly ends.
//
// Control flow:
//   run -> machine start -> start_up -> main_loop (restart 0)
//   main_loop: open-database step (function 21 of group 4) -> database_loop
//              -> back to the open-database step
//   database_loop: panel menu (function 1 of group 11) -> record work on the
//              chosen panel (function 1 of group 1) -> back to the menu
//   an ErrorAbort anywhere -> ErrorPath -> main_loop (restart 1) or the end
//   every end -> final_exit -> ProgramExit, caught in run.

#ifndef ZQ_RUNTIME_PROGRAM_H_
#define ZQ_RUNTIME_PROGRAM_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builders/program_defaults.h"
#include "calc/evaluator.h"
#include "comm/modem_dialler.h"
#include "console/console_notices.h"
#include "console/database_opener.h"
#include "console/database_passwords.h"
#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/program_control.h"
#include "console/running_settings.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/status_line.h"
#include "console/system_file.h"
#include "console/windows.h"
#include "exchange/transaction_journal.h"
#include "lists/help_viewer.h"
#include "lists/shell_menu.h"
#include "menus/menu_editor.h"
#include "menus/menu_editor_screen.h"
#include "menus/menu_runner.h"
#include "menus/menu_store.h"
#include "runtime/program_menu_actions.h"
#include "runtime/program_text_editor.h"
#include "panels/index_chooser.h"
#include "panels/index_upkeep.h"
#include "panels/log_in.h"
#include "panels/panel_designer.h"
#include "panels/field_list.h"
#include "panels/panel_list.h"
#include "panels/record_screen.h"
#include "platform/break_check.h"
#include "platform/env.h"
#include "records/field_calculations.h"
#include "records/panel_store.h"
#include "reports/printer_channel.h"
#include "reports/report_list.h"
#include "reports/report_options.h"
#include "runtime/batch_run.h"
#include "runtime/built_in_texts.h"
#include "runtime/console_calc_messages.h"
#include "runtime/error_path.h"
#include "runtime/group_calls.h"
#include "runtime/panel_report_host.h"
#include "runtime/program_menu_actions.h"
#include "runtime/program_report_run.h"
#include "runtime/run_state.h"
#include "runtime/scratch_files.h"
#include "storage/storage.h"
#include "utilities/settings_menu.h"
#include "utilities/utilities_menu.h"

namespace zq {

struct ProgramOptions {
  // The markup letter of the second character attribute: 'u' or 'i'.
  char second_attribute_letter = 'u';
};

class Program final : public ProgramControl, private HotKeys {
 public:
  // The delay unit the pauses count in: the one the storage uses.
  static constexpr int kDelayUnitMs = StorageNotices::kDelayUnitMs;

  Program(Env& env, ProgramOptions options);
  ~Program() override;

  // Exit statuses: an end the user chose (or Ctrl-Break), and an end on an
  // error, so that scripts can tell them apart.
  static constexpr int kExitNormal = 0;
  static constexpr int kExitError = 1;

  // Runs the program over its arguments; returns the exit status.
  int run(const std::vector<std::string>& arguments);

  // A text to show on the plain terminal once the screen is given back
  // (why the program ended, when it ended on an error).
  const std::string& exit_notice() const { return exit_notice_; }

  // ProgramControl.
  [[noreturn]] void quit_program() override;
  void set_ending_on_error() override { exit_status_ = kExitError; }
  void pause(int units) override;

  [[noreturn]] void final_exit();
  // final_exit with the error status.
  [[noreturn]] void final_exit_after_error();
  [[noreturn]] void fatal_stop(int number, std::string_view where);

  // For tests.
  const RunState& state() const { return state_; }
  const RunningSettings& settings() const { return settings_; }
  GroupCalls& groups() { return groups_; }
  Screen& screen() { return screen_; }

 private:
  // Start-up (start_up.cpp).
  void machine_start();
  // The defaults this program file carries (a copy made by a builder).
  void take_built_in_defaults();
  void report_damaged_defaults();
  [[noreturn]] void run_builder();
  void start_up(const std::string& tail);
  void cold_start();
  [[noreturn]] void end_with(std::string_view text);
  void take_database_argument();
  void locate_system_file();
  bool open_system_file_at(const std::string& path);
  void load_national_tables();
  void choose_structure_file_name();
  void choose_work_directory();
  void create_scratch_files();
  void remove_scratch_files();

  // The loops (main_loop.cpp).
  void main_loop(int restart);
  void database_loop();
  void define_group_functions();
  // report_functions.cpp
  void define_report_functions();
  // list_functions.cpp: the definition lists' functions of groups 8 and
  // 11 that are not the report functions.
  void define_list_functions();
  // The saved selection of a report the user chooses from the list, for
  // the batch deletion on `panel`, its conditions shown (function 15 of
  // group 11); empty when none.
  std::vector<uint8_t> chosen_report_selection(int panel);
  // A calculated value written in a report body: true when it compiles,
  // else the compiler's error has been shown.
  bool calculation_compiles(std::span<const uint8_t> source);
  // The field designer's calculation editor over `panel`'s fields: the
  // written source and its code, or nothing when left unsaved.
  std::optional<FieldOptionsMenu::Written> write_field_calculation(
      int panel, std::span<const uint8_t> source);
  // Opens report n as the report of `panel` and runs it, after its options
  // editor when `with_options`; 1 when the run did its work.
  int open_and_run_report(int number, int panel, bool with_options);
  // The batch run over the open database (function 27 of group 6): true
  // when every transaction of the batch file was applied.
  bool batch_run();
  // How a transaction file is applied: the log in the home directory,
  // report transactions run here, the write lock asked for again a while.
  ApplyOptions apply_options();
  // A notice of the transaction journal.
  void journal_notice(int message);

  // Puts the running national settings into the calculations.
  void update_calc_conventions();

  // field_help_edit.cpp
  // Function 31 of group 5: the help text of the field being entered
  // (now at `current`, 0 none) edited in the message window and stored in
  // the field's descriptor; the new position when it changed.
  std::optional<uint32_t> edit_field_help(uint32_t current);

  // HotKeys.
  void run_hot_key(int function) override;

  Env& env_;
  ProgramOptions options_;
  BreakCheck break_check_;
  Screen screen_;
  StatusLine status_line_;
  Output output_;
  Windows windows_;
  Keyboard keyboard_;
  ScreenText screen_text_;
  Messages messages_;
  Dialogs dialogs_;
  ConsoleNotices notices_;
  Storage storage_;
  SystemFile system_file_;
  RunningSettings settings_;
  GroupCalls groups_;
  ErrorPath error_path_;
  ScratchFiles scratch_;
  ProgramDefaults defaults_;
  // What was wrong with the defaults of this program file; "" when sound.
  std::string damaged_defaults_;
  RunState state_;
  DatabaseOpener opener_;
  DatabasePasswords passwords_;
  PanelStore panels_;
  PanelList panel_list_;
  FieldList field_list_;
  Collation collation_;
  CalcConventions calc_conventions_;
  ConsoleCalcMessages calc_messages_;
  CalcEvaluator evaluator_;
  FieldCalculations calculations_;
  RecordScreen record_screen_;
  LogIn log_in_;
  IndexUpkeep index_upkeep_;
  ModemDialler dialler_;
  RecordSearch record_search_;
  PanelReportHost report_host_;
  PrinterChannel printer_;
  ReportOptions report_options_;
  ReportList report_list_;
  // Report runs: from the options editor, group 11 function 44 and the
  // report transactions of a batch run.
  ProgramReportRun report_run_;
  TransactionJournal journal_;
  // Menu screen texts and fields' own help texts.
  ProgramTextEditor text_editor_;
  HelpViewer help_viewer_;
  ShellMenu shell_menu_;
  MenuStore menu_store_;
  ProgramMenuActions menu_actions_;
  MenuRunner menu_runner_;
  MenuEditor menu_editor_;
  MenuEditorScreen menu_editor_screen_;
  IndexChooser index_chooser_;
  UtilitiesMenu utilities_menu_;
  SettingsMenu settings_menu_;
  PanelDesigner panel_designer_;
  std::string exit_notice_;
  int exit_status_ = kExitNormal;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_PROGRAM_H_
