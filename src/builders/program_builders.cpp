/*
 * Asks the installer for new default values on the plain screen and turns the answers into a copy
 * of the program. Both build methods edit the shared ProgramDefaults in place, field by field, and
 * finish in write_copy, which passes them to write_program_copy and reports the outcome in one
 * line, both shown and returned. The edits stay in those defaults even when the copy fails. In the
 * language build the pictures have to be settled before the clock template is derived from them.
 */
#include "builders/program_builders.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "values/picture.h"

namespace zq {
namespace {

constexpr uint8_t kFieldMark = 0x04;
// The date takes bytes 0..7 and the time 10..14, which ends exactly at the template's width of 15;
// bytes 8 and 9 are not copied from either layout.
constexpr size_t kDateLayoutChars = 8;
constexpr size_t kTimeLayoutAt = 10;
constexpr size_t kTimeLayoutChars = 5;

// A few words for the errors a build meets most; the system file with its
// texts is not open while a builder runs.
std::string dos_error_words(int code) {
  switch (code) {
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosAccessDenied:
      return "access denied";
    case kDosWriteProtected:
      return "write-protected";
    case kDosSharingViolation:
      return "the file is in use";
    case kDosDiskFull:
      return "disk full";
    default:
      return "";
  }
}

// "5 (access denied)".
std::string code_and_words(int code) {
  // A code without words gives the bare number, so no empty parentheses appear.
  const std::string words = dos_error_words(code);
  return std::to_string(code) + (words.empty() ? "" : " (" + words + ")");
}

std::string error_text(int code) { return "error " + code_and_words(code); }

}  // namespace

// Holds references to the parts and the defaults, so they must outlive the builders.
ProgramBuilders::ProgramBuilders(Parts parts, ProgramDefaults& defaults,
                                 char edition_letter)
    : p_(parts), defaults_(defaults), edition_letter_(edition_letter) {}

std::string ProgramBuilders::language_copy_name() const {
  return std::string("zqn") + edition_letter_;
}

std::string ProgramBuilders::fixed_database_copy_name() const {
  return std::string("zqr") + edition_letter_;
}

void ProgramBuilders::edit_fixed_text(std::string& field) {
  Output& out = p_.output;
  out.newline();
  out.emit(kFieldMark);
  out.type(field);
  out.emit(kFieldMark);
  out.newline();
  out.space();
  std::optional<std::string> changed = p_.dialogs.edit_line_with(field);
  out.newline();
  // The width is taken from the field itself, so the field must already have its full width on
  // entry. In a 20-character field, "Introuvable" gets nine trailing blanks.
  if (changed) field = fixed_text(*changed, field.size());
}

uint8_t ProgramBuilders::read_echoed_key() {
  const Key key = p_.keyboard.read_key();
  // A command key is not echoed, and its 0 matches none of the answers the callers test for: the
  // decimal point is asked again, and the /L question counts as no.
  if (key.is_command) return 0;
  const uint8_t c = static_cast<uint8_t>(key.code);
  p_.output.emit(c);
  return c;
}

void ProgramBuilders::edit_picture(std::string& field, bool date) {
  // A rejected picture stays in the field, so the next round offers it for correction.
  do {
    edit_fixed_text(field);
  } while (!usable_date_time_picture(field, date));
}

void ProgramBuilders::derive_clock_template() {
  NationalSettings national;
  national.date_order = defaults_.date_order;
  const Picture date = picture_parse(trimmed_text(defaults_.date_picture), national);
  const Picture time = picture_parse(trimmed_text(defaults_.time_picture), national);
  std::array<uint8_t, ProgramDefaults::kClockTemplateWidth>& t =
      defaults_.clock_template;
  // The limits keep the date out of the time's bytes and the time inside the array.
  std::copy_n(date.layout.begin(), std::min(kDateLayoutChars, date.layout.size()),
              t.begin());
  std::copy_n(time.layout.begin(), std::min(kTimeLayoutChars, time.layout.size()),
              t.begin() + kTimeLayoutAt);
  // Digit places become blanks and separators stay: a layout of Z9/99/99 keeps just its two
  // slashes, at 2 and 5.
  std::replace(t.begin(), t.end(), static_cast<uint8_t>('9'),
               static_cast<uint8_t>(' '));
  std::replace(t.begin(), t.end(), static_cast<uint8_t>('Z'),
               static_cast<uint8_t>(' '));
  defaults_.date_order = static_cast<uint8_t>(date.order);
}

BuildOutcome ProgramBuilders::build_language_variant() {
  Output& out = p_.output;
  out.newline();
  out.newline();
  out.type("Enter new messages/formats for the foreign language:");
  out.newline();
  for (auto member :
       {&ProgramDefaults::not_enough_memory, &ProgramDefaults::release_error,
        &ProgramDefaults::cant_find, &ProgramDefaults::enter_pathname,
        &ProgramDefaults::new_report, &ProgramDefaults::fix_printer}) {
    edit_fixed_text(defaults_.*member);
  }
  // The copy starts with plain tables, in which bytes outside a..z, accented letters among them,
  // map to themselves.
  defaults_.reset_tables();
  edit_picture(defaults_.date_picture, true);
  edit_picture(defaults_.time_picture, false);
  derive_clock_template();
  uint8_t point = 0;
  while (point != '.' && point != ',') {
    out.newline();
    out.type("Enter '.' or ',' for decimal point: ");
    point = read_echoed_key();
  }
  defaults_.decimal_point = point;
  // Takes the other sign of the two, so the two separators cannot coincide.
  defaults_.thousands_separator = point == '.' ? ',' : '.';
  return write_copy(language_copy_name());
}

BuildOutcome ProgramBuilders::build_fixed_database_variant() {
  Output& out = p_.output;
  defaults_.run_mode = 1;
  defaults_.fixed_database = true;
  out.newline();
  out.newline();
  out.type("Enter the name of the '.STR' file and 'ZQ.SYS':");
  out.newline();
  // A name cannot be blank: the copy would have nothing to open.
  for (std::string* name :
       {&defaults_.structure_file_name, &defaults_.system_file_name}) {
    do {
      edit_fixed_text(*name);
    } while (trimmed_text(*name).empty());
  }
  out.newline();
  out.type("Enter 'Y' if /L is the default mode. ");
  const uint8_t answer = read_echoed_key();
  // Any other key, a command included, stores 7, not the initial 8.
  defaults_.structure_cache_size = answer == 'Y' || answer == 'y'
                                       ? ProgramDefaults::kLowMemoryCacheSize
                                       : ProgramDefaults::kPlainCacheSize;
  out.newline();
  return write_copy(fixed_database_copy_name());
}

BuildOutcome ProgramBuilders::write_copy(const std::string& name) {
  const std::string program = p_.env.program_path();
  const std::string target = join_path(directory_part(program), name);
  const CopyOutcome outcome = write_program_copy(p_.env, program, target, defaults_);
  std::string said;
  switch (outcome.failure) {
    case CopyOutcome::Failure::kNone:
      p_.output.newline();
      said = target + " created.";
      break;
    case CopyOutcome::Failure::kRunningProgram:
      said = "Error creating " + name +
             ": it is the running program; run the builder from another program file";
      break;
    case CopyOutcome::Failure::kReadProgram:
      said = "Error creating " + name + ": the running program cannot be read, " +
             error_text(outcome.dos_error);
      break;
    case CopyOutcome::Failure::kCreate:
      said = "Error creating " + target + ": " + error_text(outcome.dos_error);
      break;
    case CopyOutcome::Failure::kWrite:
      // The line already begins with "Write error", so the code goes in without the "error" that
      // error_text would add.
      said = "Write error: " + code_and_words(outcome.dos_error) + "; no " + name +
             " was written";
      break;
  }
  p_.output.type(said);
  p_.output.newline();
  return {outcome.ok(), said};
}

}  // namespace zq
