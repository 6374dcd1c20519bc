// A console that plays a key file and writes screen snapshots, so the real
// program runs without a terminal (ZQ_CONSOLE=script, see docs/keys.md).
//
// Key file, one entry a line (a CR before the line end is ignored):
//
//   line                 meaning
//   (empty)              nothing
//   <dump>               a snapshot of the screen, taken when the program
//                        next waits for input (so it shows what the keys
//                        so far produced)
//   <dump attrs>         the same, with the attributes
//   <wait PATH>          no more keys until the file PATH exists (how a
//                        test holds a program at a point while another
//                        one works)
//   <0xHHHH>             the BIOS key word HHHH as it stands
//   'text                text typed literally; the quote is not typed
//   a key name           that key, spelled as tmux send-keys spells it
//                        (key_names.h): Enter, C-a, M-F4, S-Up, BTab,
//                        C-PrtSc, NumLock, ...
//   anything else        typed character by character (UTF-8; characters
//                        outside code page 437 are dropped)
//
// Keys become key words through the same key map as on a terminal, with
// the console's own lock states (NumLock, CapsLock, ScrollLock toggle
// them). When the file is used up, waiting for input raises the break
// flag: the program ends in order.
//
// Snapshot file (appended to; one block per snapshot, N counts from 1):
//
//   --- screen N ---            separator; "--- screen N (final) ---" for
//                               the snapshot written when the console closes
//   25 lines                    rows 0..24 as UTF-8, trailing blanks removed
//   --- attributes N ---        only for <dump attrs>, then
//   25 lines                    80 attribute bytes a row as hex pairs

#ifndef ZQ_PLATFORM_SCRIPT_CONSOLE_H_
#define ZQ_PLATFORM_SCRIPT_CONSOLE_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios_key_map.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/lock_states.h"

namespace zq {

class ScriptConsole final : public Console {
 public:
  // Snapshots go to `screen_path`; none are written when it is empty.
  ScriptConsole(BreakFlag& break_flag, std::string_view key_file,
                std::string screen_path, BiosKeyMap key_map = BiosKeyMap(),
                int stdout_fd = 1);
  ~ScriptConsole() override;
  ScriptConsole(const ScriptConsole&) = delete;
  ScriptConsole& operator=(const ScriptConsole&) = delete;

  void present(const CellGrid& cells, const CursorState& cursor) override;
  void set_blink(bool) override {}
  bool key_waiting() override;
  KeyWord peek_key() override;
  KeyWord take_key() override;
  void wait_for_input(int timeout_ms) override;
  uint8_t shift_flags() override { return locks_.flags(); }
  void write_stdout(std::span<const uint8_t> bytes) override;
  void close() override;

  // Lines of the key file that were not understood, as "line N: text".
  const std::vector<std::string>& problems() const { return problems_; }

  // The snapshot text of a screen (the 25 rows, no separator).
  static std::string screen_text(const CellGrid& cells);

 private:
  struct Step {
    enum Kind { kKey, kWord, kDump, kWait } kind;
    TerminalKey key;
    KeyWord word = 0;
    bool with_attributes = false;
    std::string wait_path = {};
  };

  void read_key_file(std::string_view text);
  void type_text(std::string_view text);
  // Turns leading keys into key words (lock toggles act here).
  void settle_front();
  void write_snapshot(bool with_attributes, bool final_snapshot);

  BreakFlag& break_flag_;
  std::string screen_path_;
  BiosKeyMap key_map_;
  int stdout_fd_;
  LockStates locks_;
  std::deque<Step> steps_;
  std::vector<std::string> problems_;
  CellGrid cells_{};
  int snapshots_ = 0;
  bool closed_ = false;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_SCRIPT_CONSOLE_H_
