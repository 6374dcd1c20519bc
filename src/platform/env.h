// The platform interface: everything the system needs from the operating
// system, behind one class, in the manner of LevelDB's Env.
//
// PosixEnv is the real implementation; MemoryEnv keeps files in memory for
// fast tests; EnvWrapper forwards every call and is the base of the
// fault-injecting FaultEnv. No other code of the system talks to the
// operating system.

#ifndef ZQ_PLATFORM_ENV_H_
#define ZQ_PLATFORM_ENV_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/status.h"

namespace zq {

class Env;

struct DirEntry {
  std::string name;
  bool is_directory = false;
  uint64_t size = 0;
};

struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The printer channel of one port (LPT1..4 are ports 1..4, COM1..4 are
// ports 5..8). Status bytes have the meanings of the PC BIOS printer
// service.
class PrinterPort {
 public:
  static constexpr uint8_t kTimeOut = 0x01;
  static constexpr uint8_t kIoError = 0x08;
  static constexpr uint8_t kSelected = 0x10;
  static constexpr uint8_t kOutOfPaper = 0x20;
  static constexpr uint8_t kNotBusy = 0x80;
  static constexpr uint8_t kReady = kSelected | kNotBusy;

  virtual ~PrinterPort() = default;
  // Sends one byte; returns the status after the attempt.
  virtual uint8_t send(uint8_t byte) = 0;
  virtual uint8_t status() = 0;
  // Pushes buffered bytes on to the device or command.
  virtual void flush() = 0;
  // After a flush: how many of the last bytes sent the device has not
  // taken yet (a command has not read them from its pipe). They are lost
  // when the port fails now.
  virtual size_t pending() { return 0; }
  // Ends the output: flushes and closes; a command gets the end of its
  // input and is waited for. The status tells whether everything was
  // taken: a command that ended with an error, or before reading all its
  // input, fails the port. Nothing can be sent after it.
  virtual uint8_t finish() {
    flush();
    return status();
  }
};

// A serial line for the modem (a tty device). Every wait is bounded by the
// caller's time-out; an error status means the device failed or went
// away (a USB adapter pulled out, the other side of a pseudo-terminal
// closed), and the caller gives the line up.
class SerialPort {
 public:
  // Modem-status bits as the 8250 reports them.
  static constexpr uint8_t kClearToSend = 0x10;
  static constexpr uint8_t kDataSetReady = 0x20;
  static constexpr uint8_t kRingIndicator = 0x40;
  static constexpr uint8_t kCarrierDetect = 0x80;

  enum class Parity : uint8_t { kNone, kOdd, kEven };
  struct Framing {
    int bits_per_second = 300;
    int data_bits = 8;  // 5..8
    Parity parity = Parity::kNone;
    int stop_bits = 2;  // 1 or 2
  };
  enum class Sent : uint8_t { kSent, kTimedOut };

  virtual ~SerialPort() = default;
  // Sets the framing and a raw line (no translation of any byte).
  virtual Status configure(const Framing& framing) = 0;
  // Hands one byte to the line when it takes it within timeout_ms.
  virtual Result<Sent> write_byte(uint8_t byte, int timeout_ms) = 0;
  // A received byte, or nothing when none arrived within timeout_ms.
  virtual Result<std::optional<uint8_t>> read_byte(int timeout_ms) = 0;
  // Drops what was received and not read yet.
  virtual Status discard_input() = 0;
  // Sets DTR and RTS; false when the device has no modem-control lines
  // (a pseudo-terminal), which is no error.
  virtual Result<bool> set_control_lines(bool dtr, bool rts) = 0;
  // The modem-status bits; nothing when the device has no such lines.
  virtual std::optional<uint8_t> modem_status() = 0;
};

// The device of serial port n (1..4): the setting ZQ_COMn when it is set,
// else /dev/ttyS(n-1).
std::string serial_port_device(Env& env, int port);

// The Ctrl-Break flag. Signal handlers set it; loops of the system test it
// at their backward jumps and end the program in order.
class BreakFlag {
 public:
  void raise() { flag_.store(true, std::memory_order_relaxed); }
  void clear() { flag_.store(false, std::memory_order_relaxed); }
  bool is_raised() const { return flag_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

class Env {
 public:
  virtual ~Env() = default;

  // Files. Paths are host paths; dos_path.h turns the DOS forms found in
  // databases and typed by users into host paths.
  virtual Result<std::unique_ptr<File>> open_file(const std::string& path,
                                                  const OpenOptions& options) = 0;
  virtual Status remove_file(const std::string& path) = 0;
  virtual Status rename_file(const std::string& from, const std::string& to) = 0;
  virtual bool file_exists(const std::string& path) = 0;
  virtual bool directory_exists(const std::string& path) = 0;
  virtual Status create_directory(const std::string& path) = 0;
  virtual Result<std::vector<DirEntry>> list_directory(const std::string& dir) = 0;
  virtual Result<uint64_t> free_disk_space(const std::string& dir) = 0;
  // Bytes of physical memory of the machine; 0 when not known.
  virtual uint64_t physical_memory() { return 0; }
  virtual Result<std::string> current_directory() = 0;
  // Makes the names in `dir` durable (a file created there survives a
  // power cut once its data is synced). Nothing to do where no disk is.
  virtual Status sync_directory(const std::string& dir) {
    (void)dir;
    return Status::ok();
  }
  // Makes the written data of every file in `files` durable, as sync() of
  // each would; all of them are tried. The answer is the first failure in
  // the order given, with its position in `files`. Here one after the
  // other; an Env whose files sync in parallel overrides it.
  struct SyncFailure {
    Status status;
    size_t file = 0;
  };
  virtual SyncFailure sync_files(std::span<File* const> files);

  // The process.
  virtual std::optional<std::string> get_variable(const std::string& name) = 0;
  // All variables as "NAME=value", in the order the process received them.
  virtual std::vector<std::string> environment() = 0;
  // Full path of the running program, empty when unknown.
  virtual std::string program_path() = 0;

  // Time.
  virtual LocalTime local_time() = 0;
  // Timer ticks (18.2 a second) from a monotonic clock.
  virtual uint32_t ticks() = 0;
  // Sleeps; returns early when the break flag is raised.
  virtual void sleep_ms(int milliseconds) = 0;
  // A number no other process can predict or share (for names of private
  // files in shared directories).
  virtual uint32_t random_number() = 0;

  // Devices.
  virtual Console& console() = 0;
  virtual std::unique_ptr<PrinterPort> open_printer(int port) = 0;
  virtual Result<std::unique_ptr<SerialPort>> open_serial(int port) = 0;
  virtual BreakFlag& break_flag() = 0;
};

inline Env::SyncFailure Env::sync_files(std::span<File* const> files) {
  SyncFailure first;
  for (size_t i = 0; i < files.size(); ++i) {
    Status s = files[i]->sync();
    if (!s && first.status) first = SyncFailure{s, i};
  }
  return first;
}

// Forwards every call to another Env; derive from it to change a few.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  Env& target() { return target_; }

  Result<std::unique_ptr<File>> open_file(const std::string& path,
                                          const OpenOptions& options) override {
    return target_.open_file(path, options);
  }
  Status remove_file(const std::string& path) override {
    return target_.remove_file(path);
  }
  Status rename_file(const std::string& from, const std::string& to) override {
    return target_.rename_file(from, to);
  }
  bool file_exists(const std::string& path) override {
    return target_.file_exists(path);
  }
  bool directory_exists(const std::string& path) override {
    return target_.directory_exists(path);
  }
  Status create_directory(const std::string& path) override {
    return target_.create_directory(path);
  }
  Result<std::vector<DirEntry>> list_directory(const std::string& dir) override {
    return target_.list_directory(dir);
  }
  Result<uint64_t> free_disk_space(const std::string& dir) override {
    return target_.free_disk_space(dir);
  }
  uint64_t physical_memory() override { return target_.physical_memory(); }
  Status sync_directory(const std::string& dir) override { return target_.sync_directory(dir); }
  // The files are this Env's own, not the target's: each is synced through
  // its own sync(), one after the other.
  SyncFailure sync_files(std::span<File* const> files) override { return Env::sync_files(files); }
  Result<std::string> current_directory() override {
    return target_.current_directory();
  }
  std::optional<std::string> get_variable(const std::string& name) override {
    return target_.get_variable(name);
  }
  std::vector<std::string> environment() override {
    return target_.environment();
  }
  std::string program_path() override { return target_.program_path(); }
  LocalTime local_time() override { return target_.local_time(); }
  uint32_t ticks() override { return target_.ticks(); }
  void sleep_ms(int milliseconds) override { target_.sleep_ms(milliseconds); }
  uint32_t random_number() override { return target_.random_number(); }
  Console& console() override { return target_.console(); }
  std::unique_ptr<PrinterPort> open_printer(int port) override {
    return target_.open_printer(port);
  }
  Result<std::unique_ptr<SerialPort>> open_serial(int port) override {
    return target_.open_serial(port);
  }
  BreakFlag& break_flag() override { return target_.break_flag(); }

 private:
  Env& target_;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_ENV_H_
