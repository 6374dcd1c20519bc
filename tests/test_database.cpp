#include "tests/test_database.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zq::testing {

TestDatabase::TestDatabase(const std::string& schema) {
  error_ = create_database(dir_.path(), "DB.STR", schema);
  created_ = error_.empty();
}

std::string TestDatabase::opening(int down) {
  std::string keys = "Enter\n";
  for (int i = 0; i < down; ++i) keys += "Down\n";
  return keys + "Enter\n";
}

std::string TestDatabase::typed_pairs(
    const std::vector<std::pair<std::string, std::string>>& list) {
  std::string keys;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) keys += "PageDown\nBTab\n";
    keys += list[i].first + "\nTab\n" + list[i].second + "\nF7\n";
  }
  return keys + "PageUp\n";
}

ProgramRun TestDatabase::work(const std::string& keys, int down) const {
  return run_program(built_program("zq26yu"), {"/D=" + dir_.path()}, opening(down) + keys,
                     dir_.path());
}

std::string TestDatabase::tool_output(const std::string& arguments) const {
  const std::string out = dir_.file(".tool");
  const std::string command =
      built_program("zqtool") + " " + arguments + " > " + out + " 2>&1";
  (void)std::system(command.c_str());
  std::ifstream in(out);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> TestDatabase::records(int panel) const {
  std::istringstream in(tool_output("dump " + dir_.file("DB.STR") + " " + std::to_string(panel)));
  std::vector<std::string> lines;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> TestDatabase::problems() const {
  std::istringstream in(tool_output("check " + dir_.file("DB.STR")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.find("no problems found") == std::string::npos && !line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace zq::testing
