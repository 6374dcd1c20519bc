// A database made from a schema in a fresh directory, worked on through
// the real program: its records as zqtool dump prints them, and what
// zqtool check finds.

#ifndef ZQ_TESTS_TEST_DATABASE_H_
#define ZQ_TESTS_TEST_DATABASE_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/program_runner.h"

namespace zq::testing {

class TestDatabase {
 public:
  // Creates DB.STR from `schema`; created() tells whether zqtool accepted
  // it (its complaint is in error()).
  explicit TestDatabase(const std::string& schema);
  // A database written by hand: `files` (name -> bytes) in a fresh
  // directory, its structure file DB.STR.
  explicit TestDatabase(const std::map<std::string, std::vector<uint8_t>>& files);

  bool created() const { return created_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Opens the database and the panel `down` rows down the panel list,
  // then plays `keys` (docs/keys.md).
  ProgramRun work(const std::string& keys, int down = 0) const;
  // The keys that open the database and the panel, for start_program.
  static std::string opening(int down = 0);
  // Keys that type records into a panel showing no record yet, cursor on
  // its first field: a first and a second field each, given in ascending
  // order of the first; then back to the first record.
  static std::string typed_pairs(const std::vector<std::pair<std::string, std::string>>& list);

  // The records of panel n without the header line: number, then the
  // fields, separated by tabs.
  std::vector<std::string> records(int panel = 1) const;
  // What zqtool check reports: empty when the database is sound.
  std::vector<std::string> problems() const;
  // The schema zqtool describe writes back.
  std::string schema() const;
  // What report `report` of panel 1 writes to a file: run by zqtool
  // report into OUT.TXT, which is read back.
  std::string report_to_file(const std::string& report) const;

 private:
  struct ToolRun {
    int status;
    std::string output;
  };
  // Runs zqtool with `arguments`: its exit status and what it printed.
  ToolRun tool(const std::string& arguments) const;

  TempDir dir_;
  bool created_ = false;
  std::string error_;
};

}  // namespace zq::testing

#endif  // ZQ_TESTS_TEST_DATABASE_H_
