// Recognises one key at the start of the bytes a terminal sent.
//
// Byte forms (ESC = 1B, CSI = ESC [, SS3 = ESC O; m is the xterm modifier
// parameter: 1 + Shift 1, Alt 2, Ctrl 4; the kitty protocol adds Caps Lock
// 64 and Num Lock 128):
//
//   bytes                       key
//   20..7E, UTF-8               the character
//   0D / 09 / 1B                Enter / Tab / Esc (a lone ESC, see below)
//   the VERASE byte (7F or 08)  Backspace
//   08 (when VERASE is 7F)      Ctrl+H         7F (when VERASE is 08)  Ctrl+Backspace
//   0A                          Ctrl+Enter
//   00, 01..1A, 1C..1F          Ctrl+Space, Ctrl+A..Z, Ctrl+\ ] ^ _
//   ESC <key>                   <key> with Alt
//   CSI [1;m] A B C D H F       Up Down Right Left Home End
//   SS3 A B C D H F             the same (cursor-key application mode)
//   CSI [1;m] P Q R S, SS3 P..S F1..F4
//   CSI n[;m] ~                 1 Home 2 Ins 3 Del 4 End 5 PgUp 6 PgDn
//                               7 Home 8 End 11..15 F1..F5 17..21 F6..F10
//                               23 24 F11 F12; 25 26 28 29 31..34 Shift+F3..F10
//   CSI 27;m;k ~, CSI k[;m] u   the key with code point k and modifiers m
//                               (k 13 Enter, 9 Tab, 27 Esc, 127 or 8
//                               Backspace; 57399.. kitty keypad keys)
//   CSI Z                       Shift+Tab
//   CSI [1;m] E                 keypad 5 with Num Lock off
//   SS3 p..y n M k m j o        keypad 0..9 . Enter + - * /
//   SS3 X l                     keypad = and ,
//
//   CSI [ A..E                  F1..F5 (the Linux console's form)
//
// The Linux console profile differs: CSI 23~ and 24~ are Shift+F1 and
// Shift+F2 (its F11 and F12 send the same), CSI G is keypad 5.
//
// Each call gives one of (as tmux's key decoder does):
//   complete  `length` bytes make a key (or a known form the system
//             ignores: `key` is empty);
//   partial   the bytes begin a longer form: wait for more bytes;
//   invalid   the first `length` bytes are no key: drop them.
// Once the wait for more bytes has expired, partial forms are settled: a
// lone ESC is the Esc key, ESC and one byte is that key with Alt, an
// unfinished sequence or character is dropped.

#ifndef ZQ_PLATFORM_TERMINAL_KEY_PARSER_H_
#define ZQ_PLATFORM_TERMINAL_KEY_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/terminal_key.h"

namespace zq {

struct KeyParseOptions {
  bool linux_console = false;
  uint8_t erase_byte = 0x7F;  // termios VERASE: the Backspace key
};

struct KeyParse {
  enum Match { kComplete, kPartial, kInvalid };
  Match match = kInvalid;
  size_t length = 0;
  std::optional<TerminalKey> key;
};

// Longest escape sequence kept while waiting for its end; longer ones are
// dropped.
inline constexpr size_t kMaxSequenceLength = 32;

// REQUIRES: !bytes.empty().
KeyParse parse_terminal_key(std::span<const uint8_t> bytes,
                            const KeyParseOptions& options, bool expired);

}  // namespace zq

#endif  // ZQ_PLATFORM_TERMINAL_KEY_PARSER_H_
