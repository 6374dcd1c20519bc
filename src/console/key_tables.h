// The translation tables from BIOS key words to characters and command
// codes. The delivered values are built in; the national tables of the
// system file and of a database replace the Ctrl-letter, Alt-letter and
// upper-case tables.
//
//   function_keys   74 entries, scan codes 59..132 (extended keys)
//   keypad          14 entries, scan codes 71..84 (shifted keypad keys that
//                   deliver an ASCII code while Num Lock is off)
//   alt_letters     35 entries, scan codes 16..50 (Alt with a letter key)
//   ctrl_letters    26 entries, ASCII 1..26 (Ctrl+A..Ctrl+Z)
//   upper_case      256 entries, character -> upper-case character

#ifndef ZQ_CONSOLE_KEY_TABLES_H_
#define ZQ_CONSOLE_KEY_TABLES_H_

#include <array>
#include <cstdint>

namespace zq {

struct KeyTables {
  static constexpr int kFirstFunctionScan = 59;
  static constexpr int kFirstKeypadScan = 71;
  static constexpr int kFirstAltScan = 16;

  std::array<uint8_t, 74> function_keys;
  std::array<uint8_t, 14> keypad;
  std::array<uint8_t, 35> alt_letters;
  std::array<uint8_t, 26> ctrl_letters;
  std::array<uint8_t, 256> upper_case;

  // The delivered tables.
  static KeyTables delivered();
};

}  // namespace zq

#endif  // ZQ_CONSOLE_KEY_TABLES_H_
