// The file system the benchmarks' temporary files live on: syncing costs
// what it costs there (next to nothing on tmpfs), so it is printed with
// the figures.
#ifndef ZQ_BENCH_TEMP_FILE_SYSTEM_H_
#define ZQ_BENCH_TEMP_FILE_SYSTEM_H_

#include <sys/vfs.h>

#include <cstdio>
#include <string>

#include "testing/temp_dir.h"

namespace zq::bench {

inline std::string file_system_of_temp() {
  zq::testing::TempDir dir;
  struct statfs info {};
  if (statfs(dir.path().c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994UL:
      return "tmpfs";
    case 0xEF53UL:
      return "ext2/3/4";
    case 0x58465342UL:
      return "xfs";
    case 0x9123683EUL:
      return "btrfs";
    case 0x794C7630UL:
      return "overlayfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
      return hex;
    }
  }
}

}  // namespace zq::bench

#endif  // ZQ_BENCH_TEMP_FILE_SYSTEM_H_
