/*
 * Splits PATH at its colons into a search list, skipping empty entries and keeping duplicates; the
 * home directory is added in every case, so the list is never empty.
 */
#include "runtime/system_file_search.h"

#include "platform/dos_path.h"

namespace zq {

std::vector<std::string> system_file_directories(const std::string& program_path,
                                                 const std::string& path_variable,
                                                 const std::string& home_directory) {
  std::vector<std::string> dirs;
  if (!program_path.empty()) dirs.emplace_back(directory_part(program_path));
  size_t start = 0;
  while (start <= path_variable.size()) {
    size_t sep = path_variable.find(':', start);
    if (sep == std::string::npos) sep = path_variable.size();
    if (sep > start) dirs.push_back(path_variable.substr(start, sep - start));
    // After the last entry this passes the text's size and ends the loop.
    start = sep + 1;
  }
  dirs.push_back(home_directory);
  return dirs;
}

}  // namespace zq
