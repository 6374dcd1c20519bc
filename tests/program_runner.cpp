/*
 * Runs a program as a child process driven by a key file and collects what it leaves behind.
 * start_program writes the keys, forks and execs; finish_program polls for the end, then reads the
 * snapshot, stderr and stdout files into a ProgramRun. The two halves share only the directory and
 * tag in StartedProgram, from which both derive the same file names. wait_for_snapshot can be
 * called between them to line up with a running child, and run_program does both halves in one go.
 */
#include "tests/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable itself.
extern char** environ;

namespace zq::testing {
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Where a run tagged `tag` in `directory` writes its snapshots.
std::string screen_file(const std::string& directory, const std::string& tag) {
  return directory + "/.screen" + tag;
}

// Splits the snapshot file at its header lines. Lines before the first screen header are dropped,
// as are those from an attributes header up to the next screen header, so a snapshot holds only
// its text rows.
std::vector<std::vector<std::string>> parse_screens(const std::string& text) {
  std::vector<std::vector<std::string>> screens;
  std::istringstream in(text);
  bool in_attributes = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("--- screen ", 0) == 0) {
      screens.emplace_back();
      in_attributes = false;
    } else if (line.rfind("--- attributes ", 0) == 0) {
      in_attributes = true;
    } else if (!screens.empty() && !in_attributes) {
      screens.back().push_back(line);
    }
  }
  return screens;
}

}  // namespace

std::string ProgramRun::row(size_t n, size_t r) const {
  if (n >= screens.size() || r >= screens[n].size()) return {};
  return screens[n][r];
}

std::string ProgramRun::cells(size_t n, size_t r, size_t col, size_t width) const {
  const std::string line = row(n, r);
  std::string out;
  size_t column = 0;
  // Steps one character per turn: k counts the lead byte plus its continuation bytes (10xxxxxx).
  // With "a♦b", col 1 and width 1, "a" is passed over, the three bytes of "♦" are copied whole as
  // column 1, and the loop stops at column 2.
  for (size_t i = 0; i < line.size() && column < col + width; ++column) {
    size_t k = 1;
    while (i + k < line.size() && (static_cast<uint8_t>(line[i + k]) & 0xC0) == 0x80) ++k;
    if (column >= col) out += line.substr(i, k);
    i += k;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Searches row by row, so text that runs over a row's end is not found.
bool ProgramRun::shows(size_t n, const std::string& text) const {
  if (n >= screens.size()) return false;
  for (const std::string& line : screens[n]) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string built_program(const std::string& name) {
  if (name == "zq26yu" || name == "zq26yi") {
    return std::string(ZQ_BINARY_DIR) + "/src/runtime/" + name;
  }
  return std::string(ZQ_BINARY_DIR) + "/src/tools/" + name;
}

std::string create_database(const std::string& directory, const std::string& structure_name,
                            const std::string& schema) {
  const std::string schema_file = directory + "/.schema";
  // The temporary stream closes at the end of this statement, so the schema is on disk before
  // zqtool starts.
  std::ofstream(schema_file) << schema;
  const ProgramRun r = run_program(built_program("zqtool"),
                                   {"create", schema_file, directory + "/" + structure_name}, "",
                                   directory);
  std::remove(schema_file.c_str());
  if (r.exit_code == 0) return "";
  // A failure without any stderr output still has to give a non-empty string, since "" means
  // success.
  return r.standard_error.empty() ? "zqtool create failed" : r.standard_error;
}

std::string demo_schema() {
  std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/demo/shop.schema");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string demo_menus() {
  std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/demo/menus.schema");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

StartedProgram start_program(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& keys, const std::string& directory,
                             const std::map<std::string, std::string>& environment,
                             const std::string& tag) {
  const std::string keys_file = directory + "/.keys" + tag;
  const std::string screens = screen_file(directory, tag);
  const std::string error_file = directory + "/.stderr" + tag;
  {
    std::ofstream(keys_file) << keys;
    // Empties the file left by an earlier run with this tag; otherwise wait_for_snapshot could
    // match an old snapshot.
    std::ofstream(screens, std::ios::trunc);
  }
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string s = *e;
    size_t eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  vars["ZQ_CONSOLE"] = "script";
  vars["ZQ_KEYS"] = keys_file;
  vars["ZQ_SCREEN"] = screens;
  // Applied last, so the caller's values win over both the inherited ones and the three set above.
  for (const auto& [k, v] : environment) vars[k] = v;

  std::vector<std::string> env_strings;
  for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is complete, because growing the vector could move
  // the strings. The same holds for argv_strings below.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    // The child ends with _exit, so it neither runs the test process's exit handlers nor flushes
    // its copied stdio buffers.
    if (chdir(directory.c_str()) != 0) _exit(127);
    int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    const std::string out_file = directory + "/.stdout" + tag;
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; the parent then sees exit code 127.
    _exit(127);
  }
  return {static_cast<int>(child), directory, tag};
}

bool wait_for_snapshot(const StartedProgram& started, int n) {
  const std::string screens = screen_file(started.directory, started.tag);
  // The closing dashes keep snapshot 1 from matching the header of snapshot 10.
  const std::string mark = "--- screen " + std::to_string(n) + " ---";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_file(screens).find(mark) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

ProgramRun finish_program(const StartedProgram& started, int timeout_seconds) {
  ProgramRun run;
  const pid_t child = started.pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  for (;;) {
    // With WNOHANG this returns 0 at once while the child still runs.
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Reaps the killed child, so no zombie stays and its files are no longer being written when
      // they are read below.
      waitpid(child, &status, 0);
      run.timed_out = true;
      break;
    }
    // Polling the child's end; the program itself never waits on a clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child that timed out or died by a signal keeps the exit code -1.
  if (!run.timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.screens = parse_screens(read_file(screen_file(started.directory, started.tag)));
  run.standard_error = read_file(started.directory + "/.stderr" + started.tag);
  run.standard_output = read_file(started.directory + "/.stdout" + started.tag);
  return run;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& keys, const std::string& directory,
                       const std::map<std::string, std::string>& environment,
                       int timeout_seconds) {
  // Uses the default empty tag, so a program running in the same directory at the same time needs
  // a tag of its own.
  return finish_program(start_program(program, arguments, keys, directory, environment),
                        timeout_seconds);
}

}  // namespace zq::testing
