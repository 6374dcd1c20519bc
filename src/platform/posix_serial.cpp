// Serial ports as tty devices through termios.
//
// The line is raw (cfmakeraw: no echo, no translation of CR or LF, no
// signals), ignores the carrier for opening and reading (CLOCAL), and is
// opened without becoming the controlling terminal. The descriptor is
// non-blocking; every wait is a poll with the caller's time-out. A byte
// is written once the ones before it have left the line, as the UART
// takes a byte once its holding register is empty, so that the pauses
// between bytes are pauses on the line.
//
// DTR and RTS go through TIOCMSET, the status lines through TIOCMGET. A
// pseudo-terminal has neither and answers those requests with ENOTTY or
// EINVAL: that is reported as "no lines", not as a failure, so a
// simulated modem on a pseudo-terminal works like a real one.
//
// A device that goes away (the other side of a pseudo-terminal closed, a
// USB adapter pulled out) shows as POLLHUP or POLLERR, EIO or ENXIO, or a
// read of nothing after poll said there was data: each is an error, not
// "no byte yet".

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

std::optional<speed_t> speed_constant(int bits_per_second) {
  switch (bits_per_second) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return std::nullopt;
  }
}

std::optional<tcflag_t> size_flag(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    case 8:
      return CS8;
    default:
      return std::nullopt;
  }
}

// The requests a device without modem lines refuses.
bool no_modem_lines(int error_number) {
  return error_number == ENOTTY || error_number == EINVAL;
}

Status gone() { return Status::dos(kDosNotReady); }

class TtySerialPort final : public SerialPort {
 public:
  explicit TtySerialPort(int fd) : fd_(fd) {}
  ~TtySerialPort() override { ::close(fd_); }
  TtySerialPort(const TtySerialPort&) = delete;
  TtySerialPort& operator=(const TtySerialPort&) = delete;

  Status configure(const Framing& framing) override {
    const std::optional<speed_t> speed = speed_constant(framing.bits_per_second);
    const std::optional<tcflag_t> size = size_flag(framing.data_bits);
    if (!speed || !size || (framing.stop_bits != 1 && framing.stop_bits != 2)) {
      return Status::dos(kDosInvalidFunction);
    }
    struct termios t {};
    if (tcgetattr(fd_, &t) != 0) return status_from_errno(errno);
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= *size | CLOCAL | CREAD;
    if (framing.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (framing.parity != Parity::kNone) t.c_cflag |= PARENB;
    if (framing.parity == Parity::kOdd) t.c_cflag |= PARODD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return status_from_errno(errno);
    return Status::ok();
  }

  Result<Sent> write_byte(uint8_t byte, int timeout_ms) override {
    if (!output_drained(timeout_ms)) return Sent::kTimedOut;
    for (;;) {
      const ssize_t n = ::write(fd_, &byte, 1);
      if (n == 1) return Sent::kSent;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return status_from_errno(errno);
      if (n == 0) return gone();
      struct pollfd p {
        fd_, POLLOUT, 0
      };
      const int ready = ::poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return status_from_errno(errno);
      if (ready == 0) return Sent::kTimedOut;
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return gone();
      timeout_ms = 0;  // room now: the next write takes the byte
    }
  }

  Result<std::optional<uint8_t>> read_byte(int timeout_ms) override {
    for (;;) {
      struct pollfd p {
        fd_, POLLIN, 0
      };
      const int ready = ::poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return status_from_errno(errno);
      if (ready == 0) return std::optional<uint8_t>();
      // Bytes still buffered are read before a hang-up counts.
      if (!(p.revents & POLLIN)) return gone();
      uint8_t byte = 0;
      const ssize_t n = ::read(fd_, &byte, 1);
      if (n == 1) return std::optional<uint8_t>(byte);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return status_from_errno(errno);
      return gone();
    }
  }

  // Waits until the bytes written before have left the line (the UART's
  // "transmit holding register empty"), at most timeout_ms; a device that
  // does not count its queue counts as drained.
  bool output_drained(int timeout_ms) {
    constexpr int kSliceMs = 1;
    for (int waited = 0;; waited += kSliceMs) {
      int queued = 0;
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
      if (waited >= timeout_ms) return false;
      ::poll(nullptr, 0, kSliceMs);
    }
  }

  Status discard_input() override {
    if (tcflush(fd_, TCIFLUSH) != 0) return status_from_errno(errno);
    return Status::ok();
  }

  Result<bool> set_control_lines(bool dtr, bool rts) override {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) {
      if (no_modem_lines(errno)) return false;
      return status_from_errno(errno);
    }
    lines = dtr ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
    lines = rts ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
    if (ioctl(fd_, TIOCMSET, &lines) != 0) {
      if (no_modem_lines(errno)) return false;
      return status_from_errno(errno);
    }
    return true;
  }

  std::optional<uint8_t> modem_status() override {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return std::nullopt;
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
  const std::string path = serial_port_device(env, port);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  auto serial = std::make_unique<TtySerialPort>(fd);
  // A file or anything else that is no terminal is not a serial port.
  if (!::isatty(fd)) return Status::dos(kDosInvalidHandle);
  if (Status s = serial->configure(SerialPort::Framing{}); !s) return s;
  return std::unique_ptr<SerialPort>(std::move(serial));
}

}  // namespace zq
