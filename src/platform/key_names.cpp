/*
 * Translates between key names and TerminalKey values through one table of named keys. Parsing
 * strips modifier prefixes from the front, then looks up what is left as a table name or a single
 * character. Writing goes the other way and puts the prefixes back in a fixed order. Several names
 * may share a key, so the table order decides which one is written.
 */
#include "platform/key_names.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace zq {
namespace {

// A key here may carry modifiers of its own, as BTab does with Shift.
struct NamedKey {
  std::string_view name;
  TerminalKey key;
};

// The first name of each key is the one key_name writes.
const NamedKey kNames[] = {
    {"Enter", TerminalKey::of(Key::kEnter)},
    {"Tab", TerminalKey::of(Key::kTab)},
    {"BTab", TerminalKey::of(Key::kTab, kShift)},
    {"BSpace", TerminalKey::of(Key::kBackspace)},
    {"Escape", TerminalKey::of(Key::kEscape)},
    {"Space", TerminalKey::character(U' ')},
    {"Up", TerminalKey::of(Key::kUp)},
    {"Down", TerminalKey::of(Key::kDown)},
    {"Left", TerminalKey::of(Key::kLeft)},
    {"Right", TerminalKey::of(Key::kRight)},
    {"Home", TerminalKey::of(Key::kHome)},
    {"End", TerminalKey::of(Key::kEnd)},
    {"IC", TerminalKey::of(Key::kInsert)},
    {"Insert", TerminalKey::of(Key::kInsert)},
    {"DC", TerminalKey::of(Key::kDelete)},
    {"Delete", TerminalKey::of(Key::kDelete)},
    {"PPage", TerminalKey::of(Key::kPageUp)},
    {"PageUp", TerminalKey::of(Key::kPageUp)},
    {"PgUp", TerminalKey::of(Key::kPageUp)},
    {"NPage", TerminalKey::of(Key::kPageDown)},
    {"PageDown", TerminalKey::of(Key::kPageDown)},
    {"PgDn", TerminalKey::of(Key::kPageDown)},
    {"F1", TerminalKey::of(Key::kF1)},
    {"F2", TerminalKey::of(Key::kF2)},
    {"F3", TerminalKey::of(Key::kF3)},
    {"F4", TerminalKey::of(Key::kF4)},
    {"F5", TerminalKey::of(Key::kF5)},
    {"F6", TerminalKey::of(Key::kF6)},
    {"F7", TerminalKey::of(Key::kF7)},
    {"F8", TerminalKey::of(Key::kF8)},
    {"F9", TerminalKey::of(Key::kF9)},
    {"F10", TerminalKey::of(Key::kF10)},
    {"F11", TerminalKey::of(Key::kF11)},
    {"F12", TerminalKey::of(Key::kF12)},
    {"KP0", TerminalKey::of(Key::kKeypad0)},
    {"KP1", TerminalKey::of(Key::kKeypad1)},
    {"KP2", TerminalKey::of(Key::kKeypad2)},
    {"KP3", TerminalKey::of(Key::kKeypad3)},
    {"KP4", TerminalKey::of(Key::kKeypad4)},
    {"KP5", TerminalKey::of(Key::kKeypad5)},
    {"KP6", TerminalKey::of(Key::kKeypad6)},
    {"KP7", TerminalKey::of(Key::kKeypad7)},
    {"KP8", TerminalKey::of(Key::kKeypad8)},
    {"KP9", TerminalKey::of(Key::kKeypad9)},
    {"KP.", TerminalKey::of(Key::kKeypadPeriod)},
    {"KP+", TerminalKey::of(Key::kKeypadPlus)},
    {"KP-", TerminalKey::of(Key::kKeypadMinus)},
    {"KP*", TerminalKey::of(Key::kKeypadStar)},
    {"KP/", TerminalKey::of(Key::kKeypadSlash)},
    {"KPEnter", TerminalKey::of(Key::kKeypadEnter)},
    {"PrtSc", TerminalKey::of(Key::kPrintScreen)},
    {"NumLock", TerminalKey::of(Key::kNumLock)},
    {"CapsLock", TerminalKey::of(Key::kCapsLock)},
    {"ScrollLock", TerminalKey::of(Key::kScrollLock)},
};

// Finds a name without prefixes. The table is searched first, so "F1" is a key; otherwise the text
// must be exactly one character.
std::optional<TerminalKey> base_key(std::string_view base) {
  for (const NamedKey& n : kNames) {
    if (n.name == base) return n.key;
  }
  // A single character.
  if (base.empty()) return std::nullopt;
  Utf8Decode d = decode_utf8(base);
  // "ab" decodes to a character of length 1 but has size 2, so it is refused. Control characters
  // (below 20, 7F, and 80 to 9F) are no key names either.
  if (d.status == Utf8Decode::kComplete && d.length == base.size() &&
      d.code_point >= 0x20 && d.code_point != 0x7F &&
      !(d.code_point >= 0x80 && d.code_point < 0xA0)) {
    return TerminalKey::character(d.code_point);
  }
  return std::nullopt;
}

}  // namespace

// Prefixes may come in any order, and repeating one changes nothing.
std::optional<TerminalKey> parse_key_name(std::string_view name) {
  uint8_t mods = 0;
  for (;;) {
    // More than two bytes are required so that something is left as the base: "M--" is Alt and
    // "-", while "C-" keeps its two characters and fails as a base.
    if (name.size() > 2 && name[1] == '-') {
      if (name[0] == 'C') {
        mods |= kCtrl;
      } else if (name[0] == 'M') {
        mods |= kAlt;
      } else if (name[0] == 'S') {
        mods |= kShift;
      } else {
        // An unknown letter ends the prefixes, so "X-a" is looked up whole and refused.
        break;
      }
      name.remove_prefix(2);
    } else if (name.size() > 1 && name[0] == '^') {
      // A lone "^" is too short for this branch and is the character itself. After "^" only a
      // character may follow: "^a" is Ctrl+a, "^Enter" is nothing, and "^Space" passes because
      // Space is a character.
      mods |= kCtrl;
      name.remove_prefix(1);
      auto key = base_key(name);
      if (!key || key->key != Key::kChar) return std::nullopt;
      key->mods |= mods;
      return key;
    } else {
      break;
    }
  }
  auto key = base_key(name);
  if (!key) return std::nullopt;
  // Added rather than assigned, so C-BTab keeps the Shift from its table entry.
  key->mods |= mods;
  return key;
}

std::string key_name(const TerminalKey& key) {
  uint8_t mods = key.mods;
  std::string base;
  if (key.key == Key::kChar) {
    if (key.ch == U' ') {
      base = "Space";
    } else {
      append_utf8(base, key.ch);
    }
  } else if (key.key == Key::kTab && (mods & kShift)) {
    base = "BTab";
    // Shift is already in the name BTab; left set, it would be written again as "S-BTab".
    mods &= ~kShift;
  } else {
    for (const NamedKey& n : kNames) {
      // Takes the first unmodified entry, so Insert is written IC.
      if (n.key.key == key.key && n.key.mods == 0) {
        base = n.name;
        break;
      }
    }
  }
  std::string out;
  if (mods & kCtrl) out += "C-";
  if (mods & kAlt) out += "M-";
  if (mods & kShift) out += "S-";
  return out + base;
}

}  // namespace zq
