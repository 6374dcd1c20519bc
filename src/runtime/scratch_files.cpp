#include "runtime/scratch_files.h"

#include <cstdio>

#include "platform/dos_path.h"

namespace zq {
namespace {

OpenOptions scratch_mode(Disposition d) {
  OpenOptions o = OpenOptions::from_dos_mode(0x12, d);  // read/write, deny all
  o.no_follow = true;
  return o;
}

}  // namespace

std::string ScratchFiles::file_name(char letter, const std::string& digits) {
  return std::string("ZQ{") + letter + digits + ".TMP";
}

std::string ScratchFiles::clock_digits(const LocalTime& t, int attempt) {
  const int16_t v = static_cast<int16_t>(t.second * t.minute * t.hundredths + attempt);
  const int16_t r = static_cast<int16_t>(v % 9999);
  char out[8];
  std::snprintf(out, sizeof out, "%04u", static_cast<unsigned>(static_cast<uint16_t>(r)) % 10000);
  return out;
}

bool ScratchFiles::try_open(const std::string& path, int slot) {
  auto file = env_.open_file(path, scratch_mode(Disposition::kOpenOrCreate));
  if (!file) return false;
  files_[static_cast<size_t>(slot)] = std::move(file.value());
  names_[static_cast<size_t>(slot)] = path;
  return true;
}

bool ScratchFiles::probe(const std::string& directory, char letter) {
  const std::string path = join_path(directory, std::string("ZQ{") + letter + "0001.Z{Z");
  auto file = env_.open_file(path, scratch_mode(Disposition::kCreateNew));
  if (!file) return false;
  file.value().reset();
  return env_.remove_file(path).is_ok();
}

bool ScratchFiles::create(int slot, const std::string& directory) {
  const char letter = kLetters[slot];
  std::string digits = "0001";
  // The later files follow the first one's number.
  if (slot > 0 && !names_[0].empty()) digits = std::string(name_part(names_[0]).substr(4, 4));
  if (try_open(join_path(directory, file_name(letter, digits)), slot)) return true;
  if (!probe(directory, letter)) return false;
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    digits = clock_digits(env_.local_time(), attempt);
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
