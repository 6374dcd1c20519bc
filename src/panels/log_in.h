// The log-in of a database: its users are the records of one of its
// panels, the log-in panel (element 7 of the national-tables array of the
// structure file; 0: the database has no log-in).
//
// Field 1 of the log-in panel is the user name, the first key field of the
// panel's index 1 (or of its first index); field 2 the password; field 3,
// optional, a number handed to the record screen as its start setting.
//
// The dialog: screen 322, the name at column 30 of row 5, the password at
// row 6 with the typed characters not shown. A password given with /U
// gets one try and no dialog; typed ones get three. The stored password is
// compared in upper case with the password as typed (or as converted to
// upper case at the open, when it came from the command line). Passwords
// are never written anywhere; typed ones are forgotten after the attempt,
// so every opening of a database with a log-in asks again.

#ifndef ZQ_PANELS_LOG_IN_H_
#define ZQ_PANELS_LOG_IN_H_

#include <cstdint>
#include <string>

#include "console/database_opener.h"
#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "records/panel_store.h"
#include "platform/env.h"
#include "storage/collation.h"
#include "storage/storage.h"

namespace zq {

// What log_in_lookup finds.
struct LogInLookup {
  enum Code {
    kFound = 0,
    kNoSuchUser = 1,
    kNoSuchField = 2,
    kDataFileMissing = 3,
    kPanelMissing = 4,
    kNoLogInPanel = 5,
  };
  int code = kNoLogInPanel;
  // The field's value: its text for a text field (blanks kept), its
  // integer part for a number field.
  std::string text;
  int32_t number = 0;
};

class LogIn {
 public:
  static constexpr int kLogInScreen = 322;
  static constexpr int kMessageList = 305;
  static constexpr int kPanelMissingString = 16;
  static constexpr int kDataFileMissingString = 17;
  static constexpr int kLogInElement = 7;
  static constexpr int kNationalRoot = 3;
  static constexpr int kNameField = 1;
  static constexpr int kPasswordField = 2;
  static constexpr int kStartSettingField = 3;
  static constexpr int kFieldChars = 25;
  static constexpr int kEntryColumn = 30;
  static constexpr int kNameRow = 5;
  static constexpr int kPasswordRow = 6;
  static constexpr int kTypedTries = 3;
  static constexpr int kPasswordGroup = 8;
  static constexpr int kAskPasswordFunction = 12;

  struct Parts {
    Env& env;
    Storage& storage;
    Screen& screen;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    PanelStore& panels;
    const Collation& collation;
    FunctionGroups& groups;
  };

  LogIn(const Parts& parts, DatabaseSession& session) : p_(parts), session_(session) {}

  // 0 when the user is accepted (or the database password unlocked the
  // database); non-zero when the database is not to be opened.
  int log_in();

  // k = 0: the station identifier; k = 1: the log-in name; k >= 2 field k
  // of the record of the user named by the log-in name.
  LogInLookup log_in_lookup(int k);

 private:
  // Reads up to 25 characters at (row, column 30); trailing blanks go.
  std::string read_entry(int row, bool hidden);
  // log_in without forgetting what was typed.
  int attempt();
  // The database password as the last way in after a failed lookup.
  int database_password_fallback();

  Parts p_;
  DatabaseSession& session_;
};

}  // namespace zq

#endif  // ZQ_PANELS_LOG_IN_H_
