/*
 * Translates errno values into the smaller set of DOS error numbers, so several host errors share
 * one number and the exact cause cannot be recovered from the result.
 */
#include "platform/dos_errors.h"

#include <cerrno>

namespace zq {

int dos_error_from_errno(int error_number) {
  switch (error_number) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case ENODEV:
    case ENXIO:
      return kDosInvalidDrive;
    case EROFS:
      return kDosWriteProtected;
    // A lock or resource held by someone else counts as a lock violation, not as a denied access.
    case EAGAIN:
    case EBUSY:
      return kDosLockViolation;
    case EIO:
      return kDosDataError;
    case ESPIPE:
    case EINVAL:
    case EOVERFLOW:
      return kDosSeekError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EEXIST:
      return kDosFileExists;
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
      return kDosInvalidFunction;
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ENETDOWN:
    case ESTALE:
      return kDosNotReady;
    // An errno not listed is reported like EIO, so an unknown failure does not pass for kDosOk.
    default:
      return kDosDataError;
  }
}

}  // namespace zq
