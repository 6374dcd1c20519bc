// A private tmux server for end-to-end tests of the terminal backend.
//
// The server runs on a socket in a fresh directory, with extended keys on
// (set before the pane exists, so the pane can ask for modifyOtherKeys),
// a low escape-time and no status line, so the pane is exactly the
// window. Screens are read with capture-pane; tests wait for a text with a
// deadline, never for a fixed time. The server is killed when the session
// object goes.

#ifndef ZQ_TESTS_TMUX_HARNESS_H_
#define ZQ_TESTS_TMUX_HARNESS_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace zq::testing {

class TmuxSession {
 public:
  static bool tmux_available();

  // Starts the server and one window of columns x rows running the shell
  // command line `command`.
  explicit TmuxSession(const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // send-keys with key names as tmux spells them.
  void send_keys(const std::vector<std::string>& keys);
  // send-keys -H: raw bytes tmux would never produce from a key.
  void send_bytes(std::string_view bytes);
  // capture-pane -p, with -e for the colours.
  std::string capture(bool with_attributes = false);
  // display-message -p FORMAT, without the line end.
  std::string display(const std::string& format);
  void resize(int columns, int rows);

  // Polls the screen until `done` holds for it or `timeout` passes; returns
  // whether it held.
  bool wait_for(const std::function<bool(const std::string& screen)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_for_text(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

  const TempDir& dir() const { return dir_; }

 private:
  // Runs tmux with the session's socket; returns its standard output.
  std::string tmux(const std::vector<std::string>& args);

  TempDir dir_;
  std::string socket_;
};

}  // namespace zq::testing

#endif  // ZQ_TESTS_TMUX_HARNESS_H_
