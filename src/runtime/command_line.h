// The command line: switches and the database name.
//
// The command tail is the program's arguments joined by blanks. It is a
// sequence of words separated by blanks. A word that begins with a switch
// ("/" and a switch name followed by a terminator: blank, "=", "-", "/" or
// the end) holds one or more switches; a switch that takes a value (a
// name, a path, a number list) takes it from the rest of its word. The
// first other word names the database. Switch letters are case-blind.
//
//   /L            keep at most 3 structure definitions in memory (else 8)
//   /F5           record-entry option flag
//   /F            no bright-background colour mode
//   /V            bright-background colour mode even without colour VGA
//   /U=name:pw    log-in user name and password (25 characters each)
//   /C, /CS, /M   display segment choices (no effect on a terminal)
//   /COMn[P]      serial port n (1..4) for the modem; P: pulse dialling
//   /P=nn         start panel nn
//   /XM=nn /XR=nn /XX=nn /Z=nn   start panel nn with start action 3, 4, 2, 1
//   /EM-n-n-n-n   automatic execution kind 1 with up to four numbers
//   /ER= /EL=     automatic execution kind 2
//   /EI=file /ET=file            batch run reading the file (kind 3)
//   /IND          unattended index maintenance
//   /INT, /RUN    the language builder, the fixed-database builder
//   /S            assume plenty of free disk space
//   /SID=name     station identifier (15 characters)
//   /W            translate console and capture output
//   /D=path       work directory for the scratch files
//
// A number nn is one digit 1..9, optionally followed by a digit 0..9.

#ifndef ZQ_RUNTIME_COMMAND_LINE_H_
#define ZQ_RUNTIME_COMMAND_LINE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

struct CommandLine {
  static constexpr size_t kMaxLoginField = 25;
  static constexpr size_t kMaxStationId = 15;

  int structure_cache_limit = 8;
  bool record_entry_option = false;  // /F5
  bool no_bright_background = false;  // /F
  bool force_bright_background = false;  // /V
  std::string login_user;
  std::string login_password;
  bool colour_segment = false;  // /C
  bool retrace_wait = false;    // /CS
  bool force_monochrome = false;  // /M
  int com_port = 0;               // /COMn
  bool pulse_dialling = false;
  int start_panel = 0;
  int start_action = 0;  // 1 /Z, 2 /XX or /EM, 3 /XM, 4 /XR
  // Start action 4 (/XR): the start panel's first report runs unasked.
  static constexpr int kReportStartAction = 4;
  int auto_exec_kind = 0;  // 1 /EM, 2 /ER /EL, 3 /EI /ET
  std::array<uint8_t, 4> auto_exec_numbers{};
  std::string batch_file;  // /EI, /ET
  bool index_maintenance = false;  // /IND
  bool language_builder = false;   // /INT
  bool fixed_database_builder = false;  // /RUN
  bool skip_disk_space = false;         // /S
  std::string station_id;               // /SID
  bool translate_output = false;        // /W
  std::string work_directory;           // /D
  std::string database;                 // the first word that is no switch

  enum class Error { kNone, kExecution, kInputFileName };
  Error error = Error::kNone;
};

// The command tail for the program's arguments (argv[1..]).
std::string command_tail(const std::vector<std::string>& arguments);

// Parses the tail. Never fails: a bad /E switch or /EI name is reported in
// `error`, everything else that is not understood is ignored.
CommandLine parse_command_line(std::string_view tail);

// The batch file name rule for /EI and /ET: no blanks or "*?+;[],/"; a
// name without a directory part has at most 8 characters, optionally "."
// and at most 3.
bool valid_batch_file_name(std::string_view name);

// The /D path found in the value of the work-directory environment
// variable (the first "/D" or "/d", then up to 65 characters; blanks are
// removed).
std::string work_directory_from_variable(std::string_view value);

}  // namespace zq

#endif  // ZQ_RUNTIME_COMMAND_LINE_H_
