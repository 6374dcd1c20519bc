// What start-up establishes for the whole run.

#ifndef ZQ_RUNTIME_RUN_STATE_H_
#define ZQ_RUNTIME_RUN_STATE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "console/database_opener.h"
#include "platform/file.h"
#include "runtime/command_line.h"

namespace zq {

enum RunMode : uint8_t {
  kInteractive = 0,
  kFixedDatabase = 1,
  kIndexMaintenance = 3,
  kBatch = 7,
};

// DOS open modes of the files, for DOS 3 and later.
struct OpenModes {
  uint8_t system_file = 0x20;         // read, deny write
  uint8_t scratch = 0x12;             // read/write, deny all
  uint8_t database_read_only = 0x40;  // read, deny none
  uint8_t database = 0x42;            // read/write, deny none
};

struct RunState {
  RunMode run_mode = kInteractive;
  CommandLine switches;
  std::string home_directory;
  std::string work_directory;
  // The database part: the data directory, the structure file's name, the
  // log-in, and what the open database allows.
  DatabaseSession session;
  // The database name from the command line: 8 characters of name and 3
  // of extension, blank-filled.
  std::string name_field = std::string(11, ' ');
  bool command_line_named_directory = false;
  OpenModes open_modes;
  bool design_lock = false;
  bool fixed_database = false;
  bool key_waiting_at_start = false;
  // The open database's own menus have been offered (once per opening).
  bool user_menus_offered = false;
  // Set once the system file's messages are readable: from then on errors
  // restart the main loop instead of ending the program.
  bool restart_point = false;
  // Read by the resident shell program where one exists: bits 11..13 the
  // current activity, bits 6 and 7 cleared at every turn of the main loop.
  uint16_t status_word = 9;
  // The batch input file of /EI and /ET.
  std::unique_ptr<File> batch_input;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_RUN_STATE_H_
