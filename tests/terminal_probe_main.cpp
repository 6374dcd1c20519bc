// Shows the key words the terminal console decodes, so that the
// end-to-end tests can drive the real terminal backend inside tmux.
//
//   terminal_probe [PID_FILE]
//
// Screen:
//   row 0       title, and "flags XX": the console's shift flags in hex
//   row 2       "count N last XXXX": keys so far and the newest key word
//   rows 4..23  the last 20 key words, newest at the bottom
//   row 24      code page 437 glyphs on a bright background (blinking off)
//
// Ctrl+X (2D18) ends the probe; so does the break flag (SIGINT, SIGTERM,
// SIGHUP, end of input).

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>

#include "platform/console_factory.h"
#include "platform/posix_env.h"

namespace {

constexpr zq::KeyWord kEndKey = 0x2D18;
constexpr int kHistoryRows = 20;

void put(zq::CellGrid& cells, int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < zq::kScreenColumns;
       ++i) {
    cells[row * zq::kScreenColumns + col + i] = {static_cast<uint8_t>(text[i]), attr};
  }
}

std::string hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  zq::PosixEnv env;
  env.install_break_signals();
  env.attach_console(zq::make_console(env));
  zq::Console& console = env.console();
  if (argc > 1) std::ofstream(argv[1]) << getpid() << "\n";

  std::deque<zq::KeyWord> history;
  int count = 0;
  bool done = false;
  console.set_blink(false);
  while (!done && !env.break_flag().is_raised()) {
    zq::CellGrid cells;
    cells.fill({' ', 0x07});
    put(cells, 0, 0, std::string(80, ' '), 0x1F);
    put(cells, 0, 1, "ZQ key probe", 0x1F);
    char flags[16];
    std::snprintf(flags, sizeof flags, "flags %02X", console.shift_flags());
    put(cells, 0, 70, flags, 0x1F);
    put(cells, 2, 1,
        "count " + std::to_string(count) + " last " +
            (history.empty() ? std::string("none") : hex4(history.back())),
        0x0E);
    for (size_t i = 0; i < history.size(); ++i)
      put(cells, 4 + i, 3, hex4(history[i]), 0x07);
    const uint8_t glyphs[] = {0x01, 0x03, 0xCD, 0xC9, 0xDB, 0x82, 0x7F};
    for (size_t i = 0; i < sizeof glyphs; ++i)
      cells[24 * zq::kScreenColumns + 1 + i] = {glyphs[i], 0xCE};
    console.present(cells, {2, 1, true});

    console.wait_for_input(1000);
    while (console.key_waiting()) {
      const zq::KeyWord key = console.take_key();
      if (key == kEndKey) {
        done = true;
        break;
      }
      ++count;
      history.push_back(key);
      if (history.size() > kHistoryRows) history.pop_front();
    }
  }
  console.close();
  return 0;
}
