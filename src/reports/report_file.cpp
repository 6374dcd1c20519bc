/*
 * Gathers report bytes in a fixed buffer and hands them to the file in large writes. Opening for
 * append primes that buffer with the file's partial last block, so writing and closing work alike
 * in both modes. The first failed write is kept as a DOS code, which turns later writes away and
 * keeps the close from trying again.
 */
#include "reports/report_file.h"

#include <algorithm>
#include <span>

#include "platform/dos_path.h"

namespace zq {

Result<std::unique_ptr<ReportFile>> ReportFile::open(Env& env, const std::string& path,
                                                     Mode mode) {
  // Asked before the open, because the open itself creates a missing file.
  const bool existed = env.file_exists(path);
  OpenOptions options;
  options.access = Access::kReadWrite;
  options.sharing = Sharing::kDenyWrite;
  options.disposition = mode == Mode::kOverwrite ? Disposition::kCreateAlways
                                                 : Disposition::kOpenOrCreate;
  // The name is the database's; a link planted under it must not send
  // the output elsewhere.
  options.no_follow = true;
  Result<std::unique_ptr<File>> opened = env.open_file(path, options);
  if (!opened) return opened.status();
  std::unique_ptr<ReportFile> report(new ReportFile(
      std::move(opened).value(), path, mode == Mode::kOverwrite || !existed));
  if (mode == Mode::kAppend) {
    Result<uint64_t> size = report->file_->size();
    if (!size) return size.status();
    const size_t partial = static_cast<size_t>(size.value() % kBlock);
    const uint64_t block_start = size.value() - partial;
    Result<size_t> got =
        report->file_->read_at(block_start, std::span(report->buffer_).first(partial));
    if (!got) return got.status();
    // A short read must fail here: fill_ would otherwise count bytes never read, and zeros would
    // overwrite the file's tail.
    if (got.value() != partial) return Status::dos(kDosReadFault);
    report->fill_ = partial;
    if (Status s = report->file_->seek(block_start); !s) return s;
  }
  return report;
}

std::optional<uint64_t> ReportFile::free_blocks(Env& env, const std::string& path) {
  const std::string_view dir = directory_part(path);
  Result<uint64_t> free =
      env.free_disk_space(dir.empty() ? std::string(".") : std::string(dir));
  if (!free) return std::nullopt;
  return free.value() / kBlock;
}

// Leaves fill_ alone; the callers reset it.
Status ReportFile::write_buffer() {
  Status s = file_->write(std::span(buffer_).first(fill_));
  if (!s) error_ = s.dos_code();
  return s;
}

Status ReportFile::write(std::string_view bytes) {
  if (error_ != kDosOk) return Status::dos(error_);
  while (!bytes.empty()) {
    const size_t n = std::min(buffer_.size() - fill_, bytes.size());
    std::copy_n(bytes.begin(), n, buffer_.begin() + static_cast<ptrdiff_t>(fill_));
    fill_ += n;
    bytes.remove_prefix(n);
    // With an empty buffer, 5000 bytes cause one write of 4096 and leave 904 waiting.
    if (fill_ < buffer_.size()) break;
    if (Status s = write_buffer(); !s) return s;
    fill_ = 0;
  }
  return Status::ok();
}

// An earlier write error is not returned again; error() still holds it.
Status ReportFile::close() {
  Status s = Status::ok();
  if (error_ == kDosOk && fill_ > 0) s = write_buffer();
  fill_ = 0;
  file_.reset();
  return s;
}

}  // namespace zq
