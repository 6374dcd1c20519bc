// Keys: waiting for them, translating them into characters and command
// codes, and the small questions built on that.
//
// While the program waits for a key the status line is kept current, the
// screen is shown and Ctrl-Break is tested. Three keys are handled inside
// the wait and never reach a caller: the hot keys Ctrl+F1 (function 11 of
// group 9) and F3 (function 23 of group 9), and Print Screen, which
// copies the screen to the printer.

#ifndef ZQ_CONSOLE_KEYBOARD_H_
#define ZQ_CONSOLE_KEYBOARD_H_

#include <array>
#include <cstdint>
#include <optional>

#include "console/commands.h"
#include "console/key_tables.h"
#include "console/output.h"
#include "console/screen.h"
#include "console/status_line.h"
#include "platform/break_check.h"
#include "platform/console.h"

namespace zq {

// Runs the hot-key functions (function 11 or 23 of group 9).
class HotKeys {
 public:
  virtual ~HotKeys() = default;
  virtual void run_hot_key(int function) = 0;
};

class Keyboard {
 public:
  static constexpr KeyWord kCtrlF1Word = 0x5E00;
  static constexpr KeyWord kF3Word = 0x3D00;
  static constexpr KeyWord kEscWord = 0x011B;
  static constexpr KeyWord kF1Word = 0x3B00;
  // How long one turn of the wait sleeps at most, so that the clock stays
  // current.
  static constexpr int kWaitSliceMs = 250;

  Keyboard(Console& console, Screen& screen, StatusLine& status_line,
           Output& output, const BreakCheck& break_check);

  void set_hot_keys(HotKeys* hot_keys) { hot_keys_ = hot_keys; }
  // While held, F3 and Ctrl+F1 reach the caller like other keys: the help
  // viewer reads them itself.
  void hold_hot_keys(bool held) { hot_keys_held_ = held; }
  bool hot_keys_held() const { return hot_keys_held_; }
  KeyTables& tables() { return tables_; }
  const KeyTables& tables() const { return tables_; }

  // Waits until a key is waiting (not removing it) and returns its word.
  KeyWord wait_key();
  // Waits, translates, removes the key and records it in the history.
  Key read_key();
  // The translation alone; sets last_scan, last_ascii and exit_key_seen.
  Key translate_key(KeyWord word);

  bool last_key_was_cancel() const;
  // True when the user asked to cancel (Esc or F1) during long work.
  bool poll_cancel();
  // True, removing the key, when the waiting key is exactly Esc or F1.
  bool peek_escape();
  // True when the waiting key is exactly Esc or F1; it stays waiting.
  bool escape_waiting();
  // For long work: true when an Esc or F1 waits; the keys typed before
  // it, and it, are removed, so that a stray key cannot hide a cancel.
  bool take_cancel();
  // The key typed ahead, read as read_key does, when it is a character;
  // nothing (and the key left waiting) when no key waits or it is a
  // command.
  std::optional<Key> take_waiting_character();
  void flush_keys();
  void wait_any_key();
  // The error signal (refused key, failed check).
  void error_signal() { console_.error_signal(); }

  // The last four translated codes, newest first.
  const std::array<uint8_t, 4>& key_history() const { return history_; }
  // Fills the history with its latest entry, so that keys typed as a
  // password before it are not kept.
  void forget_typed_keys() { history_.fill(history_[0]); }
  uint8_t last_scan() const { return last_scan_; }
  uint8_t last_ascii() const { return last_ascii_; }
  bool exit_key_seen() const { return exit_key_seen_; }
  bool last_was_command() const { return is_command_; }

  // Settings.
  bool upper_case_input = false;
  bool keypad_paging = false;
  bool keep_type_ahead = false;
  uint8_t yes_letter = 'Y';
  uint8_t no_letter = 'N';

 private:
  void push_history(uint16_t code);

  Console& console_;
  Screen& screen_;
  StatusLine& status_line_;
  Output& output_;
  const BreakCheck& break_check_;
  HotKeys* hot_keys_ = nullptr;
  bool hot_keys_held_ = false;
  KeyTables tables_ = KeyTables::delivered();

  std::array<uint8_t, 4> history_{};
  uint8_t last_scan_ = 0;
  uint8_t last_ascii_ = 0;
  bool exit_key_seen_ = false;
  bool is_command_ = false;
};

// Holds the hot keys for its lifetime, and gives them back on every way
// out, an error too.
class HeldHotKeys {
 public:
  explicit HeldHotKeys(Keyboard& keyboard)
      : keyboard_(keyboard), was_held_(keyboard.hot_keys_held()) {
    keyboard_.hold_hot_keys(true);
  }
  ~HeldHotKeys() { keyboard_.hold_hot_keys(was_held_); }
  HeldHotKeys(const HeldHotKeys&) = delete;
  HeldHotKeys& operator=(const HeldHotKeys&) = delete;

 private:
  Keyboard& keyboard_;
  bool was_held_;
};

// Menu answers: the cancel and confirm commands (1, 10, 12, 13, 16, 17)
// and the blank are '0'; other commands 255; other characters themselves.
uint8_t menu_key_to_digit(const Key& key);

}  // namespace zq

#endif  // ZQ_CONSOLE_KEYBOARD_H_
