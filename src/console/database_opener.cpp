/*
 * Takes the user from no open database to one that is ready for use. The step closes the previous
 * database, gets a name from the run mode, the command line or the list, opens the structure file
 * with its settings and companions, and finishes with maintenance and log-in. The session carries
 * the result: names and directory are set while choosing, the read-only flag while opening, and
 * later stages read them. A failed open closes what it had opened, and without a run mode control
 * returns to a freshly built list.
 */
#include "console/database_opener.h"

#include <algorithm>
#include <cctype>

#include "platform/control.h"
#include "platform/dos_path.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

// Scan codes are needed beside the commands because kCmdExit stands for F7, F9 and F10 alike, and
// the list treats F7 differently from the others.
constexpr uint8_t kF5Scan = 63, kF7Scan = 65, kF8Scan = 66, kF9Scan = 67;
constexpr int kPromptRow = 9, kPromptColumn = 5;
constexpr size_t kMaxDatabaseName = 8;

// Letters, digits and the punctuation DOS allows in a file name. The cast keeps characters above
// 127 from reaching isalnum as negative values, which is undefined.
bool valid_name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_-$#&!%'@^~{}").find(c) !=
                                                            std::string_view::npos;
}

}  // namespace

DatabaseOpener::DatabaseOpener(const Parts& parts, DatabaseSession& session,
                               RunningSettings& settings)
    : p_(parts), session_(session), settings_(settings) {}

// Worked out afresh on every call from the current data_directory, so a path obtained before the
// directory changes still names the old place.
std::string DatabaseOpener::host(const std::string& name) const {
  return resolve_existing_path(p_.env, join_path(session_.data_directory, dos_to_host_path(name)));
}

std::string DatabaseOpener::structure_path(const std::string& name) const { return host(name); }

void DatabaseOpener::key_then(const std::string& text) {
  p_.output.newline();
  p_.output.type(text);
  p_.output.newline();
  p_.keyboard.wait_any_key();
}

// Pointer 0 and a placeholder both give an empty vector, so callers need just a size test to tell
// whether an object is usable. The bytes are copied out of the store's buffer, and the result
// stays valid while the store goes on working.
std::vector<uint8_t> DatabaseOpener::object(uint32_t pointer) {
  if (pointer == 0) return {};
  const ObjectBuffer& b = p_.storage.structure_store().read(pointer);
  if (b.is_placeholder()) return {};
  return {b.data().begin(), b.data().end()};
}

// Also run when nothing is open, at the start of the step and after a half-finished open, hence
// the tests for open and registered files. Scratch files are emptied before release_above lets
// their numbers go, and the structure file is closed last. list_locked is left as it is, so a
// read-only open keeps "1" unavailable afterwards.
void DatabaseOpener::close_database() {
  FileTable& files = p_.storage.files();
  for (int n = kPageScratchFileNumber; n <= kBlockScratchFileNumber; ++n) {
    if (files.is_open(n)) files.make_empty(n);
  }
  files.release_above(kStructureFileNumber);
  if (files.is_registered(kStructureFileNumber)) files.close(kStructureFileNumber);
  p_.storage.values().clear();
  p_.storage.panels().clear(0);  // definitions are by number: the next database has its own
  session_.open = false;
  session_.read_only = false;
}

int DatabaseOpener::open_database_step(int restart) {
  (void)restart;
  session_.passwords = PasswordState{};
  session_.login_start_setting = 0;
  close_database();
  // Uses the upper-case table in force before the next database loads its own.
  for (std::string* s : {&session_.login_name, &session_.login_password}) {
    for (char& c : *s) c = static_cast<char>(settings_.tables.upper_case[static_cast<uint8_t>(c)]);
  }
  // With a run mode the database is fixed: there is no list to fall back on, so a missing or
  // unopenable file ends the program with the error mark set.
  if (session_.run_mode != 0) {
    const std::string& name = session_.structure_file_name;
    if (!p_.env.file_exists(structure_path(name))) {
      p_.program.set_ending_on_error();
      key_then(session_.cant_find_text + " " + name);
      p_.program.quit_program();
    }
    if (!open_structure_file(name)) {
      p_.program.set_ending_on_error();
      key_then("Can't open " + name);
      p_.program.quit_program();
    }
    return finish_open(false);
  }
  for (;;) {
    p_.windows.clear_screen();
    // Built again on each pass, so that a changed directory or a newly created file shows up.
    list_.emplace(DatabaseList::list(p_.env, session_.data_directory, "*.STR", false,
                                     settings_.tables.collating));
    list_->preselect(session_.structure_file_name);
    if (!session_.command_line_name.empty()) {
      // Taken out of the session before the attempt: the name is tried once, and if it fails the
      // next pass shows the list instead of trying it again.
      const std::string name = session_.command_line_name;
      session_.command_line_name.clear();
      if (open_structure_file(name)) return finish_open(false);
      continue;
    }
    if (choose() == Choice::kRebuild) continue;
    if (open_structure_file(session_.structure_file_name)) return finish_open(true);
  }
}

DatabaseOpener::Choice DatabaseOpener::choose() {
  // Restored on every way out, and before the prompts for a name or directory run, since those
  // read the keyboard themselves.
  const bool saved_paging = p_.keyboard.keypad_paging;
  p_.keyboard.keypad_paging = true;
  bool redraw = true;
  DatabaseList& list = *list_;
  for (;;) {
    p_.screen.clear_window(0, 10, Screen::kLastColumn, Screen::kLastRow, p_.screen.attributes().normal);
    p_.screen.set_position(11, 0);
    p_.messages.show_text(kDirectoryText);
    p_.output.space();
    p_.output.type(session_.data_directory);
    if (redraw) {
      for (size_t i = 0; i < list.names().size(); ++i) {
        const std::string& name = list.names()[i];
        p_.screen.set_position(DatabaseList::row_of(static_cast<int>(i)),
                               DatabaseList::column_of(static_cast<int>(i)));
        // Drops the last four characters, the extension: "SALES.STR" is shown as "SALES".
        p_.output.type(name.size() > 4 ? name.substr(0, name.size() - 4) : name);
      }
      p_.messages.message_keep_cursor(list.empty() ? kEmptyListScreen : kListHeadingScreen);
    }
    auto highlight = [&](uint8_t attr) {
      if (list.empty()) return;
      p_.screen.set_position(DatabaseList::row_of(list.selected()),
                             DatabaseList::column_of(list.selected()));
      p_.screen.set_attributes(attr, 8);
    };
    // The entry is lit just while waiting for a key; it is put back to normal before the key can
    // change the selection, or the old entry would stay lit.
    highlight(p_.screen.attributes().input);
    Key key = p_.keyboard.read_key();
    highlight(p_.screen.attributes().normal);
    redraw = true;
    const uint8_t scan = p_.keyboard.last_scan();
    if (key.is_command && (scan == kF5Scan || scan == kF8Scan || scan == kF9Scan)) continue;
    if (key.is(kCmdHelp)) key = Key::command(kCmdExit);
    if (key.is(kCmdTab)) key = Key::command(kCmdEnter);
    if (key.is(kCmdShiftTab)) key = Key::command(kCmdEscape);
    // Comes after the translations above, so that Tab already counts as Enter here and is not
    // taken for a movement.
    if (key.is_command && list.move(key.code)) continue;
    // Only the F7 key itself and "0" end the program here: the other keys
    // of command 10 (F1, F10, Alt+9, Alt+0) are ignored like any other.
    if ((key.is_command && scan == kF7Scan) || key.is_char('0')) {
      p_.keyboard.keypad_paging = saved_paging;
      p_.program.quit_program();
    }
    if (key.is_char('1') && !session_.list_locked) {
      p_.keyboard.keypad_paging = saved_paging;
      // A created database is returned as kOpen, its name already in the session. A cancelled
      // prompt or a changed directory gives kRebuild, because the list may no longer fit.
      return new_name_or_directory() ? Choice::kOpen : Choice::kRebuild;
    }
    if (key.is_char('2')) {
      p_.keyboard.keypad_paging = saved_paging;
      other_directory();
      return Choice::kRebuild;
    }
    if (key.is(kCmdEnter)) {
      p_.keyboard.keypad_paging = saved_paging;
      // The next line counts on quit_program not returning: an empty list has no entry 0 to take.
      if (list.empty()) p_.program.quit_program();
      session_.structure_file_name = list.names()[static_cast<size_t>(list.selected())];
      return Choice::kOpen;
    }
  }
}

// Answers false when the prompt is cancelled, left empty or used to change directory; an
// unacceptable entry asks again. True means the file was created and closed again, ready for the
// normal open.
bool DatabaseOpener::new_name_or_directory() {
  for (;;) {
    p_.messages.message(kNewNameScreen);
    p_.screen.set_position(kPromptRow, kPromptColumn);
    const bool saved = p_.keyboard.upper_case_input;
    p_.keyboard.upper_case_input = true;
    std::optional<std::string> typed = p_.dialogs.edit_line_with(std::nullopt);
    p_.keyboard.upper_case_input = saved;
    p_.windows.message_window_close();
    if (!typed || typed->empty()) return false;
    const std::string path = dos_to_host_path(*typed);
    std::string dir(directory_part(path));
    const std::string name(name_part(path));
    // An entry ending in a separator has no name part, so its directory part is tested; otherwise
    // the whole entry may itself be a directory. Either way an existing one becomes the data
    // directory and nothing is created.
    if (name.empty() || p_.env.directory_exists(resolve_existing_path(p_.env, path))) {
      const std::string whole = name.empty() ? dir : path;
      if (p_.env.directory_exists(resolve_existing_path(p_.env, whole))) {
        session_.data_directory = resolve_existing_path(p_.env, whole);
        return false;
      }
      continue;
    }
    // The extension is added below, so a typed dot is refused: "SALES" becomes "SALES.STR", while
    // "SALES.STR" asks again.
    if (name.find('.') != std::string::npos || name.size() > kMaxDatabaseName ||
        !std::all_of(name.begin(), name.end(), valid_name_character)) {
      continue;
    }
    // Must come before the test for an existing file, because structure_path looks in
    // data_directory. The new directory stays in force even if the name then turns out to be
    // taken.
    if (!dir.empty()) {
      const std::string resolved = resolve_existing_path(p_.env, dir);
      if (!p_.env.directory_exists(resolved)) continue;
      session_.data_directory = resolved;
    }
    const std::string file = name + ".STR";
    if (p_.env.file_exists(structure_path(file))) {
      p_.messages.message(kNameTakenScreen);
      p_.keyboard.wait_any_key();
      p_.windows.message_window_close();
      continue;
    }
    session_.structure_file_name = file;
    return create_database(structure_path(file));
  }
}

void DatabaseOpener::other_directory() {
  p_.windows.clear_screen();
  std::vector<std::string> dirs = DatabaseList::list(p_.env, session_.data_directory, "*.*", true,
                                                     settings_.tables.collating);
  for (size_t i = 0; i < dirs.size(); ++i) {
    p_.screen.set_position(DatabaseList::row_of(static_cast<int>(i)),
                           DatabaseList::column_of(static_cast<int>(i)));
    p_.output.type(dirs[i]);
  }
  p_.messages.message(dirs.empty() ? kNoDirectoriesScreen : kDirectoriesScreen);
  p_.screen.set_position(kPromptRow, kPromptColumn);
  std::optional<std::string> typed = p_.dialogs.edit_line_with(session_.data_directory);
  p_.windows.message_window_close();
  // Cancelling, an empty line or a directory that does not exist leaves data_directory unchanged.
  if (!typed) return;
  std::string path = dos_to_host_path(*typed);
  if (path.empty()) return;
  // A relative name is taken within the directory shown.
  if (path[0] != '/') path = join_path(session_.data_directory, path);
  const std::string resolved = resolve_existing_path(p_.env, path);
  if (p_.env.directory_exists(resolved)) session_.data_directory = resolved;
}

bool DatabaseOpener::open_structure_file(const std::string& name) {
  const std::string path = structure_path(name);
  session_.command_line_name.clear();
  // Another station may hold the file for a moment.
  Result<std::unique_ptr<File>> probe = Status::dos(kDosFileNotFound);
  // Sharing and lock violations are worth waiting for; any other error ends the loop at once. Six
  // tries have five pauses between them, as none follows the last.
  for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
    probe = p_.env.open_file(path, OpenOptions::from_dos_mode(kModeSharedRead));
    if (probe || (probe.dos_code() != kDosSharingViolation && probe.dos_code() != kDosLockViolation)) {
      break;
    }
    if (attempt < kOpenTries) p_.program.pause(kRetryPauseUnits);
  }
  if (!probe) {
    p_.messages.message_and_wait(kCantOpenText);
    return false;
  }
  std::array<uint8_t, 32> head{};
  auto got = probe.value()->read_at(0, head);
  // Closes the probe. Left open, it would make the exclusive open below fail and this station
  // would take itself for another one.
  probe.value().reset();
  // The check gets just the bytes read, so a file shorter than 32 bytes is judged by its real
  // length and not by the zeros in the buffer.
  const HeaderCheck check =
      got ? check_structure_header(std::span<const uint8_t>(head.data(), got.value()))
          : HeaderCheck::kNotStructureFile;
  if (check == HeaderCheck::kNotStructureFile) {
    p_.messages.message_and_wait(kNotADatabaseText);
    return false;
  }
  if (check == HeaderCheck::kNeedsUpgrade) {
    (void)upgrade_structure_signature(p_.env, path, p_.storage.notices());
  }
  // No other station has the database open when the file can be opened
  // for exclusive writing; asked before this station's own open, which
  // would stand in the way.
  const bool alone = p_.env.open_file(path, OpenOptions::from_dos_mode(kModeExclusiveReadWrite))
                         .is_ok();
  FileTable& files = p_.storage.files();
  session_.read_only = false;
  if (!files.open_by_name(kStructureFileNumber, path, 32, kModeSharedReadWrite,
                          FileTable::Fallback::kReadOnly)) {
    p_.messages.message_and_wait(kCantOpenText);
    return false;
  }
  // The open may have fallen back to read-only; the rest of the opening then avoids writing, and
  // the list stops offering "1".
  if (files.at(kStructureFileNumber).read_only()) {
    session_.read_only = true;
    session_.list_locked = true;
  }
  // A count of open reports left by a station that stopped without
  // leaving its report would otherwise refuse deleting reports for good.
  if (alone && !session_.read_only && p_.groups.has(kListsGroup, kResetReportCountFunction)) {
    p_.groups.call(kResetReportCountFunction, kListsGroup);
  }
  // The password check is in here, so a refused user is turned away before the text and index
  // files are opened.
  if (!load_database_settings()) {
    close_database();
    return false;
  }
  if (!open_companion(kTextFileNumber, companion_path(path, "TXX"), kTextFileMissingScreen) ||
      !open_companion(kIndexFileNumber, companion_path(path, "IND"), kIndexFileMissingScreen)) {
    close_database();
    return false;
  }
  // Takes the name from the resolved path, so the list can preselect the file that was really
  // opened.
  session_.structure_file_name = std::string(name_part(path));
  session_.open = true;
  return true;
}

// Loops until a file is found, created or given up. Answer 0 gives up, 1 creates an empty file,
// which a read-only session refuses, and any other asks for a name; cancelling that name keeps the
// old path and repeats the question.
bool DatabaseOpener::open_companion(int number, const std::string& first_path, int missing_screen) {
  FileTable& files = p_.storage.files();
  const uint8_t mode = session_.read_only ? kModeSharedRead : kModeSharedReadWrite;
  std::string path = first_path;
  for (;;) {
    if (p_.env.file_exists(path)) {
      return files.open_by_name(number, path, number == kIndexFileNumber ? 0 : 32, mode,
                                FileTable::Fallback::kReadOnly)
          .is_ok();
    }
    const int choice = p_.dialogs.ask_digit(missing_screen, 3);
    p_.windows.message_window_close();
    if (choice == 0) return false;
    if (choice == 1) return !session_.read_only && create_companion(number, path, kModeSharedReadWrite);
    p_.screen.set_position(6, 3);
    p_.messages.show_text(kOtherNameText);
    if (std::optional<std::string> typed = p_.dialogs.edit_line_with(std::nullopt)) {
      path = host(*typed);
    }
  }
}

bool DatabaseOpener::load_database_settings() {
  ObjectStore& store = p_.storage.structure_store();
  const bool writable = !session_.read_only;
  // Any root 5 is checked: a data password counts even when the master
  // password was cleared after it was set, and a damaged root is found
  // before anything of the database is used.
  if (store.root_get(kPasswordRoot) != 0 &&
      p_.groups.has(kPasswordGroup, kPasswordCheckFunction)) {
    p_.screen.clear_window(0, 1, Screen::kLastColumn, Screen::kLastRow, p_.screen.attributes().normal);
    p_.screen.set_position(7, 2);
    if (p_.groups.call(kPasswordCheckFunction, kPasswordGroup) != 0) return false;
  }
  // The standard text stands in for the database's own opening message, which is shown at the end
  // of this method when root 10 holds one.
  if (store.root_get(kHelpRoot) == 0 && session_.run_mode != 7) p_.messages.message_text(kOpenedText);

  const uint32_t settings = store.array_get(kSettingsElement, kNationalRoot);
  std::vector<uint8_t> object_bytes = object(settings);
  // A missing or short settings object is replaced by one of zeros. The store answers with the
  // pointer to use from then on, so it has to be written back into the array. A read-only session
  // skips this and passes on what it found.
  if (object_bytes.size() < NationalSettings::kMinSettingsObjectSize && writable &&
      store.root_get(kNationalRoot) != 0) {
    object_bytes.assign(RunningSettings::kSettingsObjectBytes, 0);
    const ObjectStore::Replaced r = store.replace(object_bytes, settings);
    store.array_set(r.pointer, kSettingsElement, kNationalRoot);
  }
  settings_.read_settings_object(object_bytes);

  // The array must be hung on its root first, since array_set reaches it through the root number;
  // element 1 then receives the running printer table.
  if (store.root_get(kPrinterRoot) == 0 && writable) {
    const std::vector<uint8_t> array(28, 0);
    store.root_set(store.store(array), kPrinterRoot);
    store.array_set(store.store(settings_.printer_table), 1, kPrinterRoot);
  }
  // A missing or short object leaves the running table untouched, so a database without its own
  // tables goes on with those already loaded.
  auto copy = [&](uint32_t pointer, auto& table) {
    const std::vector<uint8_t> data = object(pointer);
    if (data.size() >= table.size()) std::copy_n(data.begin(), table.size(), table.begin());
  };
  copy(store.array_get(1, kPrinterRoot), settings_.printer_table);
  copy(store.array_get(1, kNationalRoot), settings_.tables.collating);
  copy(store.array_get(2, kNationalRoot), settings_.tables.upper_case);
  copy(store.array_get(3, kNationalRoot), settings_.tables.alt_letters);
  copy(store.array_get(4, kNationalRoot), settings_.tables.ctrl_letters);
  const std::vector<uint8_t> months = object(store.array_get(5, kNationalRoot));
  // Skips byte 0 and takes bytes 1 to 36, hence the minimum size of 37.
  if (months.size() >= 37) settings_.tables.months.assign(months.begin() + 1, months.begin() + 37);
  // Number handling has its own table setting, so this must follow the loading of upper_case
  // above.
  settings_.numbers.upper_case_table = settings_.tables.upper_case;
  settings_.numbers.read_month_block(months);
  // Done once all tables are read, so that keyboard, screen and status line take up this
  // database's values together.
  settings_.apply(p_.keyboard, p_.screen, p_.status_line);
  if (writable) p_.storage.files().flush(kStructureFileNumber);

  p_.windows.clear_screen();
  if (const uint32_t help = store.root_get(kHelpRoot); help != 0) {
    p_.windows.message_window_open();
    p_.messages.message_from_file(store, help);
    p_.program.pause(kHelpPauseUnits);
    p_.windows.message_window_close();
  }
  return true;
}

// Runs with the files already open. An answer of 1 means that unfinished maintenance was not dealt
// with; session_.open stays true, and the next step closes the database. Otherwise the log-in's
// answer is passed on, or 0 without one.
int DatabaseOpener::finish_open(bool list_shown) {
  list_.reset();
  FileTable& files = p_.storage.files();
  ObjectStore& store = p_.storage.structure_store();
  // Indexes are built here just for a database chosen from the list; one named on the command line
  // or by a run mode goes on without.
  if (files.at(kIndexFileNumber).count <= 1 && list_shown &&
      p_.groups.has(kMaintenanceGroup, kBuildIndexesFunction)) {
    p_.groups.call(kBuildIndexesFunction, kMaintenanceGroup);
  }
  if (!session_.read_only && store.root_get(kDescriptionRoot) == 0) {
    // Added under the structure lock and asked again once it is held:
    // another station opening the database now adds it too, or draws a
    // number, and blocks written from an older copy would undo that.
    const StructureChange change(p_.storage.locks());
    if (change.held() && store.root_get(kDescriptionRoot) == 0) {
      const std::vector<uint8_t> description(kDescriptionBytes, 0);
      store.root_set(store.store(description), kDescriptionRoot);
      files.flush(kStructureFileNumber);
    }
  }
  if (p_.groups.has(kDialogGroup, kPrepareFunction)) p_.groups.call(kPrepareFunction, kDialogGroup);

  // The count is tested first, so that the marker is not looked for in an empty index file. A
  // nonzero marker needs the maintenance pass, which a read-only session is not offered.
  if (files.at(kIndexFileNumber).count > 0 &&
      p_.storage.cache().read_u8(files.at(kIndexFileNumber), kMaintenanceMarkerAt) != 0) {
    if (session_.read_only) return 1;
    if (!p_.dialogs.ask_yes_no(kMaintenanceScreen)) return 1;
    p_.groups.call(kMaintenancePassFunction, kMaintenanceGroup);
  }
  // This mode exists for the pass alone: it runs whatever the marker says, and the program ends
  // before any log-in.
  if (session_.run_mode == 3) {
    p_.groups.call(kMaintenancePassFunction, kMaintenanceGroup);
    p_.program.quit_program();
  }
  if (store.array_get(kLoginElement, kNationalRoot) != 0 && p_.groups.has(kLoginGroup, kLoginFunction)) {
    return p_.groups.call(kLoginFunction, kLoginGroup);
  }
  return 0;
}

// The new database starts with the running tables and settings, which may come from the database
// opened before it. Exclusive mode without a fallback means the file is either fully writable or
// not created.
bool DatabaseOpener::create_database(const std::string& path) {
  FileTable& files = p_.storage.files();
  if (!files.open_by_name(kStructureFileNumber, path, 32, kModeExclusiveReadWrite,
                          FileTable::Fallback::kNone)) {
    p_.messages.message_and_wait(kCantOpenText);
    return false;
  }
  NewDatabaseTables t;
  t.collating = settings_.tables.collating;
  t.upper_case = settings_.tables.upper_case;
  t.alt_letters = settings_.tables.alt_letters;
  t.ctrl_letters = settings_.tables.ctrl_letters;
  t.month_names = settings_.month_block();
  t.settings = settings_.new_settings_object();
  t.printer_table = settings_.printer_table;
  write_new_structure(p_.storage.structure_store(), t);
  // The exclusive hold has to end here, because open_structure_file opens the file again in shared
  // mode.
  files.close(kStructureFileNumber);
  // A new database gets its empty text and index files at once, so that
  // opening it asks nothing.
  for (int number : {kTextFileNumber, kIndexFileNumber}) {
    const std::string companion = companion_path(path, number == kTextFileNumber ? "TXX" : "IND");
    // A companion already on disk is kept. If one cannot be created the answer is still true, and
    // open_companion will ask about it during the open.
    if (!p_.env.file_exists(companion) &&
        create_companion(number, companion, kModeExclusiveReadWrite)) {
      files.close(number);
    }
  }
  return true;
}

// Leaves the file open under its number: open_companion goes on using it, while create_database
// closes it.
bool DatabaseOpener::create_companion(int number, const std::string& path, uint8_t mode) {
  FileTable& files = p_.storage.files();
  if (!files.open_by_name(number, path, number == kIndexFileNumber ? 0 : 32, mode,
                          FileTable::Fallback::kNone)) {
    return false;
  }
  if (number == kTextFileNumber) p_.storage.text_store().initialize();
  // Marks the control data as changed, so that the flush has something to write for a file that is
  // still empty.
  files.at(number).flags |= FileControlBlock::kControlDirty;
  files.flush(number);
  return true;
}

}  // namespace zq
