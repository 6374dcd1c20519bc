/*
 * Asks for passwords at the keyboard, compares them with the stored set in the structure store,
 * and turns a match into changes of the session's password state. The check at open comes first:
 * it sets the protected and locked flags that the later checks before changes read. Those later
 * checks ask a question only while the flag in their way is still set. Changes to definitions also
 * need the structure lock, which is taken once and counted, so that nested users can share it.
 */
#include "console/database_passwords.h"

#include "platform/control.h"

namespace zq {
namespace {

// F1 and F10 are recognised by scan code, since neither key carries a character.
constexpr uint8_t kF1Scan = 59, kF10Scan = 68;
constexpr int kMaskCells = 10;
constexpr int kTwiceAttempts = 2;
// Where password_settings asks each password.
constexpr int kMasterRow = 6, kMasterColumn = 18;
constexpr int kDataRow = 6, kDataColumn = 17;
constexpr int kLevelColumn = 6;
// Indexed by field minus one: level 1 is asked on row 20, level 2 on row 23.
constexpr int kLevelRows[DatabasePasswordSet::kLevelFields] = {20, 23};

}  // namespace

// error_abort leaves by an exception, so the dereference at the end is reached only with a set in
// hand.
DatabasePasswordSet DatabasePasswords::read_set() {
  std::string damage;
  std::optional<DatabasePasswordSet> set =
      read_password_set(p_.storage.structure_store(), damage);
  if (!set) {
    error_abort(kDamagedError,
                p_.storage.files().at(kStructureFileNumber).name + ": " + damage);
  }
  return *set;
}

void DatabasePasswords::flush_structure() {
  FileTable& files = p_.storage.files();
  if (files.is_open(kStructureFileNumber)) files.flush(kStructureFileNumber);
}

// Only the cursor moves as keys arrive; the mask cells are drawn once and not touched again. After
// three keys the cursor stands on the fourth cell. Keys beyond the capacity of the stored form are
// dropped without a signal, because the result of add_key is ignored.
std::optional<StoredPassword> DatabasePasswords::password_entry() {
  p_.messages.show_text(kPromptText);
  p_.screen.put_char(' ');
  const ScreenPosition mask = p_.screen.get_position();
  for (int i = 0; i < kMaskCells; ++i) p_.screen.put_char('-');
  StoredPassword typed;
  for (;;) {
    p_.screen.set_position(mask.row, mask.col + typed.keys());
    p_.screen.show_cursor();
    const Key key = p_.keyboard.read_key();
    const uint8_t scan = p_.keyboard.last_scan();
    const uint8_t character = p_.keyboard.last_ascii();
    if (key.is(kCmdEnter) || (key.is_command && scan == kF10Scan)) break;
    if (key.is_command && scan == kF1Scan && character == 0) {
      // F1 works in two steps: with keys typed it starts the entry over, with none it ends the
      // question without a password.
      if (typed.empty()) break;
      typed.clear();
      continue;
    }
    (void)typed.add_key(password_key_code(character, scan));
  }
  // The last keys stay in the keyboard's history otherwise.
  p_.keyboard.forget_typed_keys();
  if (typed.empty()) return std::nullopt;
  return typed;
}

// Both entries are drawn at the same place, so the position is saved before the first. An empty
// first entry gives up at once, while an empty second one uses up the attempt without the error
// signal.
std::optional<StoredPassword> DatabasePasswords::password_twice() {
  const ScreenPosition at = p_.screen.get_position();
  for (int attempt = 0; attempt < kTwiceAttempts; ++attempt) {
    p_.screen.set_position(at.row, at.col);
    std::optional<StoredPassword> first = password_entry();
    if (!first) return std::nullopt;
    p_.screen.set_position(at.row, at.col);
    std::optional<StoredPassword> second = password_entry();
    if (!second) continue;
    if (*first == *second) return first;
    p_.keyboard.error_signal();
  }
  return std::nullopt;
}

int DatabasePasswords::password_entry_call() {
  // Cleared before the question, so an entry that ends without a password cannot leave an older
  // one to be taken.
  typed_.reset();
  typed_ = password_entry();
  return typed_ ? 0 : 1;
}

int DatabasePasswords::password_twice_call() {
  typed_.reset();
  typed_ = password_twice();
  return typed_ ? 0 : 1;
}

std::optional<StoredPassword> DatabasePasswords::take_typed_password() {
  std::optional<StoredPassword> taken = typed_;
  typed_.reset();
  return taken;
}

void DatabasePasswords::password_settings() {
  // A restricted or read-only opening cannot change what guards it.
  if (write_permission() != 0) return;
  ObjectStore& structure = p_.storage.structure_store();
  (void)read_set();  // a damaged root 5 is not written over
  // Root 5 is written as any definition is: under the structure lock,
  // which asks no password (the dialog below guards itself).
  if (!take_design_lock()) {
    p_.messages.message_and_wait(kStructureHeldText);
    return;
  }
  // Gives back the hold on every way out of the dialog below, exceptions included.
  struct Release {
    DatabasePasswords& passwords;
    ~Release() { passwords.release_design_lock(); }
  } release{*this};
  PasswordState& state = session_.passwords;
  // The answer is written even when it is nullopt, which is how a password is cleared. The false
  // result then ends the dialog before the next question.
  auto ask_into = [&](int screen, int row, int column, int element) {
    p_.windows.clear_from_row(1);
    p_.messages.show_screen(screen, 1, 0, Screen::kColumns, 23);
    p_.screen.set_position(row, column);
    const std::optional<StoredPassword> chosen = password_twice();
    write_password(structure, element, chosen);
    flush_structure();
    return chosen.has_value();
  };
  // With the definitions unprotected the master password is asked first, then the data password.
  // With them protected the master question is skipped, and the data password can be set only if
  // the data is already unlocked.
  if (!state.design_protected) {
    if (!ask_into(kMasterScreen, kMasterRow, kMasterColumn,
                  DatabasePasswordSet::kMasterElement)) {
      return;
    }
  } else if (state.data_locked) {
    return;
  }
  if (!ask_into(kDataScreen, kDataRow, kDataColumn, DatabasePasswordSet::kDataElement))
    return;
  for (int field = 1; field <= DatabasePasswordSet::kLevelFields; ++field) {
    p_.screen.set_position(kLevelRows[field - 1], kLevelColumn);
    // An empty answer leaves the level password as it was.
    if (std::optional<StoredPassword> level = password_twice()) {
      write_level_password(structure, field, *level);
    }
  }
  flush_structure();
}

// This is a plain assignment, so it can also raise the level, as from 0 to 1 in
// check_passwords_at_open.
void DatabasePasswords::lower_access_level(uint8_t level) {
  if (session_.passwords.access_level != kMenuLevel)
    session_.passwords.access_level = level;
}

// The set is read before the question, so a damaged one stops the call before any key is read. The
// first match wins in the order master, data, levels. A result of 0 says only that something
// matched: the level 1 password returns 0 with both locks still in place, so callers look at the
// flags.
int DatabasePasswords::ask_database_password() {
  const DatabasePasswordSet set = read_set();
  const std::optional<StoredPassword> typed = password_entry();
  if (!typed) return 1;
  PasswordState& state = session_.passwords;
  if (set.master && *set.master == *typed) {
    state.design_protected = false;
    state.data_locked = false;
    lower_access_level(0);
    return 0;
  }
  if (set.data && *set.data == *typed) {
    state.data_locked = false;
    lower_access_level(0);
    return 0;
  }
  // The index is the access level granted: level 1 sits at index 0 and gives 0, level 2 at index 1
  // gives 1.
  for (size_t f = 0; f < set.levels.size(); ++f) {
    if (set.levels[f] && *set.levels[f] == *typed) {
      lower_access_level(static_cast<uint8_t>(f));
      return 0;
    }
  }
  return 1;
}

int DatabasePasswords::check_passwords_at_open() {
  const DatabasePasswordSet set = read_set();
  PasswordState& state = session_.passwords;
  state.design_protected = set.master.has_value();
  if (!set.data) return 0;
  // Locked before any question, so the early returns below leave the data locked until its
  // password is typed.
  state.data_locked = true;
  if (p_.storage.structure_store().array_get(DatabaseOpener::kLoginElement,
                                             DatabaseOpener::kNationalRoot) != 0)
    return 0;
  if (!set.levels[0]) return 0;
  if (ask_database_password() == 0) return 0;
  // After a failed question the level 2 password decides. If there is one, the result is 1;
  // without one the database opens at access level 1.
  if (set.levels[1]) return 1;
  lower_access_level(1);
  return 0;
}

int DatabasePasswords::ask_at_message_position() {
  p_.keyboard.error_signal();
  const int top = p_.windows.message_window_open();
  p_.screen.set_position(top + 1, 2);
  const int result = ask_database_password();
  p_.windows.message_window_close();
  return result;
}

// The result of the question is ignored because the data password also yields 0; only the cleared
// flag shows that the master password was typed.
bool DatabasePasswords::may_change_definitions() {
  PasswordState& state = session_.passwords;
  if (state.access_level != 0) return false;
  if (state.design_protected) {
    (void)ask_at_message_position();
    if (state.design_protected) return false;
  }
  if (!take_design_lock()) {
    p_.messages.message_and_wait(kStructureHeldText);
    return false;
  }
  return true;
}

// The first hold takes the file lock and sets the count to 1; later ones only add to it. Two takes
// therefore need two releases, and the file is unlocked at the second.
bool DatabasePasswords::take_design_lock() {
  PasswordState& state = session_.passwords;
  if (state.access_level != 0) return false;
  if (state.design_lock_held) {
    ++design_holds_;
    return true;
  }
  flush_structure();
  if (!p_.storage.locks().lock_structure()) return false;
  state.design_lock_held = true;
  design_holds_ = 1;
  return true;
}

void DatabasePasswords::release_design_lock() {
  PasswordState& state = session_.passwords;
  if (!state.design_lock_held) return;
  if (--design_holds_ > 0) return;
  state.design_lock_held = false;
  // Flushed before the unlock, so the changes are written out while the lock still keeps others
  // away.
  flush_structure();
  p_.storage.locks().unlock_structure();
}

// A restricted level or a held design lock refuses without asking. Otherwise the flag decides, as
// a level password can match and leave the data locked.
int DatabasePasswords::unlock_data() {
  PasswordState& state = session_.passwords;
  if (!state.data_locked) return 0;
  if (state.access_level != 0 || state.design_lock_held) return 1;
  (void)ask_at_message_position();
  return state.data_locked ? 1 : 0;
}

int DatabasePasswords::write_permission() const {
  if (session_.passwords.access_level != 0) return session_.passwords.access_level;
  if (session_.read_only) return 1;
  FileTable& files = p_.storage.files();
  return files.is_open(kStructureFileNumber) &&
                 files.at(kStructureFileNumber).read_only()
             ? 1
             : 0;
}

bool DatabasePasswords::may_change_data() {
  // The level is tested first, so a restricted session is refused without a question.
  return session_.passwords.access_level == 0 && unlock_data() == 0;
}

}  // namespace zq
