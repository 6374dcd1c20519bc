// Mapping of operating-system error codes to DOS error numbers.

#ifndef ZQ_PLATFORM_DOS_ERRORS_H_
#define ZQ_PLATFORM_DOS_ERRORS_H_

#include "platform/status.h"

namespace zq {

// The DOS error number users see for an errno value.
int dos_error_from_errno(int error_number);

inline Status status_from_errno(int error_number) {
  return Status::dos(dos_error_from_errno(error_number));
}

}  // namespace zq

#endif  // ZQ_PLATFORM_DOS_ERRORS_H_
