#include <stdio.h>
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
class StreamPrinter final : public PrinterPort {
 public:
  StreamPrinter(FILE* stream, bool is_pipe) : stream_(stream), is_pipe_(is_pipe) {}
  ~StreamPrinter() override {
    flush();
    if (stream_ == nullptr) return;
    if (is_pipe_) {
      pclose(stream_);
    } else {
      fclose(stream_);
    }
  }

  uint8_t send(uint8_t byte) override {
    if (failed_) return status();
    if (fputc(byte, stream_) == EOF) failed_ = true;
    return status();
  }
  uint8_t status() override {
    return failed_ ? kIoError | kTimeOut : kReady;
  }
  void flush() override {
    if (stream_ != nullptr && fflush(stream_) != 0) failed_ = true;
  }

 private:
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
