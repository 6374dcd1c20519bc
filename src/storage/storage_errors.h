// Numbered errors raised by the storage engine, and the literal notices
// that come with the disk errors.
//
// Disk errors put a notice before the error heading: the literal text, the
// DOS error number and the file's name, for example
// "Disk read error 23 /data/SHOP.TXX".

#ifndef ZQ_STORAGE_STORAGE_ERRORS_H_
#define ZQ_STORAGE_STORAGE_ERRORS_H_

#include <string>
#include <string_view>

namespace zq {

enum StorageError : int {
  kErrorTooManyChunks = 101,
  kErrorHandleNotInUse = 102,
  kErrorHandleOutOfRange = 103,
  kErrorHeapFull = 104,
  kErrorHandleTableBroken = 105,
  kErrorNoFreeBuffer = 110,
  // Access denied while reading; also a file number registered twice.
  kErrorAccessDenied = 111,
  kErrorWriteFailed = 113,
  kErrorReadFailed = 114,
  kErrorEmptyStructureFile = 120,
  kErrorUnexpectedEnd = 121,
  kErrorNullObject = 154,
};

enum class DiskFault { kRead, kWrite, kSeek };

// "Disk read error ", "Disk write error" or "Seek error ", then the DOS
// error number and the file name, one blank between the parts.
std::string disk_error_notice(DiskFault fault, int dos_error,
                              std::string_view file_name);

// error_abort(error, disk_error_notice(...)).
[[noreturn]] void raise_disk_error(int error, DiskFault fault, int dos_error,
                                   std::string_view file_name);

}  // namespace zq

#endif  // ZQ_STORAGE_STORAGE_ERRORS_H_
