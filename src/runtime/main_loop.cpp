// The main loop, the loop inside an open database, and the group functions
// the runtime itself provides.

#include "platform/control.h"
#include "platform/dos_path.h"
#include "storage/database_locks.h"
#include "runtime/program.h"
#include "utilities/import_dialog.h"

namespace zq {
namespace {

// Group and function numbers the loops call.
constexpr int kOpenDatabaseGroup = 4, kOpenDatabaseFunction = 21;
constexpr int kBatchGroup = 6, kBatchFunction = 27;
constexpr int kPanelMenuGroup = 11, kPanelMenuFunction = 1;
constexpr int kRecordWorkGroup = 1, kRecordWorkFunction = 1;
constexpr int kListsGroup = 11, kFirstReportFunction = 42;
constexpr int kBuildNewIndexesFunction = 4;
constexpr int kLogInLookupFunction = 17, kLogInLookupWrapperFunction = 19;
constexpr int kHelpGroup = 9, kShellMenuFunction = 11, kHelpViewerFunction = 23;
constexpr int kUtilitiesGroup = 2, kUtilitiesMenuFunction = 8;
// Shift+F10 on the record screen.
constexpr int kImportDialogFunction = 53;

}  // namespace

void Program::define_group_functions() {
  groups_.define(kOpenDatabaseGroup, kOpenDatabaseFunction,
                 [this](GroupCalls::Args args) {
                   return opener_.open_database_step(args.empty() ? 0 : args[0]);
                 });
  groups_.define(kPanelMenuGroup, kPanelMenuFunction, [this](GroupCalls::Args) {
    // A database with its own menus starts in them, once per opening; an
    // entry may hand over to the panel list, leaving them ends the work in
    // the database.
    if (!state_.user_menus_offered) {
      state_.user_menus_offered = true;
      if (menu_store_.has_first_menu() &&
          menu_runner_.run() == MenuRunner::Outcome::kLeft) {
        return 0;
      }
    }
    return panel_list_.start_up_choice(state_.switches.start_panel, !state_.session.read_only);
  });
  groups_.define(kRecordWorkGroup, kRecordWorkFunction, [this](GroupCalls::Args args) {
    update_calc_conventions();
    // The panel, the field to start on and the requested mode (3: a new
    // record; 7: the first record).
    auto arg = [&](size_t i) { return i < args.size() ? static_cast<int>(args[i]) : 0; };
    return record_screen_.open_panel(arg(0), arg(1), arg(2));
  });
  // The database passwords: setting them, the question, the check at open.
  groups_.define(DatabasePasswords::kGroup, DatabasePasswords::kSettingsFunction,
                 [this](GroupCalls::Args) {
                   passwords_.password_settings();
                   return 0;
                 });
  // The entries for numbered calls: the password typed waits in
  // passwords_ for its caller to take.
  groups_.define(DatabasePasswords::kGroup, DatabasePasswords::kEntryFunction,
                 [this](GroupCalls::Args) { return passwords_.password_entry_call(); });
  groups_.define(DatabasePasswords::kGroup, DatabasePasswords::kTwiceFunction,
                 [this](GroupCalls::Args) { return passwords_.password_twice_call(); });
  groups_.define(
      DatabasePasswords::kGroup, DatabasePasswords::kAskFunction,
      [this](GroupCalls::Args) { return passwords_.ask_database_password(); });
  groups_.define(
      DatabasePasswords::kGroup, DatabasePasswords::kAtOpenFunction,
      [this](GroupCalls::Args) { return passwords_.check_passwords_at_open(); });
  groups_.define(DatabaseOpener::kLoginGroup, DatabaseOpener::kLoginFunction,
                 [this](GroupCalls::Args) { return log_in_.log_in(); });
  // Index maintenance: the full pass (continuing an interrupted one), the
  // new indexes of a panel, and a fresh pass for an empty index file.
  groups_.define(DatabaseOpener::kMaintenanceGroup, DatabaseOpener::kMaintenancePassFunction,
                 [this](GroupCalls::Args) { return index_upkeep_.rebuild_all() ? 0 : 1; });
  groups_.define(DatabaseOpener::kMaintenanceGroup, kBuildNewIndexesFunction,
                 [this](GroupCalls::Args args) {
                   return index_upkeep_.build_new_indexes(args.empty() ? panels_.current_number()
                                                                       : args[0])
                              ? 0
                              : 1;
                 });
  groups_.define(DatabaseOpener::kMaintenanceGroup, DatabaseOpener::kBuildIndexesFunction,
                 [this](GroupCalls::Args) { return index_upkeep_.build_index_file() ? 0 : 1; });
  // The log-in look-up for other groups: the code of log_in_lookup (k is
  // the argument); the values themselves are read from the LogIn object.
  for (const int f : {kLogInLookupFunction, kLogInLookupWrapperFunction}) {
    groups_.define(kOpenDatabaseGroup, f, [this](GroupCalls::Args args) {
      return log_in_.log_in_lookup(args.empty() ? 2 : args[0]).code;
    });
  }
  // The panel designer: for a panel not laid out yet, and on request
  // (the arguments: the scan code of the key, the panel, the field).
  groups_.define(PanelDesigner::kGroup, PanelDesigner::kWhenNotLaidOutFunction,
                 [this](GroupCalls::Args args) {
                   panel_designer_.design_unless_laid_out(
                       args.empty() ? panels_.current_number() : args[0]);
                   return 0;
                 });
  groups_.define(PanelDesigner::kGroup, PanelDesigner::kOnRequestFunction,
                 [this](GroupCalls::Args args) {
                   const uint8_t scan =
                       args.empty() ? 0 : static_cast<uint8_t>(args[0]);
                   panel_designer_.design(
                       args.size() > 1 ? args[1] : panels_.current_number(), scan,
                       args.size() > 2 ? args[2] : 0);
                   return 0;
                 });
  groups_.define(kUtilitiesGroup, kUtilitiesMenuFunction,
                 [this](GroupCalls::Args) { return utilities_menu_.run(); });
  groups_.define(kUtilitiesGroup, kImportDialogFunction, [this](GroupCalls::Args) {
    update_calc_conventions();
    return ImportDialog({env_, storage_, panels_, screen_, windows_, keyboard_, messages_,
                         dialogs_, record_screen_, settings_.numbers, state_.session.read_only,
                         apply_options().lock_retry})
        .run();
  });
  groups_.define(kBatchGroup, kBatchFunction, [this](GroupCalls::Args) {
    return batch_run() ? 0 : 1;
  });
  groups_.define(kPanelMenuGroup, 6, [this](GroupCalls::Args) { return panel_list_.choose(); });
  // Dialling the number shown in a field or on a list line.
  groups_.define(kDialGroup, kDialFieldFunction, [this](GroupCalls::Args args) {
    if (args.size() == 3) dialler_.dial_field_at_cursor(args[0], args[1], args[2]);
    return 0;
  });
  groups_.define(kDialGroup, kDialListLineFunction, [this](GroupCalls::Args args) {
    if (args.size() >= 2) dialler_.dial_from_list_line(args[0], args[1], args.subspan(2));
    return 0;
  });
  // The hot-key functions: the shell menu (Ctrl+F1) and the help viewer
  // (F3).
  groups_.define(kHelpGroup, kShellMenuFunction,
                 [this](GroupCalls::Args) { return shell_menu_.run() ? 1 : 0; });
  groups_.define(kHelpGroup, kHelpViewerFunction, [this](GroupCalls::Args) {
    help_viewer_.run();
    return 0;
  });
}

void Program::run_hot_key(int function) { groups_.call(function, kHelpGroup); }

void Program::main_loop(int restart) {
  for (;;) {
    state_.status_word &= static_cast<uint16_t>(~0x00C0);
    panels_.forget();  // the current panel was the last database's
    state_.user_menus_offered = false;
    const int32_t result = groups_.call(kOpenDatabaseFunction, kOpenDatabaseGroup, {restart});
    if (result == 0 && record_screen_.finish_interrupted_change()) {
      if (state_.run_mode == kBatch) {
        // The exit status says whether every transaction was applied.
        if (groups_.call(kBatchFunction, kBatchGroup) != 0) set_ending_on_error();
        quit_program();
      }
      database_loop();
    } else if (state_.run_mode == kBatch) {
      set_ending_on_error();  // the batch's database could not be opened
      quit_program();
    }
    if (state_.run_mode == kBatch || state_.fixed_database) quit_program();
    restart = 0;
    break_check_();
  }
}

bool Program::batch_run() {
  update_calc_conventions();
  ApplyTarget target{env_,
                     storage_,
                     panels_,
                     record_screen_.open_panels(),
                     record_screen_.changes(),
                     record_screen_.entry(),
                     settings_.numbers};
  return run_batch(target, *state_.batch_input, output_, apply_options());
}

ApplyOptions Program::apply_options() {
  ApplyOptions options;
  options.log_path = join_path(state_.home_directory, "ZQ{LOG}.PRB");
  options.reports = &report_run_;
  auto attempts = std::make_shared<int>(0);
  options.lock_retry = [this, attempts] {
    if (++*attempts >= DatabaseLocks::kWriteLockAttempts) return false;
    pause(DatabaseLocks::kRetryPauseUnits);
    return true;
  };
  return options;
}

void Program::journal_notice(int message) {
  if (output_.console_via_dos()) {
    output_.type(messages_.short_text_plain(message));
    output_.newline();
  } else {
    // The store that tells it still holds the write lock: shown, not
    // waited on, so that no other station waits on this user.
    messages_.message_text(message);
  }
}

void Program::database_loop() {
  // Selections belong to the panels of one database.
  record_search_.forget();
  for (;;) {
    const int32_t panel = groups_.call(kPanelMenuFunction, kPanelMenuGroup);
    if (panel != 0 && state_.switches.start_action == CommandLine::kReportStartAction) {
      // /XR: the first report of the start panel runs, unasked.
      update_calc_conventions();
      panels_.select(panel);
      groups_.call(kFirstReportFunction, kListsGroup);
    } else if (panel != 0) {
      groups_.call(kRecordWorkFunction, kRecordWorkGroup, {panel});
    }
    state_.status_word &= static_cast<uint16_t>(~0x00C0);
    if (state_.switches.start_action != 0) quit_program();
    if (panel == 0) return;
    break_check_();
  }
}

}  // namespace zq
