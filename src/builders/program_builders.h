// The two builders that start-up runs instead of the program: the
// language builder (/INT) takes translations of the program's own texts,
// the date and time pictures and the decimal point; the fixed-database
// builder (/RUN) takes the database a copy always opens. Each then writes
// a copy of the program beside it carrying the new defaults, and the
// program ends. They talk to the installer on the plain screen, line by
// line, before the system file is open, so their texts are built in.
//
// A copy is named "zqn" (language) or "zqr" (fixed database) followed by
// the edition's letter: zqnu and zqru for zq26yu. Nothing typed for the
// log-in (/U) is carried into a copy: only the values of ProgramDefaults.

#ifndef ZQ_BUILDERS_PROGRAM_BUILDERS_H_
#define ZQ_BUILDERS_PROGRAM_BUILDERS_H_

#include <string>
#include <string_view>

#include "builders/program_copy.h"
#include "builders/program_defaults.h"
#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "platform/env.h"

namespace zq {

// How a build ended: the copy written or not, and the last line shown.
struct BuildOutcome {
  bool written = false;
  std::string said;
};

class ProgramBuilders {
 public:
  struct Parts {
    Env& env;
    Output& output;
    Keyboard& keyboard;
    Dialogs& dialogs;
  };

  // `defaults` are the running program's; the builders change them.
  // `edition_letter` ends the copies' names.
  ProgramBuilders(Parts parts, ProgramDefaults& defaults, char edition_letter);

  // Each asks its questions and writes its copy; the caller then ends the
  // program.
  BuildOutcome build_language_variant();
  BuildOutcome build_fixed_database_variant();

  // Shows one fixed text field between two 04h characters and lets the
  // installer edit it below; a changed text replaces the field, cut or
  // padded to its width.
  void edit_fixed_text(std::string& field);

  // The copies' file names, and where they are written: beside the
  // running program.
  std::string language_copy_name() const;
  std::string fixed_database_copy_name() const;

 private:
  // Asks for a picture until it is a usable date (or time) picture.
  void edit_picture(std::string& field, bool date);
  // Takes the layouts of the pictures into the clock template and the
  // date order from the date picture.
  void derive_clock_template();
  // Reads a key and echoes it when it is a character; 0 for a command.
  uint8_t read_echoed_key();
  BuildOutcome write_copy(const std::string& name);

  Parts p_;
  ProgramDefaults& defaults_;
  char edition_letter_;
};

}  // namespace zq

#endif  // ZQ_BUILDERS_PROGRAM_BUILDERS_H_
