/*
 * Opens regular host files and does their input and output at a position kept in the object, with
 * DOS sharing and byte locks built on open-file-description locks. open_posix_file turns the
 * options into open flags, checks the file type, and lets join_sharing compare the open with the
 * others before any truncation. Marker locks and byte locks both belong to the descriptor that
 * PosixFile owns, so they end when it is closed. Host errors leave as DOS codes.
 */
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/dos_sharing.h"

namespace zq {
namespace {

// Marker bytes of the sharing emulation, far beyond any data.
constexpr off_t kShareBase = off_t{1} << 40;
// Markers are taken as shared locks, so several opens can hold the same one; no data is written at
// these offsets.
constexpr off_t kOpenedForRead = kShareBase + 0;
constexpr off_t kOpenedForWrite = kShareBase + 1;
constexpr off_t kDeniesRead = kShareBase + 2;
constexpr off_t kDeniesWrite = kShareBase + 3;
// Held exclusively from the tests to the markers, so of two writable opens the second waits and
// then sees the first one's markers.
constexpr off_t kOpenGate = kShareBase + 8;

// On false, errno still holds the reason, and take_lock and unlock read it. The empty braces also
// zero l_pid, which the F_OFD commands require.
bool set_lock(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// True when another open holds any lock on the byte.
bool held_by_other(int fd, off_t at) {
  struct flock fl {};
  // A write lock conflicts with shared and exclusive locks alike, so asking for one finds either.
  // Nothing is taken, so a read-only descriptor can ask too.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Checks the new open against the others and takes its marker locks: the
// four tests are the four terms of sharing_conflict (dos_sharing.h), asked
// of every other open at once through its markers.
Status join_sharing(int fd, bool readable, bool writable, Sharing sharing) {
  if (!readable) return Status::ok();  // locks need a readable descriptor
  // An exclusive lock needs a descriptor open for writing, so read-only opens go without the gate.
  const bool gated = writable && set_lock(fd, F_WRLCK, kOpenGate, 1, true);
  // Example: an open that reads, writes and denies writing holds kOpenedForRead, kOpenedForWrite
  // and kDeniesWrite. A second writable open finds kDeniesWrite held and gets 32, while a reader
  // that denies nothing passes.
  bool conflict = (held_by_other(fd, kDeniesRead)) ||
                  (writable && held_by_other(fd, kDeniesWrite)) ||
                  (sharing_denies_read(sharing) && held_by_other(fd, kOpenedForRead)) ||
                  (sharing_denies_write(sharing) && held_by_other(fd, kOpenedForWrite));
  if (!conflict) {
    set_lock(fd, F_RDLCK, kOpenedForRead, 1, false);
    if (writable) set_lock(fd, F_RDLCK, kOpenedForWrite, 1, false);
    if (sharing_denies_read(sharing)) set_lock(fd, F_RDLCK, kDeniesRead, 1, false);
    if (sharing_denies_write(sharing)) set_lock(fd, F_RDLCK, kDeniesWrite, 1, false);
  }
  if (gated) set_lock(fd, F_UNLCK, kOpenGate, 1, false);
  return conflict ? Status::dos(kDosSharingViolation) : Status::ok();
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, bool writable)
      : fd_(fd), path_(std::move(path)), writable_(writable) {}
  ~PosixFile() override { ::close(fd_); }

  Status seek(uint64_t offset) override {
    // A refused seek leaves the position unchanged. Going past the end of the file is allowed,
    // since no host call is made here.
    if (offset > static_cast<uint64_t>(kShareBase)) {
      return Status::dos(kDosSeekError);
    }
    position_ = offset;
    return Status::ok();
  }
  uint64_t position() const override { return position_; }

  Result<size_t> read(std::span<uint8_t> out) override {
    size_t done = 0;
    // pread may deliver less than asked, so only 0 means end of file. With 15 bytes in the file,
    // position 12 and room for 8, the passes give 3 and 0: the result is 3 and the position 15. On
    // an error the position stays.
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                          static_cast<off_t>(position_ + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return status_from_errno(errno);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    position_ += done;
    return done;
  }

  Status write(std::span<const uint8_t> data) override {
    size_t done = 0;
    // A failure after a partial pwrite leaves those bytes in the file but does not move the
    // position.
    while (done < data.size()) {
      ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                           static_cast<off_t>(position_ + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return status_from_errno(errno);
      }
      // Without this, a write that makes no progress would loop forever.
      if (n == 0) return Status::dos(kDosDiskFull);
      done += static_cast<size_t>(n);
    }
    position_ += done;
    return Status::ok();
  }

  Status truncate(uint64_t length) override {
    // The position is not adjusted and may end up beyond the new end.
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) return status_from_errno(errno);
    }
    return Status::ok();
  }

  Result<uint64_t> size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return status_from_errno(errno);
    return static_cast<uint64_t>(st.st_size);
  }

  Status lock(uint64_t offset, uint64_t length) override {
    // The host refuses an exclusive lock on a descriptor not open for writing; testing first gives
    // the DOS answer for it.
    if (!writable_) return Status::dos(kDosAccessDenied);
    return take_lock(F_WRLCK, offset, length);
  }

  Status lock_shared(uint64_t offset, uint64_t length) override {
    return take_lock(F_RDLCK, offset, length);
  }

  Status unlock(uint64_t offset, uint64_t length) override {
    if (set_lock(fd_, F_UNLCK, static_cast<off_t>(offset),
                 static_cast<off_t>(length), false)) {
      return Status::ok();
    }
    return status_from_errno(errno);
  }

  Status sync() override {
    // EINVAL means the file does not support syncing, which counts as done.
    if (::fdatasync(fd_) != 0 && errno != EINVAL) return status_from_errno(errno);
    return Status::ok();
  }

  const std::string& path() const override { return path_; }

 private:
  Status take_lock(short type, uint64_t offset, uint64_t length) {
    if (set_lock(fd_, type, static_cast<off_t>(offset), static_cast<off_t>(length), false)) {
      return Status::ok();
    }
    // POSIX allows either code for a lock held elsewhere. The request does not wait, so retrying
    // is up to the caller.
    if (errno == EAGAIN || errno == EACCES) return Status::dos(kDosLockViolation);
    return status_from_errno(errno);
  }

  int fd_;
  std::string path_;
  bool writable_;
  // Kept here because pread and pwrite leave the descriptor's own offset alone.
  uint64_t position_ = 0;
};

}  // namespace

Result<std::unique_ptr<File>> open_posix_file(const std::string& path,
                                              const OpenOptions& options) {
  int flags = O_CLOEXEC;
  bool readable = true;
  bool writable = options.access != Access::kRead;
  // Write-only access also asks for O_RDWR, because the shared marker locks need a readable
  // descriptor.
  flags |= writable ? O_RDWR : O_RDONLY;
  switch (options.disposition) {
    case Disposition::kOpenExisting:
      break;
    case Disposition::kOpenOrCreate:
      flags |= O_CREAT;
      break;
    case Disposition::kCreateAlways:
      flags |= O_CREAT;  // truncated once sharing allows the open
      break;
    case Disposition::kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
  }
  if (options.no_follow) flags |= O_NOFOLLOW;
  // A FIFO or a device in place of a file would block the open until
  // someone else opens its other end; without blocking the open returns at
  // once and the file type is checked below.
  flags |= O_NONBLOCK;

  // The umask still applies. owner_only wins when executable is set as well.
  const mode_t create_mode = options.owner_only ? 0600 : options.executable ? 0777 : 0666;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, create_mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == EACCES && options.access == Access::kWrite) {
    // A write-only open of a file we may not read.
    flags = (flags & ~O_RDWR) | O_WRONLY;
    // join_sharing then returns at once, so this open neither tests nor sets markers.
    readable = false;
    fd = ::open(path.c_str(), flags, create_mode);
  }
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP && options.no_follow) return Status::dos(kDosAccessDenied);
    // A write-only open of a FIFO that nobody reads.
    if (err == ENXIO) return Status::dos(kDosAccessDenied);
    return status_from_errno(err);
  }
  // Only regular files have the positions, sizes and locks the system
  // works with: directories, FIFOs, sockets and devices are refused.
  struct stat st {};
  // The creation mode has no effect on a file that already exists, so owner_only also demands that
  // the effective user owns it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (options.owner_only && st.st_uid != ::geteuid())) {
    ::close(fd);
    return Status::dos(kDosAccessDenied);
  }
  if (const int fl = ::fcntl(fd, F_GETFL);
      fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
    // Saved first, as close may change errno.
    const int err = errno;
    ::close(fd);
    return status_from_errno(err);
  }
  if (Status s = join_sharing(fd, readable, writable, options.sharing); !s) {
    ::close(fd);
    return s;
  }
  // From here the object owns fd, so a failed truncate closes it on return; the exits above had to
  // close it themselves.
  auto file = std::make_unique<PosixFile>(fd, path, writable);
  if (options.disposition == Disposition::kCreateAlways) {
    if (Status s = file->truncate(0); !s) return s;
  }
  return std::unique_ptr<File>(std::move(file));
}

// The low three bits give the access and bits 4 to 6 the sharing; bits 3 and 7 are ignored. Mode
// 0x42 has 2 and 4: read-write, deny none. Access values 3 to 7 fall back to reading, and sharing
// values 0 and 5 to 7 to compatibility.
OpenOptions OpenOptions::from_dos_mode(uint8_t mode, Disposition d) {
  OpenOptions o;
  switch (mode & 0x07) {
    case 1:
      o.access = Access::kWrite;
      break;
    case 2:
      o.access = Access::kReadWrite;
      break;
    default:
      o.access = Access::kRead;
      break;
  }
  switch ((mode >> 4) & 0x07) {
    case 1:
      o.sharing = Sharing::kDenyAll;
      break;
    case 2:
      o.sharing = Sharing::kDenyWrite;
      break;
    case 3:
      o.sharing = Sharing::kDenyRead;
      break;
    case 4:
      o.sharing = Sharing::kDenyNone;
      break;
    default:
      o.sharing = Sharing::kCompatibility;
      break;
  }
  o.disposition = d;
  return o;
}

}  // namespace zq
