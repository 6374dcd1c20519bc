/*
 * Logs a user in against the records of a log-in panel. log_in wraps attempt, which first checks
 * that the panel can be used, then reads a name and password and compares the password with the
 * one in the user's record. Both steps go through log_in_lookup, which finds the user by the
 * session's login_name, so that name must be set before a lookup. Where the panel or the user
 * cannot be found, a function of another group may ask for a password instead.
 */
#include "panels/log_in.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "console/stored_passwords.h"
#include "records/field_value.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "values/packed_decimal.h"

namespace zq {

namespace {

// Clears a typed password's bytes before the string lets them go.
void forget_password(std::string& password) {
  // The bytes must be overwritten while size() still covers them; clear() alone sets the length to
  // 0 and may leave them in memory.
  secure_clear(
      std::span<uint8_t>(reinterpret_cast<uint8_t*>(password.data()), password.size()));
  password.clear();
}

std::string without_trailing_blanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The index the users are looked up in: index 1, else the first.
std::optional<PanelIndex> user_index(const PanelDefinition& panel) {
  if (std::optional<PanelIndex> one = panel.index(1)) return one;
  std::vector<PanelIndex> all = panel.indexes();
  if (all.empty()) return std::nullopt;
  return all.front();
}

}  // namespace

// Values 0 and 1 of k are answered from the session without opening the panel; other values are
// field numbers in the user's record. The code in the result tells how far the lookup came, and
// text or number is filled only with kFound.
LogInLookup LogIn::log_in_lookup(int k) {
  LogInLookup result;
  if (k == 0 || k == 1) {
    result.code = LogInLookup::kFound;
    result.text = k == 0 ? session_.login_identifier : session_.login_name;
    return result;
  }
  // Only the low 16 bits are the panel number: 0x00030012 gives 0x12, panel 18.
  const int panel_number = static_cast<int>(
      p_.storage.structure_store().array_get(kLogInElement, kNationalRoot) & 0xFFFF);
  if (panel_number == 0) return result;  // kNoLogInPanel

  std::optional<PanelDefinition> panel = p_.panels.definition(panel_number);
  if (!panel) {
    p_.messages.list_message_and_wait(kMessageList, kPanelMissingString,
                                      std::to_string(panel_number));
    result.code = LogInLookup::kPanelMissing;
    return result;
  }
  // Opening a data file creates it when it is missing: a missing one is
  // found out before.
  const std::string path = p_.panels.data_file_path(*panel);
  std::optional<RecordFile> file;
  if (p_.env.file_exists(path)) file.emplace(p_.storage, *panel, path);
  if (!file || !file->is_open()) {
    p_.messages.list_message_and_wait(kMessageList, kDataFileMissingString);
    result.code = LogInLookup::kDataFileMissing;
    return result;
  }

  // Set ahead of the search, so that each early return from here to the key comparison reports an
  // unknown user, also when the panel has no usable index.
  result.code = LogInLookup::kNoSuchUser;
  const std::optional<PanelIndex> index = user_index(*panel);
  const std::optional<FieldEntry> name_field = panel->field(kNameField);
  if (!index || index->key_fields.empty() || !name_field) return result;
  PanelIndexes indexes(p_.storage, p_.panels, p_.collation);
  indexes.use(*panel, *file);
  if (!indexes.select(index->number)) return result;

  // The search key is the name as the first key field's part of a key:
  // cut to the field's length and encoded as the index encodes it, so
  // that it finds the user whatever the collating table.
  const std::vector<uint8_t> first_field(index->key_fields.begin(),
                                         index->key_fields.begin() + 1);
  // Only the first key field is filled in; key_of_fields is given that field alone, so the rest of
  // the record stays out of the search key.
  std::vector<uint8_t> probe = empty_record(*panel);
  if (std::optional<FieldEntry> f = panel->field(first_field[0])) {
    set_field_text(*f, probe, session_.login_name);
  }
  KeyBuffer search;
  indexes.key_of_fields(first_field, probe, search, KeyForm::kSort);
  const IndexResult found = indexes.find_prefix(search);
  if (!found.found) return result;
  const std::vector<uint8_t> record = file->read(found.record);
  KeyBuffer part;
  indexes.key_of_fields(first_field, record, part, KeyForm::kSort);
  // find_prefix settles for an entry that begins with the search key. The record's own first key
  // part is built in the same form and must be equal, or the user counts as unknown.
  if (!(part == search)) return result;

  const std::optional<FieldEntry> field = panel->field(k);
  if (!field) {
    result.code = LogInLookup::kNoSuchField;
    return result;
  }
  result.code = LogInLookup::kFound;
  if (field->is_integer() || field->is_decimal()) {
    result.number = decimal_to_int32(field_decimal(*field, record));
  } else {
    // The text is copied with its padding; a caller that compares it has to strip the trailing
    // blanks.
    const std::span<const uint8_t> bytes = field_bytes(*field, record);
    result.text.assign(bytes.begin(), bytes.end());
  }
  return result;
}

// The editor works in a buffer of kFieldChars blanks, and the blanks left at the end are stripped,
// so an untouched entry comes back as an empty string. A hidden entry's buffer is wiped here, but
// the returned string still holds the password and is the caller's to wipe.
std::string LogIn::read_entry(int row, bool hidden) {
  std::vector<uint8_t> field(kFieldChars, ' ');
  LineEditOptions options;
  options.hidden = hidden;
  p_.screen.set_position(row, kEntryColumn);
  p_.screen.set_attributes(p_.screen.attributes().input, kFieldChars);
  p_.dialogs.run_line_editor(field, row, kEntryColumn, options);
  std::string text = without_trailing_blanks(std::string(field.begin(), field.end()));
  if (hidden) secure_clear(field);
  return text;
}

// Gives 0 only when the other group's function was called and returned 0. It gives 1 without a
// signal when the data is not locked or that function is not present.
int LogIn::database_password_fallback() {
  if (!session_.passwords.data_locked ||
      !p_.groups.has(kPasswordGroup, kAskPasswordFunction)) {
    return 1;
  }
  p_.keyboard.error_signal();
  return p_.groups.call(kAskPasswordFunction, kPasswordGroup) == 0 ? 0 : 1;
}

int LogIn::log_in() {
  const int result = attempt();
  // What was typed serves this attempt only: a later opening asks again,
  // and an unknown name does not stand in for the next user.
  if (!session_.login_password_from_switch) {
    forget_password(session_.login_password);
    // After a result of 0 the name stays, and log_in_lookup(1) goes on answering with it.
    if (result != 0) session_.login_name.clear();
  }
  return result;
}

int LogIn::attempt() {
  // A first lookup finds out whether the log-in panel can be used at all.
  if (session_.login_name.empty()) session_.login_name = "F";
  const int first = log_in_lookup(kPasswordField).code;
  if (first != LogInLookup::kFound && first != LogInLookup::kNoSuchUser) {
    return database_password_fallback();
  }

  const bool from_command_line = session_.login_password_from_switch;
  if (!from_command_line) {
    p_.screen.clear_window(0, 1, Screen::kLastColumn, 23,
                           p_.screen.attributes().normal);
    p_.messages.show_screen(kLogInScreen, 1, 0, Screen::kColumns, 23);
    session_.login_name.clear();
    session_.login_name = read_entry(kNameRow, false);
  }

  // The name is read once and only the password is asked for again. A password from the command
  // line gets a single try, since asking again would need the log-in screen, which was not drawn.
  const int tries = from_command_line ? 1 : kTypedTries;
  for (int t = 0; t < tries; ++t) {
    // Wiping the password after a failed try also makes it empty, which is what brings the
    // question up again on the next round.
    if (session_.login_password.empty())
      session_.login_password = read_entry(kPasswordRow, true);
    LogInLookup user = log_in_lookup(kPasswordField);
    if (user.code != LogInLookup::kFound) {
      if (session_.login_name.empty()) return 2;
      return database_password_fallback();
    }
    // The stored text is padded to its field while the typed one was stripped, so both must lose
    // their trailing blanks before they can be equal.
    std::string stored = without_trailing_blanks(user.text);
    forget_password(user.text);
    for (char& c : stored)
      c = static_cast<char>(p_.collation.upper_char(static_cast<uint8_t>(c)));
    const bool accepted = stored == session_.login_password;
    // Both answers are taken before the stored password is wiped, because wiping empties it and
    // the test would then be true for each user.
    const bool none_stored = stored.empty();
    forget_password(stored);
    if (accepted) {
      const LogInLookup start = log_in_lookup(kStartSettingField);
      // A setting of 0, or a panel without that field, leaves the session's start setting as it
      // was and does not stop the log-in.
      if (start.code == LogInLookup::kFound && start.number != 0) {
        session_.login_start_setting = start.number;
      }
      return 0;
    }
    if (none_stored) return 2;
    p_.keyboard.error_signal();
    forget_password(session_.login_password);
  }
  return 2;
}

}  // namespace zq
