// Command codes: what keys mean to the rest of the system.
//
// The keyboard turns each key into either a character (0..255, code page
// 437) or a numbered command. The numbers are part of the system's tables
// (they are read from the system file and stored in menus), so they are
// fixed.

#ifndef ZQ_CONSOLE_COMMANDS_H_
#define ZQ_CONSOLE_COMMANDS_H_

#include <cstdint>

namespace zq {

enum Command : uint16_t {
  kCmdHelp = 1,  // F1: help, and cancel in many places
  kCmdF2 = 2,
  kCmdShiftF3 = 3,
  kCmdEditRecord = 5,  // F6
  kCmdDelete = 6,      // Shift+F5, Alt+F5
  kCmdRestoreField = 9,  // F4
  kCmdExit = 10,         // F7, F9, F10
  kCmdBackspace = 11,
  kCmdEscape = 12,
  kCmdEnter = 13,
  kCmdLeft = 14,
  kCmdRight = 15,
  kCmdTab = 16,
  kCmdShiftTab = 17,
  kCmdDel = 18,
  kCmdIns = 19,
  kCmdEnd = 20,
  kCmdClearToEnd = 21,  // Ctrl+End, Ctrl+PgDn
  kCmdWordLeft = 22,    // Ctrl+Left
  kCmdWordRight = 23,   // Ctrl+Right
  kCmdHome = 24,
  kCmdUp = 25,
  kCmdDown = 26,
  kCmdCtrlBackspace = 27,
  kCmdCtrlHome = 28,
  kCmdPageUp = 29,
  kCmdPageDown = 30,
  kCmdDial = 59,  // Shift+F4: dial the number shown
  kCmdNone = 255,  // no command: callers ignore it
};

// A translated key: a character or a command code.
struct Key {
  uint16_t code = kCmdNone;
  bool is_command = true;

  static Key character(uint8_t c) { return {c, false}; }
  static Key command(uint16_t c) { return {c, true}; }
  bool is(uint16_t command_code) const { return is_command && code == command_code; }
  bool is_char(uint8_t c) const { return !is_command && code == c; }
  bool operator==(const Key&) const = default;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_COMMANDS_H_
