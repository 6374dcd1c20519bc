/*
 * Sets up a database in a temporary directory, from a schema or from given bytes, and works on it
 * only through separate programs. Key scripts go to the interactive program, while tool() runs
 * zqtool and hands its status and text to the methods that split or check them. Both constructors
 * derive created_ from an empty error_.
 */
#include "tests/test_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zq::testing {

TestDatabase::TestDatabase(const std::string& schema) {
  error_ = create_database(dir_.path(), "DB.STR", schema);
  created_ = error_.empty();
}

// Writing goes on after a failed file, so error_ names the last one that failed.
TestDatabase::TestDatabase(const std::map<std::string, std::vector<uint8_t>>& files) {
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir_.file(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) error_ = "cannot write " + name;
  }
  created_ = error_.empty();
}

std::string TestDatabase::opening(int down) {
  std::string keys = "Enter\n";
  for (int i = 0; i < down; ++i) keys += "Down\n";
  return keys + "Enter\n";
}

// Each record after the first starts with BTab because the Tab before it left the cursor on the
// second field. The pairs (a, 1) and (b, 2) give a, Tab, 1, F7, PageDown, BTab, b, Tab, 2, F7,
// PageUp.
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

// The shell splits the arguments, so several words may be passed in one string. Every call
// overwrites the same .tool file, so calls on one database must not overlap.
TestDatabase::ToolRun TestDatabase::tool(const std::string& arguments) const {
  const std::string out = dir_.file(".tool");
  const std::string command =
      built_program("zqtool") + " " + arguments + " > " + out + " 2>&1";
  const int status = std::system(command.c_str());
  return {status, read_file(out)};
}

std::vector<std::string> TestDatabase::records(int panel) const {
  const ToolRun dump = tool("dump " + dir_.file("DB.STR") + " " + std::to_string(panel));
  // A dump that failed must not read as a panel without records.
  EXPECT_EQ(dump.status, 0) << dump.output;
  std::istringstream in(dump.output);
  std::vector<std::string> lines;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string TestDatabase::schema() const {
  const ToolRun describe = tool("describe " + dir_.file("DB.STR"));
  EXPECT_EQ(describe.status, 0) << describe.output;
  return describe.output;
}

// Unlike records(), this does not assert the status: a failing check is a result the caller wants
// as lines.
std::vector<std::string> TestDatabase::problems() const {
  const ToolRun check = tool("check " + dir_.file("DB.STR"));
  std::istringstream in(check.output);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.find("no problems found") == std::string::npos && !line.empty()) lines.push_back(line);
  }
  // A check that failed without a word is a problem too.
  if (check.status != 0 && lines.empty()) {
    lines.push_back("zqtool check exited with " + std::to_string(check.status));
  }
  return lines;
}

std::string TestDatabase::report_to_file(const std::string& report) const {
  // DB.STR and OUT.TXT are relative names, so the run depends on path() being passed as its
  // directory.
  const ProgramRun t = run_program(built_program("zqtool"),
                                   {"report", "DB.STR", "1", report, "-o", "OUT.TXT"}, "",
                                   path());
  EXPECT_EQ(t.exit_code, 0) << t.standard_error;
  return read_file(file("OUT.TXT"));
}

}  // namespace zq::testing
