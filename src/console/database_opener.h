// Opening a database (function 21 of group 4): the list of databases in
// the data directory, a new database, another directory, and opening the
// chosen one with its companion files and settings.
//
// States:
//   closing   the previous database is closed (scratch files emptied,
//             file numbers above 5 released)
//   choosing  the list: keys move, "1" new name or directory, "2"
//             directories, Enter opens, F7 or "0" quit
//   opening   open_structure_file: retries while another station holds
//             the file, read/write or read-only, the header check, the
//             settings, the text and index files
//   opened    index maintenance left unfinished, the log-in; the step
//             answers 0

#ifndef ZQ_CONSOLE_DATABASE_OPENER_H_
#define ZQ_CONSOLE_DATABASE_OPENER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/database_list.h"
#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/program_control.h"
#include "console/running_settings.h"
#include "console/screen.h"
#include "console/status_line.h"
#include "console/windows.h"
#include "platform/env.h"
#include "storage/storage.h"

namespace zq {

// What the passwords of the open database have unlocked so far.
struct PasswordState {
  // A master password exists and has not been typed.
  bool design_protected = false;
  // A data password exists and neither it nor the master password has
  // been typed.
  bool data_locked = false;
  // 0 full access; other values restrict; 255 is never lowered by a
  // password.
  uint8_t access_level = 0;
  // This station holds the structure lock for a definition change.
  bool design_lock_held = false;
};

// What opening a database reads and leaves for the rest of the run.
struct DatabaseSession {
  int run_mode = 0;
  // The program's own "Can't find" text (translated in a language copy).
  std::string cant_find_text = "Can't find";
  std::string data_directory;
  // The structure file's name in the data directory.
  std::string structure_file_name;
  // A database named on the command line, opened directly once.
  std::string command_line_name;
  // The database list offers no "1" (a fixed-database program, or after a
  // read-only open).
  bool list_locked = false;
  bool read_only = false;
  // The log-in name and password: from /U for the whole run, or typed in
  // the log-in dialog for one attempt (the name stays after a log-in that
  // accepted it, for look-ups of the user's record).
  std::string login_name;
  std::string login_password;
  bool login_password_from_switch = false;
  // The station identifier of /SID.
  std::string login_identifier;
  // Field 3 of the user's record in the log-in panel, for the record
  // screen; 0 for none.
  int32_t login_start_setting = 0;
  PasswordState passwords;
  bool open = false;
};

class DatabaseOpener {
 public:
  // Group and function numbers the step calls.
  static constexpr int kMaintenanceGroup = 2;
  static constexpr int kBuildIndexesFunction = 5;
  static constexpr int kMaintenancePassFunction = 2;
  static constexpr int kPasswordGroup = 8;
  static constexpr int kPasswordCheckFunction = 15;
  static constexpr int kLoginGroup = 10;
  static constexpr int kLoginFunction = 16;
  static constexpr int kDialogGroup = 3;
  static constexpr int kPrepareFunction = 52;
  static constexpr int kListsGroup = 11;
  static constexpr int kResetReportCountFunction = 7;

  // Messages.
  static constexpr int kCantOpenText = 29;
  static constexpr int kOtherNameText = 97;
  static constexpr int kOpenedText = 126;
  static constexpr int kDirectoryText = 127;
  static constexpr int kNotADatabaseText = 148;
  static constexpr int kListHeadingScreen = 38;
  static constexpr int kEmptyListScreen = 136;
  static constexpr int kNewNameScreen = 122;
  static constexpr int kNameTakenScreen = 104;
  static constexpr int kDirectoriesScreen = 202;
  static constexpr int kNoDirectoriesScreen = 204;
  static constexpr int kTextFileMissingScreen = 178;
  static constexpr int kIndexFileMissingScreen = 88;
  static constexpr int kMaintenanceScreen = 268;

  // Waits while another station holds the structure file.
  static constexpr int kOpenTries = 6;
  static constexpr int kRetryPauseUnits = 1000;  // 182 ticks, ten seconds
  static constexpr int kHelpPauseUnits = 88;
  static constexpr int kDescriptionRoot = 11;
  static constexpr int kDescriptionBytes = 510;
  static constexpr int kHelpRoot = 10;
  static constexpr int kPasswordRoot = 5;
  static constexpr int kNationalRoot = 3;
  static constexpr int kPrinterRoot = 2;
  static constexpr int kLoginElement = 7;
  static constexpr int kSettingsElement = 6;
  static constexpr uint32_t kMaintenanceMarkerAt = 35;

  struct Parts {
    Env& env;
    Storage& storage;
    Screen& screen;
    Windows& windows;
    Output& output;
    Keyboard& keyboard;
    StatusLine& status_line;
    Messages& messages;
    Dialogs& dialogs;
    ScreenText& text;
    ProgramControl& program;
    FunctionGroups& groups;
  };

  DatabaseOpener(const Parts& parts, DatabaseSession& session, RunningSettings& settings);

  // The step: 0 when a database is open and ready.
  int open_database_step(int restart);

  // Writes a new, empty structure file under `path` with the running
  // tables and settings.
  bool create_database(const std::string& path);
  // Closes the open database.
  void close_database();

 private:
  enum class Choice { kOpen, kRebuild, kQuit };

  Choice choose();
  bool open_structure_file(const std::string& name);
  bool open_companion(int number, const std::string& path, int missing_screen);
  // An empty text or index file, left open under its number.
  bool create_companion(int number, const std::string& path, uint8_t mode);
  // False when the database's passwords refuse it.
  bool load_database_settings();
  int finish_open(bool list_shown);
  // True when a new database was created (it is then opened).
  bool new_name_or_directory();
  void other_directory();
  std::string structure_path(const std::string& name) const;
  std::string host(const std::string& name) const;
  void key_then(const std::string& text);
  std::vector<uint8_t> object(uint32_t pointer);

  Parts p_;
  DatabaseSession& session_;
  RunningSettings& settings_;
  std::optional<DatabaseList> list_;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_DATABASE_OPENER_H_
