// Start-up: from the machine start to the first turn of the main loop.

#include <algorithm>
#include <cctype>

#include "platform/control.h"
#include "platform/dos_path.h"
#include "runtime/program.h"
#include "runtime/system_file_search.h"

namespace zq {
namespace {

constexpr int kOpeningScreen = 110;
constexpr int kYesText = 65;
constexpr int kNoText = 66;
constexpr int kScratchDirectoryText = 127;
constexpr int kScratchProblemScreen = 276;
// Slot 0 goes into the file table under this number and slots 1 and 2 under the next two, so the
// three numbers must stay consecutive and in slot order.
constexpr int kFirstScratchFileNumber = kPageScratchFileNumber;

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // letters above 127 can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Text of blanks alone becomes empty; choose_structure_file_name relies on this to see that no
// name was given.
std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The directory of a path without its last "/" (except for the root).
std::string directory_of(std::string_view path) {
  const std::string_view dir = directory_part(path);
  return std::string(dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);
}

}  // namespace

void Program::machine_start() {
  env_.break_flag().clear();
  take_built_in_defaults();
}

void Program::cold_start() {
  output_.set_routing(Routing{});
  // The screen starts blank; output begins under the status line.
  screen_.set_position(1, 0);
  // The attribute is read before anything is drawn; this one value then serves as start, normal
  // and current attribute.
  const uint8_t attr = screen_.read_attribute();
  screen_.set_start_attribute(attr);
  screen_.attributes().normal = attr;
  screen_.set_current_attribute(attr);
  screen_.clear_window(0, 1, Screen::kLastColumn, 1, attr);
  status_line_.reset();
  status_line_.update();
}

// The text is typed now and also kept as the exit notice. Callers count on this not returning:
// start_up uses file.value() right after a failed open would have ended here.
void Program::end_with(std::string_view text) {
  output_.newline();
  output_.type(text);
  exit_notice_ = std::string(text);
  final_exit_after_error();
}

// The order matters: switches first, then directories, the system file, its messages and tables,
// and the scratch files last. Until the message directory is loaded, errors can only use texts
// built into the program.
void Program::start_up(const std::string& tail) {
  cold_start();

  // Switches.
  state_.switches = parse_command_line(tail);
  // A reference, not a copy: the cache limit changed further down shows through `sw` as well.
  const CommandLine& sw = state_.switches;
  if (sw.error == CommandLine::Error::kExecution) end_with(kExecutionError);
  if (sw.error == CommandLine::Error::kInputFileName) end_with(kInputFileNameError);
  if (sw.auto_exec_kind == 3) {
    auto file = env_.open_file(host_path_for(env_, sw.batch_file),
                               OpenOptions::from_dos_mode(state_.open_modes.database_read_only));
    if (!file) end_with(kInputFileNameError);
    state_.batch_input = std::move(file.value());
    state_.run_mode = kBatch;
    output_.set_console_via_dos(true);
  }
  // Tested after the batch case, so with both switches the run mode ends as kIndexMaintenance.
  if (sw.index_maintenance) state_.run_mode = kIndexMaintenance;
  if (sw.language_builder || sw.fixed_database_builder) run_builder();
  // /L asks for 3; without it a copy keeps the size it was built with.
  if (sw.structure_cache_limit == CommandLine{}.structure_cache_limit) {
    // A limit equal to that of a default-built CommandLine counts as not given.
    state_.switches.structure_cache_limit = defaults_.structure_cache_size;
  }
  // Tested after the switches: a run they turned into batch or index maintenance is not locked
  // here.
  if (state_.run_mode == kFixedDatabase) state_.design_lock = true;
  settings_.monochrome = sw.force_monochrome;
  // A terminal shows bright backgrounds; /F keeps blinking attributes.
  if (!sw.no_bright_background || sw.force_bright_background) screen_.set_blink(false);

  // Directories.
  auto cwd = env_.current_directory();
  if (!cwd) final_exit_after_error();
  state_.home_directory = cwd.value();
  // Must come before the data directory is settled below, since it tells whether the command line
  // named one.
  take_database_argument();

  locate_system_file();
  if (!state_.command_line_named_directory) state_.session.data_directory = state_.home_directory;
  // The session keeps its own copy of the run mode, so this has to follow every switch that
  // changes it.
  state_.session.run_mode = state_.run_mode;
  state_.session.cant_find_text = trim_right(defaults_.cant_find);
  state_.session.list_locked = state_.fixed_database;
  state_.session.login_name = state_.switches.login_user;
  state_.session.login_password = state_.switches.login_password;
  state_.session.login_password_from_switch = !state_.switches.login_password.empty();
  state_.session.login_identifier = state_.switches.station_id;
  state_.status_word = 9;

  // The message directory of the system file; from here on errors restart
  // the main loop.
  if (!system_file_.load_directory()) end_with(kCantAccessSystemFile);
  // The source is set before restart_point, so an error that goes back to the main loop finds its
  // messages.
  messages_.set_source(&system_file_);
  state_.restart_point = true;

  // Sampled once, before any screen is shown; type-ahead is kept only if a key was already
  // waiting.
  state_.key_waiting_at_start = env_.console().key_waiting();
  keyboard_.keep_type_ahead = state_.key_waiting_at_start;
  if (!output_.console_via_dos()) windows_.clear_screen();
  if (state_.run_mode == kInteractive) {
    screen_.set_position(0, 32);
    output_.type("ZQ 2.6Y");
    messages_.show_screen(kOpeningScreen, 4, 18, 59, 20);
  }
  // Reported after the screen is cleared, so that the report is not wiped away.
  if (!damaged_defaults_.empty()) report_damaged_defaults();

  // Fills the printer table first. /W hands the output a pointer to it, so a table replaced in
  // place later takes effect without another call.
  load_national_tables();
  // /W: console and capture output through the character translation
  // table (the printer table, which an open database may replace).
  if (state_.switches.translate_output) output_.set_translation(&settings_.printer_table);
  choose_structure_file_name();
  // Only the first byte of each text counts: "Yes" would give 'Y'. An empty text leaves the
  // keyboard's letter as it was.
  if (messages_.loaded()) {
    std::string yes = messages_.short_text_plain(kYesText);
    std::string no = messages_.short_text_plain(kNoText);
    if (!yes.empty()) keyboard_.yes_letter = static_cast<uint8_t>(yes[0]);
    if (!no.empty()) keyboard_.no_letter = static_cast<uint8_t>(no[0]);
  }
  choose_work_directory();
  create_scratch_files();
}

// Splits the word into data directory and blank-filled name field. A path of data/ORDERS.STR gives
// the directory "data" and the field "ORDERS  STR". Without a word the field stays all blank.
void Program::take_database_argument() {
  const std::string& word = state_.switches.database;
  if (word.empty()) return;
  const std::string path = dos_to_host_path(word);
  std::string_view dir = directory_part(path);
  if (!dir.empty()) {
    state_.session.data_directory = directory_of(path);
    state_.command_line_named_directory = true;
  }
  const std::string name(name_part(path));
  const size_t dot = name.find('.');
  std::string field(11, ' ');
  // Without a dot, find returns npos and the minimum is 8, so ARCHIVE2024 gives ARCHIVE2.
  const std::string base = name.substr(0, std::min<size_t>(dot, 8));
  std::copy(base.begin(), base.end(), field.begin());
  if (dot != std::string::npos) {
    // A dot at the very end is still a valid start for substr and gives an empty extension,
    // leaving the blanks.
    const std::string ext = name.substr(dot + 1, 3);
    std::copy(ext.begin(), ext.end(), field.begin() + 8);
  }
  state_.name_field = field;
}

// False means either that the file is missing or that it cannot be opened; for the callers both
// mean trying the next place.
bool Program::open_system_file_at(const std::string& path) {
  if (!env_.file_exists(path)) return false;
  FileTable& files = storage_.files();
  // Registered before the open, which goes by file number. Each candidate uses the same number.
  files.register_file(kSystemFileNumber, path, ObjectStore::kSubblockBytes);
  return files.open(kSystemFileNumber, state_.open_modes.system_file, FileTable::Fallback::kNone)
      .is_ok();
}

// Returns only with the system file open; giving up at the prompt ends the program.
void Program::locate_system_file() {
  const std::string name = trim_right(defaults_.system_file_name);
  const std::string path_variable = env_.get_variable("PATH").value_or("");
  for (const std::string& dir :
       system_file_directories(env_.program_path(), path_variable, state_.home_directory)) {
    // The first candidate that opens wins. One that exists but cannot be opened does not stop the
    // search.
    if (open_system_file_at(resolve_existing_path(env_, join_path(dir, name)))) return;
  }
  // Without its system file the program cannot start: an end from here on
  // is an end on an error.
  set_ending_on_error();
  output_.newline();
  // These texts come from the built-in defaults because the message texts are in the file being
  // looked for.
  output_.type(trim_right(defaults_.cant_find) + " " + name + "   " +
               trim_right(defaults_.enter_pathname));
  output_.newline();
  std::string typed = state_.home_directory;
  for (;;) {
    std::optional<std::string> changed = dialogs_.edit_line_with(typed);
    if (!changed) {
      exit_notice_ = trim_right(defaults_.cant_find) + " " + name;
      final_exit();
    }
    // Kept so that after a failed try the user edits the last input instead of starting over.
    typed = *changed;
    const std::string host = host_path_for(env_, typed);
    // The line names the directory; a path to the file itself works too.
    if (open_system_file_at(host) ||
        open_system_file_at(resolve_existing_path(env_, join_path(host, name)))) {
      // Takes back the error ending set before the prompt.
      exit_status_ = kExitNormal;
      return;
    }
  }
}

// The tables are loaded first because the number settings take their upper-case table from them;
// apply comes last so that keyboard, screen and status line get the finished settings.
void Program::load_national_tables() {
  settings_.tables = system_file_.national_tables(settings_.tables);
  settings_.numbers.upper_case_table = settings_.tables.upper_case;
  settings_.numbers.read_month_block(settings_.month_block());
  settings_.printer_table = system_file_.printer_table();
  settings_.apply(keyboard_, screen_, status_line_);
}

void Program::choose_structure_file_name() {
  DatabaseSession& session = state_.session;
  const std::string base = trim_right(state_.name_field.substr(0, 8));
  // All 11 characters are searched, so a wild card in the extension alone also leads to the
  // default name.
  const bool wild = state_.name_field.find_first_of("?*") != std::string::npos;
  if (base.empty() || wild) {
    const std::string path = dos_to_host_path(trim_right(defaults_.structure_file_name));
    session.structure_file_name = std::string(name_part(path));
    // A fixed-database program may name its database with its directory.
    if (!directory_part(path).empty()) session.data_directory = directory_of(path);
    return;
  }
  // A typed extension is dropped: the field "ORDERS  DAT" gives ORDERS.STR. The name is set even
  // when no such file exists.
  session.structure_file_name = base + ".STR";
  const std::string path = resolve_existing_path(
      env_, join_path(session.data_directory, session.structure_file_name));
  // The name is opened directly once, when such a database exists.
  if (env_.file_exists(path)) session.command_line_name = session.structure_file_name;
}

// The switch wins over the environment. If neither gives a directory, the name stays empty, and
// create_scratch_files offers the home directory for editing if a file cannot be made.
void Program::choose_work_directory() {
  state_.work_directory = state_.switches.work_directory;
  if (!state_.work_directory.empty()) return;
  for (const std::string& entry : env_.environment()) {
    // Only the first three letters count, in either case, so several variables can match; the
    // first with a usable value is taken.
    if (upper(entry.substr(0, 3)) != "KZT") continue;
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    // Everything after the first '=' is the value, further '=' signs included.
    state_.work_directory = work_directory_from_variable(entry.substr(eq + 1));
    if (!state_.work_directory.empty()) return;
  }
}

void Program::create_scratch_files() {
  for (int slot = 0; slot < ScratchFiles::kCount; ++slot) {
    for (;;) {
      if (scratch_.create(slot, state_.work_directory)) break;
      // The directory cannot be used: end, another directory, or retry.
      set_ending_on_error();
      // 0 ends the program and 1 asks for another directory; any other answer runs the inner loop
      // again for the same slot.
      int choice = dialogs_.ask_digit(kScratchProblemScreen, 3);
      windows_.message_window_close();
      if (choice == 0) final_exit();
      if (choice == 1) {
        std::string current = state_.work_directory.empty()
                                  ? state_.home_directory
                                  : state_.work_directory;
        // The closing slash lets the user type a subdirectory straight on.
        if (!current.empty() && current.back() != '/') current += '/';
        for (;;) {
          output_.newline();
          messages_.show_text(kScratchDirectoryText);
          if (std::optional<std::string> typed = dialogs_.edit_line_with(current)) {
            state_.work_directory = host_path_for(env_, *typed);
            break;
          }
        }
        // The outer loop's increment turns -1 into 0. If slot 2 fails, slots 0 and 1 are deleted
        // here and made again, so all three files share one directory.
        slot = -1;  // everything starts again in the new directory
        scratch_.remove_all();
        break;
      }
    }
  }
  exit_status_ = kExitNormal;  // the files could be made after all
  // The file table takes them over: 2 the editor's paging blocks, 3 the
  // store of record images, 4 blocks like an index file.
  static constexpr uint16_t kRecordLengths[ScratchFiles::kCount] = {0, ObjectStore::kSubblockBytes, 0};
  for (int slot = 0; slot < ScratchFiles::kCount; ++slot) {
    // The name stays in scratch_ after release, which moves out only the open file.
    const std::string name = scratch_.name(slot);
    if (Status s = storage_.files().adopt(kFirstScratchFileNumber + slot, name,
                                          kRecordLengths[slot], scratch_.release(slot));
        !s) {
      // By now scratch_ no longer holds this slot's file, so its remove_all would pass over it.
      error_path_.report_dos_error(s.dos_code(), true);
      final_exit_after_error();
    }
  }
}

// Works at any stage of start-up: files already adopted are removed through the file table, and
// those not yet handed over by scratch_.
void Program::remove_scratch_files() {
  for (int slot = 0; slot < ScratchFiles::kCount; ++slot) {
    if (storage_.files().is_registered(kFirstScratchFileNumber + slot)) {
      (void)storage_.files().remove(kFirstScratchFileNumber + slot);
    }
  }
  scratch_.remove_all();
}

}  // namespace zq
