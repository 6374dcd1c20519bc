// Where the system file is looked for: the program's own directory first,
// then every entry of PATH in order, then the home directory.

#ifndef ZQ_RUNTIME_SYSTEM_FILE_SEARCH_H_
#define ZQ_RUNTIME_SYSTEM_FILE_SEARCH_H_

#include <string>
#include <vector>

#include "platform/env.h"

namespace zq {

std::vector<std::string> system_file_directories(const std::string& program_path,
                                                 const std::string& path_variable,
                                                 const std::string& home_directory);

}  // namespace zq

#endif  // ZQ_RUNTIME_SYSTEM_FILE_SEARCH_H_
