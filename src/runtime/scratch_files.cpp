#include "runtime/scratch_files.h"

#include <cstdio>

#include "platform/dos_path.h"

namespace zq {
namespace {

OpenOptions scratch_mode(Disposition d) {
  OpenOptions o = OpenOptions::from_dos_mode(0x12, d);  // read/write, deny all
  o.no_follow = true;
  o.owner_only = true;
  return o;
}

}  // namespace

std::string ScratchFiles::file_name(char letter, const std::string& digits) {
  return std::string("ZQ{") + letter + digits + ".TMP";
}

std::string ScratchFiles::four_digits(uint32_t number) {
  char out[8];
  std::snprintf(out, sizeof out, "%04u", static_cast<unsigned>(number % 10000));
  return out;
}

bool ScratchFiles::try_open(const std::string& path, int slot) {
  // A new file is made exclusively; one that exists is taken only when it
  // is this user's own and no other program has it open.
  auto file = env_.open_file(path, scratch_mode(Disposition::kCreateNew));
  if (!file && file.dos_code() == kDosFileExists) {
    file = env_.open_file(path, scratch_mode(Disposition::kOpenExisting));
  }
  if (!file) return false;
  files_[static_cast<size_t>(slot)] = std::move(file.value());
  names_[static_cast<size_t>(slot)] = path;
  return true;
}

bool ScratchFiles::probe(const std::string& directory, char letter) {
  for (int attempt = 0; attempt < kProbeTries; ++attempt) {
    const std::string path =
        join_path(directory, std::string("ZQ{") + letter +
                                 four_digits(env_.random_number()) + ".Z{Z");
    auto file = env_.open_file(path, scratch_mode(Disposition::kCreateNew));
    if (!file) {
      // Another station's probe of the same name; any other error says
      // the directory cannot be written.
      if (file.dos_code() == kDosFileExists) continue;
      return false;
    }
    file.value().reset();
    return env_.remove_file(path).is_ok();
  }
  return false;
}

bool ScratchFiles::create(int slot, const std::string& directory) {
  const char letter = kLetters[slot];
  std::string digits = "0001";
  // The later files follow the first one's number.
  if (slot > 0 && !names_[0].empty()) digits = std::string(name_part(names_[0]).substr(4, 4));
  if (try_open(join_path(directory, file_name(letter, digits)), slot)) return true;
  if (!probe(directory, letter)) return false;
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    digits = four_digits(env_.random_number());
    if (try_open(join_path(directory, file_name(letter, digits)), slot)) return true;
  }
  return false;
}

std::unique_ptr<File> ScratchFiles::release(int slot) {
  return std::move(files_[static_cast<size_t>(slot)]);
}

void ScratchFiles::remove_all() {
  for (int slot = 0; slot < kCount; ++slot) {
    if (files_[static_cast<size_t>(slot)] == nullptr) continue;
    files_[static_cast<size_t>(slot)].reset();
    (void)env_.remove_file(names_[static_cast<size_t>(slot)]);
  }
}

}  // namespace zq
