// Counts of the calls a benchmark's side makes to the layer under it that
// talks to the operating system: ZQ's Env and File (CountingEnv), SQLite's
// VFS (counting_sqlite_vfs). Each counted call is one system call in the
// POSIX implementations of both layers, give or take the few that a lock
// or an open takes; `strace -c -f` on the benchmark gives the exact count.
//
// The counting layers add a virtual call to every file call, so the timed
// rounds do not go through them: the counts come from a pass of their own.
#ifndef ZQ_BENCH_FILE_CALLS_H_
#define ZQ_BENCH_FILE_CALLS_H_

#include <cstdint>
#include <cstdio>

namespace zq::bench {

struct FileCalls {
  uint64_t syncs = 0;  // of files and of directories
  uint64_t writes = 0;
  uint64_t bytes_written = 0;
  uint64_t reads = 0;
  uint64_t locks = 0;  // taking, releasing and testing byte-range locks
  uint64_t other = 0;  // open, close, size, truncate, delete, name tests, mappings

  uint64_t all() const { return syncs + writes + reads + locks + other; }
};

// One line of the counts divided by `commits`.
inline void print_per_commit(const char* who, const FileCalls& c, uint64_t commits) {
  const double n = commits == 0 ? 1.0 : static_cast<double>(commits);
  std::printf(
      "    %-34s per commit: %5.2f syncs, %5.2f writes of %7.0f bytes, %5.2f reads, "
      "%5.2f locks, %5.2f other; %6.2f calls\n",
      who, c.syncs / n, c.writes / n, c.bytes_written / n, c.reads / n, c.locks / n,
      c.other / n, c.all() / n);
}

}  // namespace zq::bench

#endif  // ZQ_BENCH_FILE_CALLS_H_
