// A SQLite VFS named "counting" over the default one, counting the calls
// SQLite makes to it (file_calls.h). Calls that stay in the process
// (file controls, sector size, device characteristics, the shared-memory
// barrier) are not counted. A sync of a file is one call however many
// flags it carries; a delete that syncs its directory counts that sync.
#ifndef ZQ_BENCH_COUNTING_SQLITE_VFS_H_
#define ZQ_BENCH_COUNTING_SQLITE_VFS_H_

#include <sqlite3.h>

#include <cstdlib>

#include "file_calls.h"

namespace zq::bench {

namespace counting_vfs_internal {

// The file SQLite sees: ours, with the default VFS's file right after it.
struct CountingFile {
  sqlite3_file base;
  sqlite3_file* real;
};

inline FileCalls& counts() {
  static FileCalls calls;  // one benchmark process, one thread
  return calls;
}
inline sqlite3_vfs*& real_vfs() {
  static sqlite3_vfs* vfs = nullptr;
  return vfs;
}
inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<CountingFile*>(f)->real; }

inline int close(sqlite3_file* f) {
  ++counts().other;
  return real(f)->pMethods->xClose(real(f));
}
inline int read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
  ++counts().reads;
  return real(f)->pMethods->xRead(real(f), out, n, at);
}
inline int write(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
  ++counts().writes;
  counts().bytes_written += static_cast<uint64_t>(n);
  return real(f)->pMethods->xWrite(real(f), in, n, at);
}
inline int truncate(sqlite3_file* f, sqlite3_int64 size) {
  ++counts().other;
  return real(f)->pMethods->xTruncate(real(f), size);
}
inline int sync(sqlite3_file* f, int flags) {
  ++counts().syncs;
  return real(f)->pMethods->xSync(real(f), flags);
}
inline int file_size(sqlite3_file* f, sqlite3_int64* size) {
  ++counts().other;
  return real(f)->pMethods->xFileSize(real(f), size);
}
inline int lock(sqlite3_file* f, int level) {
  ++counts().locks;
  return real(f)->pMethods->xLock(real(f), level);
}
inline int unlock(sqlite3_file* f, int level) {
  ++counts().locks;
  return real(f)->pMethods->xUnlock(real(f), level);
}
inline int check_reserved(sqlite3_file* f, int* out) {
  ++counts().locks;
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
inline int file_control(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
inline int sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int device_characteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
inline int shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  ++counts().other;
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
inline int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  ++counts().locks;
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int shm_unmap(sqlite3_file* f, int remove) {
  ++counts().other;
  return real(f)->pMethods->xShmUnmap(real(f), remove);
}
inline int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return real(f)->pMethods->xFetch(real(f), at, n, out);
}
inline int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  return real(f)->pMethods->xUnfetch(real(f), at, p);
}

inline const sqlite3_io_methods kMethods = {
    3,         close,          read,     write,        truncate,    sync,
    file_size, lock,           unlock,   check_reserved, file_control, sector_size,
    device_characteristics, shm_map, shm_lock, shm_barrier, shm_unmap, fetch,
    unfetch};

inline int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags,
                int* out_flags) {
  (void)vfs;
  ++counts().other;
  auto* file = reinterpret_cast<CountingFile*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  const int rc = real_vfs()->xOpen(real_vfs(), name, file->real, flags, out_flags);
  // SQLite closes a file only when its methods are set.
  file->base.pMethods = file->real->pMethods != nullptr ? &kMethods : nullptr;
  return rc;
}
inline int remove(sqlite3_vfs* vfs, const char* name, int sync_directory) {
  (void)vfs;
  ++counts().other;
  if (sync_directory) ++counts().syncs;
  return real_vfs()->xDelete(real_vfs(), name, sync_directory);
}
inline int access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  (void)vfs;
  ++counts().other;
  return real_vfs()->xAccess(real_vfs(), name, flags, out);
}
inline int full_path(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  (void)vfs;
  return real_vfs()->xFullPathname(real_vfs(), name, n, out);
}

}  // namespace counting_vfs_internal

inline constexpr char kCountingVfs[] = "counting";

// Registers the VFS once (not as the default) and gives its counts.
inline FileCalls& counting_sqlite_vfs() {
  namespace in = counting_vfs_internal;
  static sqlite3_vfs vfs = [] {
    in::real_vfs() = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v = *in::real_vfs();  // time, randomness, sleeping, dlopen as it does
    v.szOsFile = static_cast<int>(sizeof(in::CountingFile)) + in::real_vfs()->szOsFile;
    v.pNext = nullptr;
    v.zName = kCountingVfs;
    v.xOpen = in::open;
    v.xDelete = in::remove;
    v.xAccess = in::access;
    v.xFullPathname = in::full_path;
    return v;
  }();
  static const bool registered = [] {
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) std::abort();
    return true;
  }();
  (void)registered;
  return in::counts();
}

}  // namespace zq::bench

#endif  // ZQ_BENCH_COUNTING_SQLITE_VFS_H_
