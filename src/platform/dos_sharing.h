// The DOS sharing rule, the one both file systems follow (the host one
// through marker locks, posix_file.cpp; the memory one by its list of
// opens, memory_env.cpp).
//
// Every open reads. A new open fails with error 32 when, against any open
// of the file still there:
//   1. that open denies reading;
//   2. the new open writes and that open denies writing;
//   3. the new open denies reading (the other one reads);
//   4. the new open denies writing and that open writes.
// Compatibility mode counts as deny-all towards other opens.

#ifndef ZQ_PLATFORM_DOS_SHARING_H_
#define ZQ_PLATFORM_DOS_SHARING_H_

#include "platform/file.h"

namespace zq {

inline bool sharing_denies_read(Sharing s) {
  return s == Sharing::kDenyRead || s == Sharing::kDenyAll || s == Sharing::kCompatibility;
}

inline bool sharing_denies_write(Sharing s) {
  return s == Sharing::kDenyWrite || s == Sharing::kDenyAll || s == Sharing::kCompatibility;
}

struct FileOpener {
  bool writes = false;
  Sharing sharing = Sharing::kDenyNone;
};

// Whether `fresh` may not open the file while `open` has it open.
inline bool sharing_conflict(const FileOpener& open, const FileOpener& fresh) {
  return sharing_denies_read(open.sharing) ||
         (fresh.writes && sharing_denies_write(open.sharing)) ||
         sharing_denies_read(fresh.sharing) ||
         (sharing_denies_write(fresh.sharing) && open.writes);
}

}  // namespace zq

#endif  // ZQ_PLATFORM_DOS_SHARING_H_
