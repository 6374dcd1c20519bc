// Key names as tmux's send-keys spells them, for the script console's key
// files and the key map setting (docs/keys.md).
//
//   name      := modifier* base
//   modifier  := "C-" | "M-" | "S-"          Ctrl, Alt (meta), Shift
//              | "^"                         Ctrl, before a single character
//   base      := one character (UTF-8), or one of
//                Enter Tab BTab BSpace Escape Space
//                Up Down Left Right Home End IC Insert DC Delete
//                PPage PageUp PgUp NPage PageDown PgDn
//                F1 .. F12  KP0 .. KP9  KP. KP+ KP- KP* KP/ KPEnter
//                PrtSc NumLock CapsLock ScrollLock
//
// Names are case-sensitive ("End" is the key, "end" is text). BTab is
// Shift+Tab.

#ifndef ZQ_PLATFORM_KEY_NAMES_H_
#define ZQ_PLATFORM_KEY_NAMES_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal_key.h"

namespace zq {

// The key a whole name stands for, or nothing when `name` is not a key name.
std::optional<TerminalKey> parse_key_name(std::string_view name);

// The name parse_key_name reads back as the same key.
std::string key_name(const TerminalKey& key);

}  // namespace zq

#endif  // ZQ_PLATFORM_KEY_NAMES_H_
