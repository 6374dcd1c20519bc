/*
 * Drives a tmux server by running the tmux command once per operation and waiting for it to end.
 * The constructor starts the server on a socket in the session's own directory, tmux() puts that
 * socket into every later call, and the destructor kills the server. Waiting is done by polling
 * the captured screen until a condition holds or time runs out.
 */
#include "tmux_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

extern char** environ;

namespace zq::testing {
namespace {

// Runs argv[0] from PATH; returns its standard output (empty if it fails).
// A command that leaves a daemon behind (the tmux server) must not have
// its output read: the daemon would hold the pipe open.
std::string run(const std::vector<std::string>& argv, int* exit_status = nullptr,
                bool read_output = true) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (read_output) {
    // The child performs these actions in the order they are added, so the write end must be
    // duplicated onto stdout before both pipe ends are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn returns.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    // Reading ends only when no write end is left open, hence the parent's close above. Draining
    // comes before waitpid because a child blocked on a full pipe would never exit.
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
      text.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the raw wait status, not the exit code; 0 still means a normal exit with code 0.
    if (exit_status) *exit_status = status;
  } else if (exit_status) {
    *exit_status = -1;
  }
  ::close(out[0]);
  return text;
}

}  // namespace

bool TmuxSession::tmux_available() {
  int status = 0;
  run({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& command, int columns, int rows)
    : socket_(dir_.file("tmux.sock")) {
  const std::string conf = dir_.file("tmux.conf");
  // With remain-on-exit the pane outlives its command, so the last screen can still be captured.
  std::ofstream(conf) << "set -g extended-keys on\n"
                         "set -s escape-time 5\n"
                         "set -g status off\n"
                         "set -g remain-on-exit on\n";
  int status = 0;
  run({"tmux", "-u", "-S", socket_, "-f", conf, "new-session", "-d", "-x",
       std::to_string(columns), "-y", std::to_string(rows), command},
      &status, false);
}

TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"tmux", "-u", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"send-keys"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

void TmuxSession::send_bytes(std::string_view bytes) {
  std::vector<std::string> args{"send-keys", "-H"};
  // The unsigned type matters: a signed 0xff would widen to ffffffff and be cut to fff in the
  // buffer. ESC followed by [ is sent as 1b 5b.
  for (unsigned char b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", b);
    args.emplace_back(hex);
  }
  tmux(args);
}

std::string TmuxSession::capture(bool with_attributes) {
  return with_attributes ? tmux({"capture-pane", "-p", "-e"})
                         : tmux({"capture-pane", "-p"});
}

std::string TmuxSession::display(const std::string& format) {
  // The trailing newline goes so that callers can compare the value directly, for example with
  // "0".
  std::string s = tmux({"display-message", "-p", format});
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& done,
                           std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The screen is tested before the clock, so even a zero timeout gets one look. The predicate
    // sees every capture, including the last one before giving up.
    if (done(capture())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Polling pace of the screen, not a synchronisation.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool TmuxSession::wait_for_text(const std::string& text,
                                std::chrono::milliseconds timeout) {
  return wait_for(
      [&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

}  // namespace zq::testing
