// Files of the host system (see file.h for the contract).

#ifndef ZQ_PLATFORM_POSIX_FILE_H_
#define ZQ_PLATFORM_POSIX_FILE_H_

#include <memory>
#include <string>

#include "platform/file.h"

namespace zq {

// Opens `path` with DOS sharing emulated by open-file-description locks:
// every open holds shared locks on marker bytes beyond any data (from byte
// 2^40) that say whether it reads or writes and what it denies to others;
// an open that conflicts with what another open holds or denies fails with
// 32 (sharing violation). Closing a file drops only its own locks.
Result<std::unique_ptr<File>> open_posix_file(const std::string& path,
                                              const OpenOptions& options);

}  // namespace zq

#endif  // ZQ_PLATFORM_POSIX_FILE_H_
