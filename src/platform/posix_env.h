// The Env of the host system.

#ifndef ZQ_PLATFORM_POSIX_ENV_H_
#define ZQ_PLATFORM_POSIX_ENV_H_

#include <memory>

#include "platform/env.h"
#include "platform/sync_helpers.h"

namespace zq {

class PosixEnv final : public Env {
 public:
  PosixEnv();
  ~PosixEnv() override;

  // The console the program uses; until one is attached, a console without
  // a screen or keys.
  void attach_console(std::unique_ptr<Console> console);
  // Makes SIGINT, SIGTERM and SIGHUP raise the break flag, and ignores
  // SIGPIPE (a printer command that ended must not end the program) and
  // SIGXFSZ (a write past the file-size limit fails as disk full).
  void install_break_signals();

  Result<std::unique_ptr<File>> open_file(const std::string& path,
                                          const OpenOptions& options) override;
  Status remove_file(const std::string& path) override;
  Status rename_file(const std::string& from, const std::string& to) override;
  bool file_exists(const std::string& path) override;
  bool directory_exists(const std::string& path) override;
  Status create_directory(const std::string& path) override;
  Result<std::vector<DirEntry>> list_directory(const std::string& dir) override;
  Result<uint64_t> free_disk_space(const std::string& dir) override;
  uint64_t physical_memory() override;
  Status sync_directory(const std::string& dir) override;
  // The files side by side, each beyond the first on a helper thread
  // (kept for the next group), all done before it returns: the file
  // system may then commit the group with one flush of the device
  // instead of one per file.
  SyncFailure sync_files(std::span<File* const> files) override;
  Result<std::string> current_directory() override;
  std::optional<std::string> get_variable(const std::string& name) override;
  std::vector<std::string> environment() override;
  std::string program_path() override;
  LocalTime local_time() override;
  uint32_t ticks() override;
  void sleep_ms(int milliseconds) override;
  // From getrandom(), or /dev/urandom where that is missing.
  uint32_t random_number() override;
  Console& console() override;
  std::unique_ptr<PrinterPort> open_printer(int port) override;
  Result<std::unique_ptr<SerialPort>> open_serial(int port) override;
  BreakFlag& break_flag() override;

 private:
  std::unique_ptr<Console> console_;
  SyncHelpers sync_helpers_;
};

// Ticks of the PC timer (18.2 a second) in `milliseconds`.
inline uint32_t ticks_from_ms(uint64_t milliseconds) {
  return static_cast<uint32_t>(milliseconds * 182 / 10000);
}

}  // namespace zq

#endif  // ZQ_PLATFORM_POSIX_ENV_H_
