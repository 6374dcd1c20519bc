// Results of fallible platform and storage operations.
//
// An operating-system failure is carried as a DOS error number (the
// numbers users of the system know: 2 file not found, 5 access denied, 32
// sharing violation, 39 disk full, ...). errno becomes a DOS number only at
// the platform boundary (dos_errors.h).

#ifndef ZQ_PLATFORM_STATUS_H_
#define ZQ_PLATFORM_STATUS_H_

#include <cassert>
#include <optional>
#include <utility>

namespace zq {

// DOS error numbers used by the system.
enum DosError : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 19,
  kDosNotReady = 21,
  kDosDataError = 23,
  kDosSeekError = 25,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosDiskFull = 39,
  kDosFileExists = 80,
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status ok() { return Status(); }
  static Status dos(int code) { return Status(code); }

  bool is_ok() const { return code_ == 0; }
  explicit operator bool() const { return is_ok(); }
  int dos_code() const { return code_; }

 private:
  explicit Status(int code) : code_(code) {}
  int code_ = 0;
};

// A value or the DOS error that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : status_(status) {      // NOLINT: implicit by design
    assert(!status.is_ok());
  }

  bool is_ok() const { return value_.has_value(); }
  explicit operator bool() const { return is_ok(); }
  Status status() const { return status_; }
  int dos_code() const { return status_.dos_code(); }

  T& value() & {
    assert(is_ok());
    return *value_;
  }
  T&& value() && {
    assert(is_ok());
    return std::move(*value_);
  }
  const T& value() const& {
    assert(is_ok());
    return *value_;
  }
  T* operator->() { return &value(); }
  T& operator*() & { return value(); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_STATUS_H_
