// A key as the keyboard layer delivers it to editors: a character of code
// page 437 (0..255) or a numbered command code.

#ifndef ZQ_VALUES_ENTRY_KEY_H_
#define ZQ_VALUES_ENTRY_KEY_H_

#include <cstdint>

namespace zq {

struct EntryKey {
  uint8_t code = 0;
  bool is_command = false;

  static constexpr EntryKey character(uint8_t c) { return {c, false}; }
  static constexpr EntryKey command(uint8_t c) { return {c, true}; }
  friend bool operator==(const EntryKey&, const EntryKey&) = default;
};

// The command codes editors act on.
namespace command {
inline constexpr uint8_t kBackspace = 11;
inline constexpr uint8_t kEscape = 12;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kLeft = 14;
inline constexpr uint8_t kRight = 15;
inline constexpr uint8_t kTab = 16;
inline constexpr uint8_t kShiftTab = 17;
inline constexpr uint8_t kDelete = 18;
inline constexpr uint8_t kInsert = 19;
inline constexpr uint8_t kEnd = 20;
inline constexpr uint8_t kClearToEnd = 21;  // Ctrl+End, Ctrl+PgDn
inline constexpr uint8_t kWordLeft = 22;
inline constexpr uint8_t kWordRight = 23;
inline constexpr uint8_t kHome = 24;
inline constexpr uint8_t kUp = 25;
inline constexpr uint8_t kDown = 26;
}  // namespace command

}  // namespace zq

#endif  // ZQ_VALUES_ENTRY_KEY_H_
