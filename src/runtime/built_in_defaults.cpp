// The built-in defaults a program file carries, and the builders that
// write copies of the program with other ones.

#include "builders/program_builders.h"
#include "builders/program_copy.h"
#include "runtime/program.h"

namespace zq {
namespace {

constexpr int kDamagedDefaultsText = 269;
constexpr size_t kShownPathChars = 75;  // what fits inside the message window

}  // namespace

// Spreads the defaults found in the program file over the settings, the status line and the
// start-up state. A damaged trailer is only noted here, for report_damaged_defaults to show;
// unless the trailer is valid, the current settings stay as they were.
void Program::take_built_in_defaults() {
  const DecodedTrailer found = read_program_defaults(env_, env_.program_path());
  if (found.kind == DecodedTrailer::Kind::kDamaged) damaged_defaults_ = found.problem;
  if (found.kind != DecodedTrailer::Kind::kValid) return;
  defaults_ = found.defaults;
  settings_.tables.collating = defaults_.collating;
  settings_.tables.upper_case = defaults_.upper_case;
  NationalSettings& numbers = settings_.numbers;
  numbers.upper_case_table = defaults_.upper_case;
  numbers.decimal_point_char = defaults_.decimal_point;
  numbers.thousands_separator_char = defaults_.thousands_separator;
  numbers.date_order = defaults_.date_order;
  // Comes after the assignments above, so that the settings object receives the new values.
  numbers.write_settings_object(settings_.settings);
  status_line_.set_date_order(defaults_.date_order);
  status_line_.clock_template() = defaults_.clock_template;
  // A stored mode other than kFixedDatabase falls back to interactive, so an unknown value cannot
  // reach the run state.
  state_.run_mode =
      defaults_.run_mode == kFixedDatabase ? kFixedDatabase : kInteractive;
  state_.fixed_database = defaults_.fixed_database;
}

// Places the problem and the program's path on the third and fourth rows below the window's top,
// then holds the window open until a key is pressed.
void Program::report_damaged_defaults() {
  const int top = windows_.message_window_open();
  messages_.show_text(kDamagedDefaultsText);
  screen_.set_position(top + 3, 3);
  screen_.put_text(damaged_defaults_ + ".");
  screen_.set_position(top + 4, 3);
  screen_.put_text(std::string_view(env_.program_path()).substr(0, kShownPathChars));
  keyboard_.wait_any_key();
  windows_.message_window_close();
}

void Program::run_builder() {
  ProgramBuilders builders({env_, output_, keyboard_, dialogs_}, defaults_,
                           options_.second_attribute_letter);
  // The language builder wins when both builder switches were given.
  const BuildOutcome built = state_.switches.language_builder
                                 ? builders.build_language_variant()
                                 : builders.build_fixed_database_variant();
  exit_notice_ = built.said;
  // The notice is stored before either exit is taken. The first exit must not return, or a failed
  // build would go on to the normal one.
  if (!built.written) final_exit_after_error();
  final_exit();
}

}  // namespace zq
