// Damaging the files of a database the way disks, copies and careless
// hands do, and running every program and tool over the result.
//
// A variant is chosen by its seed alone, so a failure found in a long run
// is replayed by giving its seed again.

#ifndef ZQ_TESTS_FILE_DAMAGE_H_
#define ZQ_TESTS_FILE_DAMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace zq::testing {

// Damages one or two of the files of the database in `directory` (the
// structure, text and index files and the data files, all named in
// `files`): a truncation, flipped bytes, a zeroed or 0xFF block, an absurd
// count or record length in the control record, an absurd object pointer,
// or a FIFO or a directory in place of the file (a directory instead of a
// FIFO without `fifos`). Returns what it did.
std::string damage_files(const std::string& directory,
                         const std::vector<std::string>& files, uint32_t seed,
                         bool fifos);

// Runs zqtool describe, dump (every panel) and check over the structure
// file `structure` in `directory`, and the program with keys that open the
// database and page through the records of every panel. Returns what went
// wrong: a crash, a signal, a run past its deadline, a sanitizer report, or
// a tool that failed without saying why. Empty when every run gave a clear
// error or worked.
std::vector<std::string> faults_of_runs(const std::string& directory,
                                        const std::string& structure, int panels);

// The demo database (demo/shop.schema) built by zqtool create, once, and
// variants of it damaged by seed, each in a fresh directory.
class DamagedDemo {
 public:
  static constexpr int kPanels = 4;

  // Builds the demo; error() says what went wrong when it could not.
  DamagedDemo();
  const std::string& error() const { return error_; }

  struct Outcome {
    std::string damage;
    std::vector<std::string> faults;
  };
  // Copies the demo, damages the copy by `seed`, runs everything over it.
  Outcome run(uint32_t seed, bool fifos) const;

 private:
  TempDir pristine_;
  std::string error_;
};

}  // namespace zq::testing

#endif  // ZQ_TESTS_FILE_DAMAGE_H_
