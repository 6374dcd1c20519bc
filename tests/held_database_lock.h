// Another station's hold on a database's lock byte (the write lock, 128
// of its index file, unless another byte such as the structure lock's 130
// is named), for the life of the object when it was free: as a station
// reading (shared: stores wait, reads go on) or as one storing (exclusive:
// both wait).

#ifndef ZQ_TESTS_HELD_DATABASE_LOCK_H_
#define ZQ_TESTS_HELD_DATABASE_LOCK_H_

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace zq::testing {

class HeldDatabaseLock {
 public:
  enum Kind { kReading, kStoring };

  static constexpr off_t kWriteLockByte = 128;
  static constexpr off_t kStructureLockByte = 130;

  HeldDatabaseLock(const std::string& index_file, Kind kind,
                   off_t byte = kWriteLockByte)
      : fd_(open(index_file.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock fl = {};
    fl.l_type = kind == kReading ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  ~HeldDatabaseLock() {
    if (fd_ >= 0) close(fd_);
  }
  HeldDatabaseLock(const HeldDatabaseLock&) = delete;
  HeldDatabaseLock& operator=(const HeldDatabaseLock&) = delete;

  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Whether another station could store now.
inline bool write_lock_free(const std::string& index_file) {
  return HeldDatabaseLock(index_file, HeldDatabaseLock::kStoring).held();
}

}  // namespace zq::testing

#endif  // ZQ_TESTS_HELD_DATABASE_LOCK_H_
