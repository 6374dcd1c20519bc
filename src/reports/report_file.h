// The output file of a report run, written in blocks of 128 bytes.
//
// Overwrite creates the file empty. Append opens it (creating it when it
// is missing) and reads its partial last block back into the buffer, so
// that writing continues exactly at its end: a file of 300 bytes is
// written again from byte 256, its bytes 256..299 first.
//
// The blocks are gathered and written kGatheredBlocks at a time, so that a
// long report does not make a system call per 128 bytes; every write
// starts on a block's boundary.
//
// States: open (bytes collect in the buffer, written when it is full)
// -> failed (a write failed; later bytes are dropped) -> closed (the
// partial block written).

#ifndef ZQ_REPORTS_REPORT_FILE_H_
#define ZQ_REPORTS_REPORT_FILE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace zq {

class ReportFile {
 public:
  static constexpr size_t kBlock = 128;
  static constexpr size_t kGatheredBlocks = 32;
  enum class Mode : uint8_t { kOverwrite, kAppend };

  // Opens `path`, a host path the caller has checked. The error is the
  // DOS error of the open, the seek or the read back.
  static Result<std::unique_ptr<ReportFile>> open(Env& env, const std::string& path,
                                                  Mode mode);

  // Free space on the disk of `path`'s directory in 128-byte units;
  // nothing when it cannot be measured (the directory is missing, say,
  // which the open then reports).
  static std::optional<uint64_t> free_blocks(Env& env, const std::string& path);

  // This open created the file (it was overwritten or did not exist).
  bool created() const { return created_; }
  const std::string& path() const { return path_; }

  // Buffers the bytes, writing the buffer when it fills. Returns the first
  // write error; once one happened nothing more is written.
  Status write(std::string_view bytes);
  // Writes the partial block and closes the file.
  Status close();
  // The error that stopped the writing (kDosOk while none).
  int error() const { return error_; }

 private:
  ReportFile(std::unique_ptr<File> file, std::string path, bool created)
      : file_(std::move(file)), path_(std::move(path)), created_(created) {}
  Status write_buffer();

  std::unique_ptr<File> file_;
  std::string path_;
  bool created_;
  std::array<uint8_t, kBlock * kGatheredBlocks> buffer_{};
  size_t fill_ = 0;
  int error_ = kDosOk;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_FILE_H_
