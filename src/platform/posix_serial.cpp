#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_errors.h"
#include "platform/posix_devices.h"

namespace zq {
namespace {

speed_t speed_constant(int bits_per_second) {
  switch (bits_per_second) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return B300;
  }
}

class TtySerialPort final : public SerialPort {
 public:
  explicit TtySerialPort(int fd) : fd_(fd) {}
  ~TtySerialPort() override { ::close(fd_); }

  Status set_speed(int bits_per_second) override {
    struct termios t {};
    if (tcgetattr(fd_, &t) != 0) return status_from_errno(errno);
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB);
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    cfsetispeed(&t, speed_constant(bits_per_second));
    cfsetospeed(&t, speed_constant(bits_per_second));
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return status_from_errno(errno);
    return Status::ok();
  }

  Status write_byte(uint8_t byte) override {
    for (;;) {
      ssize_t n = ::write(fd_, &byte, 1);
      if (n == 1) return Status::ok();
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        struct pollfd p {fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return status_from_errno(n < 0 ? errno : EIO);
    }
  }

  std::optional<uint8_t> read_byte(int timeout_ms) override {
    struct pollfd p {fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return std::nullopt;
    uint8_t byte = 0;
    if (::read(fd_, &byte, 1) != 1) return std::nullopt;
    return byte;
  }

  Status set_control_lines(bool dtr, bool rts) override {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return status_from_errno(errno);
    lines = dtr ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
    lines = rts ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
    if (ioctl(fd_, TIOCMSET, &lines) != 0) return status_from_errno(errno);
    return Status::ok();
  }

  uint8_t modem_status() override {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return 0;
    uint8_t s = 0;
    if (lines & TIOCM_CTS) s |= kClearToSend;
    if (lines & TIOCM_DSR) s |= kDataSetReady;
    if (lines & TIOCM_RI) s |= kRingIndicator;
    if (lines & TIOCM_CD) s |= kCarrierDetect;
    return s;
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<SerialPort>> open_posix_serial(Env& env, int port) {
  if (port < 1 || port > 4) return Status::dos(kDosInvalidDrive);
  std::string path = "/dev/ttyS" + std::to_string(port - 1);
  if (auto v = env.get_variable("ZQ_COM" + std::to_string(port)); v && !v->empty()) {
    path = *v;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  auto serial = std::make_unique<TtySerialPort>(fd);
  if (Status s = serial->set_speed(300); !s) return s;
  return std::unique_ptr<SerialPort>(std::move(serial));
}

}  // namespace zq
