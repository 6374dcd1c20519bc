// The few texts that belong to the program itself rather than to the
// system file. They are fixed-width fields (the language builder rewrites
// them in a translated copy of the program); trailing blanks are not part
// of a text.

#ifndef ZQ_RUNTIME_BUILT_IN_TEXTS_H_
#define ZQ_RUNTIME_BUILT_IN_TEXTS_H_

#include <string>

namespace zq {

struct BuiltInTexts {
  std::string cant_find = "Can't find";                              // 20
  std::string enter_pathname = "Enter Pathname or Escape/F1/F7 to Exit";  // 48
  std::string not_enough_memory = "Not enough memory to load the program";  // 46
  std::string release_error = "Error when releasing memory";         // 36
  std::string new_report = "New Report";                             // 15
  std::string fix_printer = "***FIX PRINTER OR PRESS ESC***";        // 41, centred
  std::string system_file_name = "ZQ.SYS";                           // 46
  std::string default_structure_name = "TEST.STR";                   // 46
};

// Literal messages of start-up and the error path.
inline constexpr char kCantOpen[] = "Can't open ";
inline constexpr char kCantAccessSystemFile[] = "Can't access ZQ.SYS ";
inline constexpr char kExecutionError[] = "COMMAND LINE EXECUTION ERROR";
inline constexpr char kInputFileNameError[] = "INPUT FILENAME ERROR";

}  // namespace zq

#endif  // ZQ_RUNTIME_BUILT_IN_TEXTS_H_
