// An open file of the host system, with DOS sharing modes and byte-range
// locks.
//
// The interface follows the DOS file services the system was designed on:
// a file has a current position moved by seek, reads may return fewer bytes
// at the end of the file, and byte ranges are locked without blocking.
// Locks and sharing modes act between any two opens of a file, also within
// one process, so that two processes on one machine behave like two
// stations on a network file server.

#ifndef ZQ_PLATFORM_FILE_H_
#define ZQ_PLATFORM_FILE_H_

#include <cstdint>
#include <span>
#include <string>

#include "platform/status.h"

namespace zq {

enum class Access : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

// DOS sharing modes (open mode bits 4..6).
enum class Sharing : uint8_t {
  kCompatibility = 0,  // treated as deny-all towards other opens
  kDenyAll = 1,
  kDenyWrite = 2,
  kDenyRead = 3,
  kDenyNone = 4,
};

enum class Disposition : uint8_t {
  kOpenExisting,  // fails with 2 when the file is missing
  kOpenOrCreate,  // creates a missing file
  kCreateAlways,  // creates or truncates
  kCreateNew,     // fails with 80 when the file exists
};

struct OpenOptions {
  Access access = Access::kRead;
  Sharing sharing = Sharing::kDenyNone;
  Disposition disposition = Disposition::kOpenExisting;
  // Refuse to follow a symbolic link in the last path component, so that a
  // planted link in a shared directory cannot redirect the file.
  bool no_follow = false;
  // A file only this user may use: created readable and writable by its
  // owner alone, and refused (5) when it exists and another user owns it,
  // so that a file planted in a shared directory is never taken over.
  bool owner_only = false;
  // A file this open creates may be run as a program (execute permission,
  // as far as the umask allows).
  bool executable = false;

  // The DOS open-mode byte: access in bits 0..2, sharing in bits 4..6.
  static OpenOptions from_dos_mode(uint8_t mode,
                                   Disposition d = Disposition::kOpenExisting);
};

class File {
 public:
  virtual ~File() = default;

  virtual Status seek(uint64_t offset) = 0;
  virtual uint64_t position() const = 0;
  // Reads up to out.size() bytes at the position; fewer at the end of file.
  virtual Result<size_t> read(std::span<uint8_t> out) = 0;
  // Writes all bytes at the position; a short write is disk full (39).
  virtual Status write(std::span<const uint8_t> data) = 0;
  // Cuts or extends the file to `length` bytes.
  virtual Status truncate(uint64_t length) = 0;
  virtual Result<uint64_t> size() = 0;
  // Exclusive lock of [offset, offset + length); never blocks. A range held
  // by another open gives 33 (lock violation).
  virtual Status lock(uint64_t offset, uint64_t length) = 0;
  // Shared lock of the range: any number of opens may hold one together,
  // none while another holds it exclusively (33). Taking either kind over
  // a range this open holds converts its lock there, at once.
  virtual Status lock_shared(uint64_t offset, uint64_t length) = 0;
  virtual Status unlock(uint64_t offset, uint64_t length) = 0;
  // Makes written data durable.
  virtual Status sync() = 0;

  virtual const std::string& path() const = 0;

  // Convenience: seek then read or write.
  Result<size_t> read_at(uint64_t offset, std::span<uint8_t> out) {
    if (Status s = seek(offset); !s) return s;
    return read(out);
  }
  Status write_at(uint64_t offset, std::span<const uint8_t> data) {
    if (Status s = seek(offset); !s) return s;
    return write(data);
  }
};

}  // namespace zq

#endif  // ZQ_PLATFORM_FILE_H_
