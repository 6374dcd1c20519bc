// From terminal keys to the key words of the PC BIOS keyboard service
// (INT 16h function 00h): scan code in the high byte, ASCII code in the
// low byte.
//
//   key                         plain   Shift   Ctrl    Alt
//   printable ASCII c           sc|c    sc|c    -       -
//   letter a..z                 sc|c    sc|C    sc|1..26 sc|00
//   digits 1..9, 0; - =         sc|c    sc|c    (1)     7800..8100; 8200 8300
//   other characters (CP437)    00|c
//   Enter                       1C0D    1C0D    1C0A    (alt.)
//   Tab                         0F09    0F00    -       -
//   Backspace                   0E08    0E08    0E7F    (alt.)
//   Esc                         011B    011B    -       -
//   F1..F10                     3B00..  5400..  5E00..  6800..   (2)
//   Home Up PgUp                4700 4800 4900           Ctrl: 7700 - 8400
//   Left Right                  4B00 4D00                Ctrl: 7300 7400
//   End Down PgDn               4F00 5000 5100           Ctrl: 7500 - 7600
//   Ins Del                     5200 5300
//   keypad 0..9 .               scan 71..83 with the digit while Num Lock
//                               is on, the cursor word while it is off (3)
//   keypad + - * /              4E2B 4A2D 372A 352F
//   Ctrl+PrtSc                  7200
//
//   sc = the key's scan code on the US layout; "-" = no key word.
//   (1) Ctrl+2 (and Ctrl+@, Ctrl+Space) 0300, Ctrl+6 071E, Ctrl+- 0C1F,
//       Ctrl+[ 1A1B, Ctrl+\ 2B1C, Ctrl+] 1B1D.
//   (2) Shift with Ctrl or Alt counts as Ctrl or Alt alone, so Shift+Alt+F4
//       stands in for Alt+F4 where the desktop takes it.
//   (3) Shift inverts Num Lock on the keypad; the grey cursor keys with
//       Shift act as shifted keypad keys: with Num Lock off Shift+Up is
//       4838, with Num Lock on it is plain 4800.
//
// Keys the standard service does not deliver (F11, F12, Ctrl+Up, Alt with
// cursor keys, ...) give no word unless an alternative binds them.
// Alternatives (defaults below, more from the ZQ_KEYMAP setting, see
// docs/keys.md) are looked up before the table.

#ifndef ZQ_PLATFORM_BIOS_KEY_MAP_H_
#define ZQ_PLATFORM_BIOS_KEY_MAP_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/lock_states.h"
#include "platform/terminal_key.h"

namespace zq {

struct KeyAction {
  enum Kind : uint8_t {
    kNothing,
    kWord,
    kToggleNumLock,
    kToggleCapsLock,
    kToggleScrollLock,
  };
  Kind kind = kNothing;
  KeyWord word = 0;

  static KeyAction nothing() { return {}; }
  static KeyAction of(KeyWord w) { return {kWord, w}; }
  bool operator==(const KeyAction&) const = default;
};

// The table above, without alternatives.
KeyAction standard_key_action(const TerminalKey& key, const LockStates& locks);

class BiosKeyMap {
 public:
  // With the default alternatives:
  //   F12 Ctrl+PrtSc   S-F11 Num Lock   S-F12 Caps Lock   C-F12 Scroll Lock
  //   M-Enter Ctrl+Enter   M-BSpace Ctrl+Backspace
  BiosKeyMap();

  // Adds or replaces alternatives from a setting: entries FROM=TO separated
  // by blanks or commas. FROM is a key name; TO is a key name, a key word
  // "0xHHHH", or "none". Returns the entries that could not be read.
  std::vector<std::string> configure(std::string_view setting);

  KeyAction map(const TerminalKey& key, const LockStates& locks) const;

 private:
  struct Alternative {
    TerminalKey from;
    std::optional<TerminalKey> to_key;  // mapped by the table when used
    KeyAction to_action;                // otherwise
  };
  void bind(const Alternative& alternative);

  std::vector<Alternative> alternatives_;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_BIOS_KEY_MAP_H_
