/*
 * Builds the program's subsystems, carries the outermost run and error loop, and holds the ways
 * the program ends. The constructor wires the members to one another, largely by reference and by
 * callbacks into this object, then registers the handlers and the group functions that main_loop
 * calls. run starts the machine once and keeps main_loop going; an ErrorAbort goes through the
 * error path, which either re-enters the loop or ends the program. The ends shown here meet in
 * final_exit, which throws ProgramExit, and run turns that into the exit status. The status must
 * therefore be set before final_exit is called, since it does not return.
 */
#include "runtime/program.h"

#include "platform/control.h"

namespace zq {
namespace {

// The utilities menu, which a menu's maintenance entry opens.
constexpr int kUtilitiesGroup = 2, kUtilitiesMenuFunction = 8;
// Editing a field's own help text is function 31 of group 5.
constexpr int kFieldHelpGroup = 5;

}  // namespace

// Members are built in the order program.h declares them, whatever the order here. settings_,
// groups_ and state_ are not in this list but are declared before opener_, so they already exist
// when later members take parts of them. Some callbacks name members declared further down
// (report_list_ uses report_run_, utilities_menu_ uses settings_menu_); that works because the
// members are reached through this when the callback runs, so a constructor must not call such a
// callback itself. Moving a member in program.h means checking who uses it here.
Program::Program(Env& env, ProgramOptions options)
    : env_(env),
      options_(options),
      break_check_(env.break_flag()),
      screen_(env.console()),
      status_line_(screen_, env),
      output_(screen_, status_line_, env.console()),
      windows_(screen_, output_, status_line_),
      keyboard_(env.console(), screen_, status_line_, output_, break_check_),
      screen_text_(screen_),
      messages_(screen_, windows_, keyboard_, screen_text_),
      dialogs_(screen_, windows_, keyboard_, messages_),
      notices_(messages_, output_, *this, keyboard_),
      storage_(env, notices_, storage_options_from(env)),
      system_file_(storage_.system_store()),
      error_path_(screen_, output_, windows_, keyboard_, messages_),
      scratch_(env),
      opener_({env, storage_, screen_, windows_, output_, keyboard_, status_line_,
               messages_, dialogs_, screen_text_, *this, groups_},
              state_.session, settings_),
      passwords_({storage_, screen_, windows_, keyboard_, messages_}, state_.session),
      panels_(storage_),
      panel_list_({screen_, windows_, keyboard_, messages_, dialogs_, screen_text_, panels_,
                   storage_, passwords_}),
      field_list_({screen_, windows_, keyboard_, messages_, panels_, settings_.numbers}),
      collation_(settings_.tables.collating, settings_.tables.upper_case),
      calc_messages_(messages_),
      evaluator_(calc_conventions_, calc_messages_, env),
      calculations_(storage_, panels_, evaluator_, collation_, settings_.numbers),
      record_screen_({env, storage_, screen_, windows_, keyboard_, messages_, dialogs_,
                      screen_text_, panels_, groups_, calculations_, collation_,
                      settings_.numbers, state_.session.read_only, passwords_,
                      [this](int panel) { return chosen_report_selection(panel); }}),
      log_in_({env, storage_, screen_, keyboard_, messages_, dialogs_, panels_,
               collation_, groups_},
              state_.session),
      index_upkeep_({storage_, panels_, collation_, screen_, screen_text_, windows_,
                     keyboard_, messages_, *this, settings_.numbers}),
      dialler_({env, screen_, windows_, keyboard_, messages_, dialogs_,
                state_.switches.com_port, state_.switches.pulse_dialling}),
      record_search_({storage_, screen_, windows_, keyboard_, messages_, dialogs_,
                      screen_text_, panels_, settings_.numbers}),
      report_host_(panels_, record_search_),
      printer_(
          {env, env.console(), screen_, windows_, output_, settings_.printer_table}),
      report_options_({screen_, windows_, keyboard_, messages_, dialogs_, report_host_,
                       settings_.numbers}),
      report_list_({screen_, windows_, keyboard_, messages_, dialogs_, groups_, storage_,
                    report_options_, state_.session.read_only, passwords_,
                    [this](LoadedReport& report) { report_run_.run(report); },
                    &field_list_,
                    [this](std::span<const uint8_t> source) {
                      return calculation_compiles(source);
                    }}),
      report_run_({storage_, panels_, record_screen_, collation_, calculations_, evaluator_,
                   calc_conventions_, system_file_, report_host_, report_options_, state_,
                   {env, screen_, windows_, keyboard_, messages_, dialogs_, output_, printer_},
                   options.second_attribute_letter, settings_.printer_table}),
      journal_({env, storage_, panels_, settings_.numbers,
                [this] { return state_.session.login_name; },
                [this](int message) { journal_notice(message); }}),
      text_editor_(storage_, screen_, windows_, keyboard_, dialogs_, messages_, groups_),
      help_viewer_({screen_, windows_, keyboard_, messages_,
                    [this](uint32_t pointer) {
                      const ObjectBuffer& b = storage_.structure_store().read(pointer);
                      // A placeholder gives an empty text; otherwise the bytes are copied, so the
                      // viewer's text does not depend on the store's buffer after the call.
                      if (b.is_placeholder()) return std::vector<uint8_t>{};
                      return std::vector<uint8_t>(b.data().begin(), b.data().end());
                    },
                    [this] { return state_.run_mode != kInteractive; },
                    [this](uint32_t current) {
                      std::optional<uint32_t> at;
                      // The edit runs inside the group's enter and hands its result out through
                      // `at`, which stays empty when the help text did not change.
                      groups_.enter(kFieldHelpGroup, [&] { at = edit_field_help(current); });
                      return at;
                    }}),
      shell_menu_(screen_, windows_, keyboard_, messages_),
      menu_store_(storage_.structure_store()),
      menu_actions_(panels_, messages_, storage_.structure_store(),
                    [this](int panel, int index, const std::vector<uint8_t>& key) {
                      update_calc_conventions();
                      return record_screen_.open_panel_at_key(panel, index, key);
                    },
                    [this](int report) {
                      // A menu's report runs with its stored options, on
                      // the records of its own panel.
                      update_calc_conventions();
                      const int panel = ReportStore(storage_.structure_store()).panel_of(report);
                      open_and_run_report(report, panel, false);
                    },
                    [this] { report_list_.work_on_reports(panels_.current_number()); },
                    // Through the group call, as the utilities key reaches it.
                    [this] { groups_.call(kUtilitiesMenuFunction, kUtilitiesGroup); }),
      menu_runner_({screen_, windows_, keyboard_, messages_, dialogs_, screen_text_, menu_store_,
                    menu_actions_,
                    [this](uint32_t menu) {
                      // Menus are stored in the database, so with a read-only session the request
                      // ends in the error signal and the editor is not opened.
                      if (state_.session.read_only) {
                        keyboard_.error_signal();
                        return;
                      }
                      menu_editor_screen_.run(menu);
                    }}),
      menu_editor_(menu_store_, storage_.structure_store()),
      menu_editor_screen_({screen_, windows_, keyboard_, messages_, dialogs_, menu_store_,
                           menu_editor_, storage_.structure_store(),
                           [this](uint32_t text) {
                             windows_.clear_screen();
                             return text_editor_.edit(
                                 text, {1, 0, Screen::kColumns, Screen::kRows - 2}, false);
                           }}),
      index_chooser_({screen_, windows_, keyboard_, messages_}),
      utilities_menu_({storage_, screen_, keyboard_, messages_, dialogs_, panels_, index_upkeep_,
                       settings_.tables.collating, settings_.tables.upper_case,
                       settings_.numbers, state_.session.read_only, passwords_,
                       [this] { settings_menu_.run(); }, env, windows_, record_screen_,
                       panel_list_,
                       [this] {
                         // The options are built anew for each request, and with them the attempt
                         // counter inside lock_retry. Options kept from an earlier request would
                         // start with some of their lock attempts already used up.
                         update_calc_conventions();
                         return apply_options();
                       },
                       [this](int units) { pause(units); }}),
      settings_menu_({storage_, screen_, keyboard_, messages_, status_line_, groups_, passwords_,
                      settings_, state_.session.read_only}),
      panel_designer_({storage_, screen_, windows_, keyboard_, messages_, dialogs_,
                       screen_text_, panels_, groups_, collation_, settings_.numbers,
                       passwords_, state_.session.read_only, state_.design_lock,
                       [this](int panel, std::span<const uint8_t> source) {
                         return write_field_calculation(panel, source);
                       }}) {
  // journal_ is declared after record_screen_ and so cannot be handed to its constructor; the
  // entry gets its address here, once both exist.
  record_screen_.entry().set_journal(&journal_);
  // The recovery callbacks are set here for the same reason: index_upkeep_ is built after
  // record_screen_.
  record_screen_.data_file_recovery().set_reset(
      [this](int panel) { return index_upkeep_.reset_for_missing_data_file(panel); });
  record_screen_.data_file_recovery().set_rebuilds(
      [this](int panel) { return index_upkeep_.rebuild_panel(panel); },
      [this] { return index_upkeep_.rebuild_all(); });
  // Number 0 makes fatal_stop print no error and leave the exit status alone, so a break during
  // normal work ends with kExitNormal. The handler does not return: ProgramExit passes through
  // whatever code made the break check.
  break_check_.set_handler([this] { fatal_stop(0, {}); });
  keyboard_.set_hot_keys(this);
  define_group_functions();
  define_report_functions();
  define_list_functions();
}

Program::~Program() = default;

// Takes the number settings, collating table, station and login name as they stand at the call.
// Settings and the session can change while the program runs, so call it right before work that
// may evaluate calculations, as the menu actions above and the record work function do.
void Program::update_calc_conventions() {
  calc_conventions_.national = settings_.numbers;
  calc_conventions_.collating = settings_.tables.collating;
  evaluator_.set_identity(state_.switches.station_id, state_.session.login_name);
}

int Program::run(const std::vector<std::string>& arguments) {
  try {
    machine_start();
    bool started = false;
    int restart = 0;
    for (;;) {
      try {
        if (!started) {
          // Set before the call, so that an ErrorAbort out of start_up which the error path
          // answers with a restart goes on to main_loop and does not run start_up a second time.
          started = true;
          start_up(command_tail(arguments));
        }
        // Does not return; the loop is left only by an exception, ErrorAbort to the handler below
        // or ProgramExit to the outer one.
        main_loop(restart);
      } catch (const ErrorAbort& error) {
        // Until the error path restarts the loop, an end is an end on it.
        set_ending_on_error();
        // Only the restart case needs a break, because final_exit does not return. The ProgramExit
        // it throws inside this handler passes to the outer try.
        switch (error_path_.show(error, state_.run_mode == kBatch)) {
          case ErrorPath::After::kRestart:
            // Takes back the error status set above. Without this, a user who recovers from an
            // error and later quits normally would still get exit status 1 instead of 0.
            exit_status_ = kExitNormal;
            groups_.reset();
            record_screen_.reset();
            // Passed to the open-database step as its argument. main_loop sets its own copy back
            // to 0 after one pass, so only the first opening after the error sees the 1.
            restart = 1;
            break;
          case ErrorPath::After::kEndUnreadableSystemFile:
            output_.newline();
            output_.type(kCantAccessSystemFile);
            exit_notice_ = kCantAccessSystemFile;
            final_exit();
          case ErrorPath::After::kEnd:
            final_exit();
        }
      }
    }
  } catch (const ProgramExit&) {
  }
  // Reached only through ProgramExit, as the loop above has no other way out.
  return exit_status_;
}

void Program::pause(int units) {
  // What the program shows while it waits (a lock another station holds,
  // a notice) must reach the terminal now, not at the next key.
  screen_.present();
  env_.sleep_ms(units * kDelayUnitMs);
  // A break pressed during the sleep takes effect here, after the full wait, and then pause does
  // not return to its caller.
  break_check_();
}

void Program::quit_program() {
  storage_.files().close(kSystemFileNumber);
  screen_.set_current_attribute(screen_.attributes().normal);
  // The old normal attribute has to be read first, on the line before; from here on normal output
  // uses the attribute the screen started with, as does the clearing below.
  screen_.attributes().normal = screen_.start_attribute();
  screen_.clear_window(0, 0, Screen::kLastColumn, Screen::kLastRow,
                       screen_.start_attribute());
  status_line_.reset();
  windows_.forget();
  final_exit();
}

void Program::final_exit_after_error() {
  set_ending_on_error();
  final_exit();
}

// The common last step of the ends in this file. It leaves exit_status_ and exit_notice_ as the
// caller set them.
void Program::final_exit() {
  screen_.set_position(23, 0);
  screen_.show_cursor();
  screen_.set_cursor_visible(true);
  output_.close_capture();
  // Changes of the open database still in the cache are written before
  // the end, whichever way the program ends. A write that fails now (a
  // full disk) has been reported before; the end goes on regardless.
  try {
    // An ErrorAbort let out of here could reach the error path in run, which might restart the
    // main loop in the middle of ending.
    storage_.files().flush_all();
  } catch (const ErrorAbort&) {
  }
  remove_scratch_files();
  screen_.set_blink(true);
  // The cursor, position and blink changes above are shown by this call; it comes last because
  // nothing is drawn after the throw.
  screen_.present();
  // Thrown instead of ending the process on the spot, so that the destructors of the calls being
  // left still run and run can return the status.
  throw ProgramExit();
}

void Program::fatal_stop(int number, std::string_view where) {
  output_.newline();
  // For number 5 and where "open" the text is "Error 5- open", typed now and kept as the exit
  // notice, and the status becomes kExitError. With number 0, where is ignored.
  if (number != 0) {
    std::string text = "Error " + std::to_string(number) + "- " + std::string(where);
    output_.type(text);
    exit_notice_ = text;
    set_ending_on_error();
  }
  final_exit();
}

}  // namespace zq
