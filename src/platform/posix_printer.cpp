#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix_devices.h"

namespace zq {
namespace {

bool command_on_path(Env& env, const std::string& name) {
  auto path = env.get_variable("PATH");
  if (!path) return false;
  size_t start = 0;
  while (start <= path->size()) {
    size_t colon = path->find(':', start);
    if (colon == std::string::npos) colon = path->size();
    std::string dir = path->substr(start, colon - start);
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

// Output to a file, a device or a command. Bytes are buffered and pushed
// on at flush, or when the buffer is full.
//
// A command's pipe takes bytes whether or not the command will ever read
// them: a command that has ended (or never started: the shell could not
// find it) is seen as the pipe without a reader, and the bytes it left in
// the pipe are the ones lost. So a flush also asks whether the reader is
// still there, and finish() waits until the command has read everything
// or has gone, then judges by its exit status too.
class StreamPrinter final : public PrinterPort {
 public:
  // How long finish() waits for a command that neither reads nor ends;
  // after it the exit status alone decides.
  static constexpr int kFinishWaitMs = 10000;
  static constexpr int kFinishPollMs = 10;

  StreamPrinter(FILE* stream, bool is_pipe) : stream_(stream), is_pipe_(is_pipe) {}
  ~StreamPrinter() override { (void)finish(); }

  uint8_t send(uint8_t byte) override {
    if (failed_ || stream_ == nullptr) return kIoError | kTimeOut;
    if (fputc(byte, stream_) == EOF) failed_ = true;
    return status();
  }
  uint8_t status() override { return failed_ ? kIoError | kTimeOut : kReady; }
  void flush() override {
    if (stream_ == nullptr) return;
    if (fflush(stream_) != 0) failed_ = true;
    if (is_pipe_ && pending() > 0 && reader_gone()) failed_ = true;
  }
  size_t pending() override {
    int n = 0;
    if (!is_pipe_ || stream_ == nullptr || ioctl(fileno(stream_), FIONREAD, &n) != 0)
      return 0;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  uint8_t finish() override {
    if (stream_ == nullptr) return status();
    flush();
    if (is_pipe_) {
      for (int waited = 0; !failed_ && pending() > 0 && waited < kFinishWaitMs;
           waited += kFinishPollMs) {
        if (reader_gone(kFinishPollMs)) failed_ = pending() > 0;
      }
      const int exit = pclose(stream_);
      if (exit == -1 || !WIFEXITED(exit) || WEXITSTATUS(exit) != 0) failed_ = true;
    } else if (fclose(stream_) != 0) {
      failed_ = true;
    }
    stream_ = nullptr;
    return status();
  }

 private:
  // True when the pipe has no reader any more, waiting up to `wait_ms`
  // for that (a write end reports it as an error condition).
  bool reader_gone(int wait_ms = 0) {
    struct pollfd p = {fileno(stream_), 0, 0};
    return poll(&p, 1, wait_ms) == 1 && (p.revents & POLLERR) != 0;
  }

  FILE* stream_;
  bool is_pipe_;
  bool failed_ = false;
};

class AbsentPrinter final : public PrinterPort {
 public:
  uint8_t send(uint8_t) override { return status(); }
  uint8_t status() override { return kTimeOut | kIoError; }
  void flush() override {}
};

}  // namespace

std::string printer_port_target(Env& env, int port) {
  std::string name = port <= 4 ? "ZQ_LPT" + std::to_string(port)
                               : "ZQ_COM" + std::to_string(port - 4);
  if (auto v = env.get_variable(name); v && !v->empty()) return *v;
  if (port == 1) return command_on_path(env, "lp") ? "|lp" : "LPT1.PRN";
  return {};
}

std::unique_ptr<PrinterPort> open_posix_printer(Env& env, int port) {
  std::string target = printer_port_target(env, port);
  if (target.empty()) return std::make_unique<AbsentPrinter>();
  FILE* stream = nullptr;
  bool is_pipe = target[0] == '|';
  if (is_pipe) {
    // The command is the user's own setting; running it is the purpose.
    stream = popen(target.c_str() + 1, "w");
  } else {
    stream = fopen(target.c_str(), "ab");
  }
  if (stream == nullptr) return std::make_unique<AbsentPrinter>();
  return std::make_unique<StreamPrinter>(stream, is_pipe);
}

}  // namespace zq
