/*
 * Carries out the Env operations with POSIX calls and turns a failing errno into a Status. Opening
 * files, printers and serial ports is handed on to the open_posix functions. One process-wide
 * break flag ties the parts together: signals and the initial console raise it, and sleep_ms ends
 * early when it is up. Constructing a PosixEnv changes no signal handling; that takes a call to
 * install_break_signals.
 */
#include "platform/posix_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <vector>

#include "platform/coding.h"
#include "platform/dos_errors.h"
#include "platform/null_console.h"
#include "platform/posix_devices.h"
#include "platform/posix_file.h"

extern char** environ;

namespace zq {
namespace {

// The one mutable global of the program: signal handlers can reach nothing
// else.
BreakFlag& process_break_flag() {
  // Built on the first call, which the PosixEnv constructor makes. The handler can be installed
  // only through an existing PosixEnv, so a signal finds the flag ready and never runs its
  // initialization. Every PosixEnv shares this flag.
  static BreakFlag flag;
  return flag;
}

void on_break_signal(int) { process_break_flag().raise(); }

}  // namespace

PosixEnv::PosixEnv()
    : console_(std::make_unique<NullConsole>(process_break_flag())) {}

PosixEnv::~PosixEnv() = default;

// Destroys the previous console, so a reference obtained earlier from console() must not be used
// afterwards. The new one must not be null, because console() dereferences it unchecked.
void PosixEnv::attach_console(std::unique_ptr<Console> console) {
  console_ = std::move(console);
}

void PosixEnv::install_break_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_break_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked wait returns at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // Writing to a pipe whose reader has gone, such as a printer command that ended, then fails with
  // EPIPE instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit then fails with EFBIG, which reaches
  // the user as a full disk, instead of killing the program mid-write.
  signal(SIGXFSZ, SIG_IGN);
}

Result<std::unique_ptr<File>> PosixEnv::open_file(const std::string& path,
                                                  const OpenOptions& options) {
  return open_posix_file(path, options);
}

Status PosixEnv::remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return status_from_errno(errno);
  return Status::ok();
}

Status PosixEnv::rename_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return status_from_errno(errno);
  return Status::ok();
}

// Whatever is not a directory counts as a file, devices included. stat follows links, so a
// dangling link counts as missing, as does a path that cannot be examined.
bool PosixEnv::file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixEnv::directory_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status PosixEnv::create_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return status_from_errno(errno);
  return Status::ok();
}

Result<std::vector<DirEntry>> PosixEnv::list_directory(const std::string& dir) {
  const std::string where = dir.empty() ? "." : dir;
  DIR* d = ::opendir(where.c_str());
  if (d == nullptr) {
    return Status::dos(errno == ENOENT ? kDosPathNotFound
                                       : dos_error_from_errno(errno));
  }
  std::vector<DirEntry> out;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    std::string full = where + "/" + name;
    // An entry removed since readdir returned it, or a dangling link, is left out instead of
    // failing the whole listing.
    if (::stat(full.c_str(), &st) != 0) continue;
    out.push_back({name, S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size)});
  }
  ::closedir(d);
  return out;
}

Result<uint64_t> PosixEnv::free_disk_space(const std::string& dir) {
  struct statvfs vfs {};
  if (::statvfs(dir.empty() ? "." : dir.c_str(), &vfs) != 0) {
    return status_from_errno(errno);
  }
  // f_bavail is the space open to ordinary users, counted in units of f_frsize. Widening before
  // the multiplication keeps large disks exact: 2,000,000 blocks of 4096 bytes give 8,192,000,000,
  // which 32 bits cannot hold.
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

uint64_t PosixEnv::physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_bytes = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_bytes <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_bytes);
}

Status PosixEnv::sync_directory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  // Some file systems cannot sync a directory (EINVAL): their names need not.
  const int r = ::fsync(fd);
  // Saved here because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (r != 0 && error != EINVAL) return status_from_errno(error);
  return Status::ok();
}

Env::SyncFailure PosixEnv::sync_files(std::span<File* const> files) {
  if (files.size() <= 1) return Env::sync_files(files);
  std::vector<Status> results(files.size(), Status::ok());
  std::vector<std::function<void()>> syncs;
  syncs.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // Each task writes only its own slot of results, so the slots need no lock. The vector and the
    // span are captured by reference, so run must not return before the last task is done; i is
    // copied because the loop changes it.
    syncs.emplace_back([&results, &files, i] { results[i] = files[i]->sync(); });
  }
  sync_helpers_.run(syncs);
  // Looks at the results in file order, not in order of completion: if files 1 and 3 fail, file 1
  // is reported, whichever finished first.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!results[i]) return SyncFailure{results[i], i};
  }
  return SyncFailure{};
}

Result<std::string> PosixEnv::current_directory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return status_from_errno(errno);
  return std::string(buffer);
}

std::optional<std::string> PosixEnv::get_variable(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> PosixEnv::environment() {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

std::string PosixEnv::program_path() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

LocalTime PosixEnv::local_time() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm {};
  localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  // Whole hundredths, rounded down to 0..99: 987,654,321 ns give 98.
  t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
  return t;
}

uint32_t PosixEnv::ticks() {
  // The steady clock does not jump when the system time is set. Its starting point is arbitrary,
  // so only differences between two ticks carry meaning.
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ticks_from_ms(static_cast<uint64_t>(ms));
}

void PosixEnv::sleep_ms(int milliseconds) {
  // Sleeps in short steps so that Ctrl-Break is seen quickly.
  auto until = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(milliseconds);
  // The flag is tested before the first step, so a break already raised means no sleep at all, and
  // neither does a zero or negative time. A 50 ms wait runs in steps of about 20, 20 and 10 ms,
  // the last one cut to the time left.
  while (!break_flag().is_raised()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now,
                                                      std::chrono::milliseconds(20)));
  }
}

uint32_t PosixEnv::random_number() {
  uint8_t bytes[4] = {};
  ssize_t got = -1;
  do {
    got = ::getrandom(bytes, sizeof bytes, 0);
  } while (got < 0 && errno == EINTR);
  // A short count is treated like a failure, so a partly filled buffer is not returned as a random
  // number.
  if (got != static_cast<ssize_t>(sizeof bytes)) {
    // A kernel without getrandom: the same pool through its device.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      got = ::read(fd, bytes, sizeof bytes);
      ::close(fd);
    }
  }
  if (got != static_cast<ssize_t>(sizeof bytes)) {
    // No random source at all: the fine clock still differs between
    // processes; private files stay safe through O_EXCL and the owner
    // check, only collisions become likelier.
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(::getpid());
  }
  return get_u32(bytes);
}

Console& PosixEnv::console() { return *console_; }

std::unique_ptr<PrinterPort> PosixEnv::open_printer(int port) {
  return open_posix_printer(*this, port);
}

Result<std::unique_ptr<SerialPort>> PosixEnv::open_serial(int port) {
  return open_posix_serial(*this, port);
}

BreakFlag& PosixEnv::break_flag() { return process_break_flag(); }

}  // namespace zq
