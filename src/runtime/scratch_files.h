// The three scratch files of a run: paging space for the text editor, the
// store of record images, and a block file like the index file.
//
// They live in the work directory as "ZQ{S0001.TMP" and the same name with
// T and I for S. A file of that name that this user owns and can open
// (left over from an earlier run) is reused; when the name is taken by
// another running program or belongs to another user, four random digits
// replace "0001", after a probe file (extension "Z{Z", named from the same
// random source so that stations starting together never probe with one
// name) has shown that the directory is writable. New files are created
// exclusively, readable by their owner only, and no file is opened through
// a symbolic link, so that nothing planted in a shared work directory can
// redirect or read them.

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
  // Names a probe tries before the directory counts as unwritable: only
  // another probe holding the same random name makes one fail.
  static constexpr int kProbeTries = 10;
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
  // Four decimal digits of `number`.
  static std::string four_digits(uint32_t number);

 private:
  bool try_open(const std::string& path, int slot);
  bool probe(const std::string& directory, char letter);

  Env& env_;
  std::array<std::string, kCount> names_;
  std::array<std::unique_ptr<File>, kCount> files_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_SCRATCH_FILES_H_
