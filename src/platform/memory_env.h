// An Env that keeps its files in memory, for fast tests.
//
// Files behave as the host files of posix_file.h do: DOS sharing modes and
// exclusive byte-range locks act between any two opens of a file, a closed
// open drops only its own locks, and removing a file leaves the opens that
// still hold it working on the old contents (as unlink does). Time stands
// still until sleep_ms advances it, so waits in tests cost nothing.

#ifndef ZQ_PLATFORM_MEMORY_ENV_H_
#define ZQ_PLATFORM_MEMORY_ENV_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"

namespace zq {

class MemoryEnv final : public Env {
 public:
  MemoryEnv();
  ~MemoryEnv() override;

  // Test controls.
  void set_variable(const std::string& name, const std::string& value);
  void set_local_time(const LocalTime& t) { local_time_ = t; }
  void set_free_disk_space(uint64_t bytes) { free_space_ = bytes; }
  // Milliseconds slept so far (the clock of ticks()).
  uint64_t slept_ms() const { return clock_ms_; }
  // Everything sent to printer port `port`.
  std::string printed(int port) const;
  // The stored bytes of a file (empty when missing).
  std::vector<uint8_t> contents(const std::string& path) const;

  Result<std::unique_ptr<File>> open_file(const std::string& path,
                                          const OpenOptions& options) override;
  Status remove_file(const std::string& path) override;
  Status rename_file(const std::string& from, const std::string& to) override;
  bool file_exists(const std::string& path) override;
  bool directory_exists(const std::string& path) override;
  Status create_directory(const std::string& path) override;
  Result<std::vector<DirEntry>> list_directory(const std::string& dir) override;
  Result<uint64_t> free_disk_space(const std::string& dir) override;
  Result<std::string> current_directory() override;
  std::optional<std::string> get_variable(const std::string& name) override;
  std::vector<std::string> environment() override;
  std::string program_path() override { return {}; }
  LocalTime local_time() override { return local_time_; }
  uint32_t ticks() override;
  void sleep_ms(int milliseconds) override;
  // A fixed sequence, the same in every run of a test.
  uint32_t random_number() override;
  Console& console() override { return *console_; }
  std::unique_ptr<PrinterPort> open_printer(int port) override;
  Result<std::unique_ptr<SerialPort>> open_serial(int port) override;
  BreakFlag& break_flag() override { return break_flag_; }

  // Shared between the env and its open files; defined in memory_env.cpp.
  struct Node;

 private:
  bool parent_exists(const std::string& path) const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::vector<std::pair<std::string, std::string>> variables_;
  std::map<int, std::shared_ptr<std::string>> printers_;
  LocalTime local_time_;
  uint64_t free_space_ = uint64_t{1} << 32;
  uint64_t clock_ms_ = 0;
  uint64_t next_open_id_ = 1;
  uint32_t random_state_ = 0x2545F491;
  BreakFlag break_flag_;
  std::unique_ptr<Console> console_;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_MEMORY_ENV_H_
