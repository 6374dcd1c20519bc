// A key as a terminal reports it, before it becomes a BIOS key word: which
// key, the character it types, and the modifiers held.
//
// The terminal decoder (terminal_key_parser.h) produces these from bytes,
// the script console from key names (key_names.h); bios_key_map.h turns
// them into BIOS key words.

#ifndef ZQ_PLATFORM_TERMINAL_KEY_H_
#define ZQ_PLATFORM_TERMINAL_KEY_H_

#include <cstdint>
#include <optional>

namespace zq {

enum class Key : uint8_t {
  kNone,
  kChar,  // a printable character: TerminalKey::ch
  kEnter,
  kTab,
  kBackspace,
  kEscape,
  // The grey cursor block.
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  // Function keys, contiguous.
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  // The numeric keypad as its digit keys (the terminal says nothing of
  // Num Lock), contiguous from 0 to 9.
  kKeypad0,
  kKeypad1,
  kKeypad2,
  kKeypad3,
  kKeypad4,
  kKeypad5,
  kKeypad6,
  kKeypad7,
  kKeypad8,
  kKeypad9,
  kKeypadPeriod,
  kKeypadEnter,
  kKeypadPlus,
  kKeypadMinus,
  kKeypadStar,
  kKeypadSlash,
  kKeypadCentre,  // keypad 5 sent as a cursor key: Num Lock is off
  // Keys no terminal sends; the script console and the key map name them.
  kPrintScreen,
  kNumLock,
  kCapsLock,
  kScrollLock,
};

inline constexpr Key function_key(int n) {  // REQUIRES: 1 <= n <= 12
  return static_cast<Key>(static_cast<int>(Key::kF1) + n - 1);
}
inline constexpr int function_key_number(Key k) {
  return static_cast<int>(k) - static_cast<int>(Key::kF1) + 1;
}
inline constexpr bool is_function_key(Key k) { return k >= Key::kF1 && k <= Key::kF12; }
inline constexpr Key keypad_digit(int d) {  // REQUIRES: 0 <= d <= 9
  return static_cast<Key>(static_cast<int>(Key::kKeypad0) + d);
}

// Modifier bits, as in the xterm modifier parameter minus one.
enum Modifier : uint8_t {
  kShift = 1,
  kAlt = 2,
  kCtrl = 4,
};

// Lock states a terminal reported along with a key (the kitty keyboard
// protocol carries them in the modifier parameter).
struct LockReport {
  bool num_lock = false;
  bool caps_lock = false;
  bool operator==(const LockReport&) const = default;
};

struct TerminalKey {
  Key key = Key::kNone;
  char32_t ch = 0;  // for Key::kChar: the Unicode character, never a control
  uint8_t mods = 0;
  std::optional<LockReport> locks;

  static TerminalKey of(Key k, uint8_t mods = 0) { return {k, 0, mods, {}}; }
  static TerminalKey character(char32_t c, uint8_t mods = 0) {
    return {Key::kChar, c, mods, {}};
  }
  // Same key and modifiers (the lock report is not part of the identity).
  bool same_key(const TerminalKey& o) const {
    return key == o.key && ch == o.ch && mods == o.mods;
  }
  bool operator==(const TerminalKey&) const = default;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_TERMINAL_KEY_H_
