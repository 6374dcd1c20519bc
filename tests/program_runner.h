// Runs the real programs for end-to-end tests: through the script console
// (keys from a file, screen snapshots back), in a directory of the test's.

#ifndef ZQ_TESTS_PROGRAM_RUNNER_H_
#define ZQ_TESTS_PROGRAM_RUNNER_H_

#include <map>
#include <string>
#include <vector>

namespace zq::testing {

struct ProgramRun {
  int exit_code = -1;
  bool timed_out = false;
  // Every snapshot, each the 25 rows of the screen (trailing blanks
  // removed); the last one is the final screen.
  std::vector<std::vector<std::string>> screens;
  std::string standard_error;
  std::string standard_output;

  // The row of snapshot `n` (counted from 0), or "" when it has none.
  std::string row(size_t n, size_t r) const;
  // `width` columns of row `r` of snapshot `n` from column `col` (the rows
  // are UTF-8, a column one character), without trailing blanks.
  std::string cells(size_t n, size_t r, size_t col, size_t width) const;
  // True when snapshot n shows `text` anywhere.
  bool shows(size_t n, const std::string& text) const;
};

// Runs `program` with `arguments` in `directory`, typing the lines of
// `keys` (the key file syntax of docs/keys.md). `environment` adds or
// replaces variables. Gives up after `timeout_seconds`.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& keys, const std::string& directory,
                       const std::map<std::string, std::string>& environment = {},
                       int timeout_seconds = 60);

// run_program in two steps: start_program starts the program and returns
// its process; finish_program waits for its end (killing it after
// `timeout_seconds`) and collects what it left. `tag` names the files of
// the run in `directory`, so that several programs can run there at once.
struct StartedProgram {
  int pid = -1;
  std::string directory;
  std::string tag;
};
StartedProgram start_program(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& keys, const std::string& directory,
                             const std::map<std::string, std::string>& environment = {},
                             const std::string& tag = "");
ProgramRun finish_program(const StartedProgram& started, int timeout_seconds = 60);
// Waits until a started program has written snapshot `n` (counted from
// 1); false after 30 seconds.
bool wait_for_snapshot(const StartedProgram& started, int n);

// The bytes of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

// The path of a program of the build (zq26yu, zq26yi, zqsys, zqtool).
std::string built_program(const std::string& name);

// Builds the database `structure_name` in `directory` with zqtool create
// from the schema text `schema`. Returns "" on success, else what zqtool
// said.
std::string create_database(const std::string& directory, const std::string& structure_name,
                            const std::string& schema);
// The text of the demo database's schema.
std::string demo_schema();
// The demo's own menus (demo/menus.schema), to add to demo_schema().
std::string demo_menus();

}  // namespace zq::testing

#endif  // ZQ_TESTS_PROGRAM_RUNNER_H_
