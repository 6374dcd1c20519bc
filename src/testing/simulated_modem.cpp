/*
 * Plays the modem end of a pseudo-terminal from a background thread. The constructor opens both
 * ends and starts run(), which polls the master side and a wake pipe, stores and (unless silent)
 * echoes what arrives, and hands a line ended by a carriage return to answer(). The mutex guards
 * received_ and vanished_, which test threads read, while line_ belongs to the thread alone. The
 * destructor writes to the pipe, joins the thread and then closes the descriptors.
 */
#include "testing/simulated_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace zq::testing {
namespace {

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write can take fewer bytes than asked, so the loop goes on from done; EINTR counts as no
    // progress and is tried again.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program side is gone: nobody to answer
    done += static_cast<size_t>(n);
  }
}

}  // namespace

SimulatedModem::SimulatedModem(Answer dial_answer) : dial_answer_(dial_answer) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  device_ = ::ptsname(master_);
  slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("no pseudo-terminal");
  // Raw mode stops the terminal layer from echoing the modem's replies back to it and from turning
  // their carriage returns into newlines.
  struct termios t {};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
  thread_ = std::thread([this] { run(); });
}

SimulatedModem::~SimulatedModem() {
  write_all(wake_[1], "x");
  // Joined before the closes below, so run() does not poll a closed descriptor.
  thread_.join();
  for (int fd : {master_, slave_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string SimulatedModem::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool SimulatedModem::vanished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vanished_;
}

bool SimulatedModem::wait_for(const std::function<bool(const std::string&)>& done,
                              std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // done runs with mutex_ held, so it must not call received() or vanished(), which lock it again.
  return changed_.wait_for(lock, timeout, [&] { return done(received_); });
}

void SimulatedModem::run() {
  for (;;) {
    struct pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    char buffer[256];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      {
        // The lock ends before answer(), which takes the same mutex for kVanish and would
        // deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        received_ += c;
      }
      changed_.notify_all();
      if (dial_answer_ == Answer::kSilent) continue;
      write_all(master_, std::string(1, c));
      if (c == '\r') {
        const std::string command = line_;
        line_.clear();
        answer(command);
        if (master_ < 0) return;
      } else if (c != '\n') {
        line_ += c;
      }
    }
  }
}

void SimulatedModem::answer(const std::string& command) {
  // Case does not matter: "atdt5" dials, "at" gets OK, and a lone carriage return gets no answer.
  if (command.size() < 2 ||
      std::toupper(static_cast<unsigned char>(command[0])) != 'A' ||
      std::toupper(static_cast<unsigned char>(command[1])) != 'T') {
    return;
  }
  const bool dial =
      command.size() > 2 && std::toupper(static_cast<unsigned char>(command[2])) == 'D';
  if (!dial) {
    reply("OK");
    return;
  }
  switch (dial_answer_) {
    case Answer::kOk:
      reply("OK");
      break;
    case Answer::kNoCarrier:
      reply("NO CARRIER");
      break;
    case Answer::kBusy:
      reply("BUSY");
      break;
    case Answer::kNoDialTone:
      reply("NO DIALTONE");
      break;
    case Answer::kSilent:
      break;
    case Answer::kVanish: {
      std::lock_guard<std::mutex> lock(mutex_);
      ::close(master_);
      master_ = -1;
      vanished_ = true;
      break;
    }
  }
  changed_.notify_all();
}

void SimulatedModem::reply(const std::string& text) {
  write_all(master_, "\r\n" + text + "\r\n");
}

}  // namespace zq::testing
