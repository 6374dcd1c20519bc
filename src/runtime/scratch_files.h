// The three scratch files of a run: paging space for the text editor, the
// store of record images, and a block file like the index file.
//
// They live in the work directory as "ZQ{S0001.TMP" and the same name with
// T and I for S. A file that can be opened (left over from an earlier run)
// is reused; when the name is taken by another running program, four digits
// derived from the clock replace "0001", after a probe file (extension
// "Z{Z") has shown that the directory is writable. Files are opened without
// following a symbolic link, so that a link planted in a shared work
// directory cannot redirect them.

#ifndef ZQ_RUNTIME_SCRATCH_FILES_H_
#define ZQ_RUNTIME_SCRATCH_FILES_H_

#include <array>
#include <memory>
#include <string>

#include "platform/env.h"

namespace zq {

class ScratchFiles {
 public:
  static constexpr int kCount = 3;
  static constexpr int kRetries = 100;
  static constexpr char kLetters[kCount] = {'S', 'T', 'I'};

  explicit ScratchFiles(Env& env) : env_(env) {}

  // Opens or creates scratch file `slot` (0..2) in `directory`; false when
  // no name could be used there.
  bool create(int slot, const std::string& directory);

  const std::string& name(int slot) const { return names_[static_cast<size_t>(slot)]; }
  File* file(int slot) const { return files_[static_cast<size_t>(slot)].get(); }
  // Hands the open file over (to the file table).
  std::unique_ptr<File> release(int slot);

  // Closes and deletes the files still held.
  void remove_all();

  // The name with `digits` (four characters) in place of "0001".
  static std::string file_name(char letter, const std::string& digits);
  // Four digits derived from the clock for retry `attempt` (0 for the
  // first retry).
  static std::string clock_digits(const LocalTime& t, int attempt);

 private:
  bool try_open(const std::string& path, int slot);
  bool probe(const std::string& directory, char letter);

  Env& env_;
  std::array<std::string, kCount> names_;
  std::array<std::unique_ptr<File>, kCount> files_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_SCRATCH_FILES_H_
