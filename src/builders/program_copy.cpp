/*
 * Produces a program file with new defaults at its end, and reads back the defaults a program file
 * carries. Both jobs go through open_program, which decodes the trailer from the file's tail and
 * so learns where the executable image ends. For a copy, write_image then streams that image and a
 * fresh trailer into a temporary file, and the rename at the end is what makes the result appear
 * under the target name.
 */
#include "builders/program_copy.h"

#include <algorithm>
#include <vector>

namespace zq {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;

// The file stays open after the trailer is decoded, because write_image reads the image from it;
// image_bytes leaves out a decoded trailer.
struct ProgramImage {
  std::unique_ptr<File> file;
  uint64_t image_bytes = 0;
  DecodedTrailer trailer;
};

Result<ProgramImage> open_program(Env& env, const std::string& program) {
  OpenOptions read_only;
  auto opened = env.open_file(program, read_only);
  if (!opened) return opened.status();
  ProgramImage image;
  image.file = std::move(opened.value());
  auto size = image.file->size();
  if (!size) return size.status();
  // A file shorter than the longest trailer is read whole, from offset 0.
  const uint64_t tail_bytes = std::min<uint64_t>(size.value(), kMaxTrailerBytes);
  std::vector<uint8_t> tail(tail_bytes);
  auto read = image.file->read_at(size.value() - tail_bytes, tail);
  if (!read) return read.status();
  if (read.value() != tail_bytes) return Status::dos(kDosReadFault);
  image.trailer = decode_defaults_trailer(tail);
  // A damaged trailer stays part of the image: the new trailer after it is
  // the one a copy reads.
  image.image_bytes = size.value() - image.trailer.trailer_bytes;
  return image;
}

// Copies the image and appends the trailer to `out`.
Status write_image(ProgramImage& image, File& out, const ProgramDefaults& defaults) {
  std::vector<uint8_t> chunk(kChunkBytes);
  for (uint64_t at = 0; at < image.image_bytes;) {
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(kChunkBytes, image.image_bytes - at));
    auto read = image.file->read_at(at, std::span<uint8_t>(chunk.data(), want));
    if (!read) return read.status();
    // A short read counts as a fault; otherwise stale bytes of the chunk would go into the copy.
    if (read.value() != want) return Status::dos(kDosReadFault);
    if (Status s = out.write_at(at, std::span<const uint8_t>(chunk.data(), want)); !s)
      return s;
    at += want;
  }
  // The trailer goes last because open_program looks for it at the end of the file.
  if (Status s = out.write(encode_defaults_trailer(defaults)); !s) return s;
  return out.sync();
}

}  // namespace

std::string temporary_copy_path(const std::string& target) { return target + ".part"; }

DecodedTrailer read_program_defaults(Env& env, const std::string& program) {
  if (program.empty()) return {};
  auto image = open_program(env, program);
  if (!image) return {};
  return std::move(image.value().trailer);
}

CopyOutcome write_program_copy(Env& env, const std::string& program,
                               const std::string& target,
                               const ProgramDefaults& defaults) {
  // Checked before a file is opened, so a refusal leaves the disk untouched.
  if (target == program) return {CopyOutcome::Failure::kRunningProgram, 0};
  auto image = open_program(env, program);
  if (!image) return {CopyOutcome::Failure::kReadProgram, image.dos_code()};

  const std::string temporary = temporary_copy_path(target);
  OpenOptions create;
  create.access = Access::kReadWrite;
  create.sharing = Sharing::kDenyAll;               // a second build at once fails here
  create.disposition = Disposition::kCreateAlways;  // a stop's leftover is reused
  create.no_follow = true;
  create.executable = true;
  auto out = env.open_file(temporary, create);
  if (!out) return {CopyOutcome::Failure::kCreate, out.dos_code()};
  Status s = write_image(image.value(), *out.value(), defaults);
  // Closes the file, opened deny-all, before it is renamed or removed.
  out.value().reset();
  // A failed rename lands in the same cleanup as a failed write, and the code reported is that
  // first failure, not the removal's result.
  if (s) s = env.rename_file(temporary, target);
  if (!s) {
    (void)env.remove_file(temporary);
    return {CopyOutcome::Failure::kWrite, s.dos_code()};
  }
  return {};
}

}  // namespace zq
