/*
 * Checks key names in both directions and the texts that must be refused. Parsed keys are compared
 * with same_key, and names are also sent through parse_key_name and key_name to see that the
 * spelling survives.
 */
#include "platform/key_names.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

// "-" and "^" alone are characters although both also serve in prefixes, and "M--" is Alt with
// "-".
TEST(KeyNames, ParsesTmuxSpellings) {
  struct Case {
    const char* name;
    TerminalKey key;
  };
  const Case cases[] = {
      {"a", TerminalKey::character(U'a')},
      {"é", TerminalKey::character(U'é')},
      {"-", TerminalKey::character(U'-')},
      {"^", TerminalKey::character(U'^')},
      {"C-a", TerminalKey::character(U'a', kCtrl)},
      {"^a", TerminalKey::character(U'a', kCtrl)},
      {"M-A", TerminalKey::character(U'A', kAlt)},
      {"M--", TerminalKey::character(U'-', kAlt)},
      {"M-=", TerminalKey::character(U'=', kAlt)},
      {"S-F1", TerminalKey::of(Key::kF1, kShift)},
      {"C-M-S-Up", TerminalKey::of(Key::kUp, kCtrl | kAlt | kShift)},
      {"BTab", TerminalKey::of(Key::kTab, kShift)},
      {"Space", TerminalKey::character(U' ')},
      {"C-Space", TerminalKey::character(U' ', kCtrl)},
      {"PgDn", TerminalKey::of(Key::kPageDown)},
      {"NPage", TerminalKey::of(Key::kPageDown)},
      {"DC", TerminalKey::of(Key::kDelete)},
      {"KP.", TerminalKey::of(Key::kKeypadPeriod)},
      {"KP8", TerminalKey::of(Key::kKeypad8)},
      {"C-PrtSc", TerminalKey::of(Key::kPrintScreen, kCtrl)},
      {"NumLock", TerminalKey::of(Key::kNumLock)},
  };
  for (const Case& c : cases) {
    auto key = parse_key_name(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_TRUE(key->same_key(c.key)) << c.name;
  }
}

// Each text fails for its own reason: wrong case, a prefix without a base, an unknown modifier, a
// control character, or "^" before a named key.
TEST(KeyNames, TextIsNoKeyName) {
  for (const char* text : {"", "ab", "enter", "end", "C-", "X-a", "F13", "C-ab",
                           "hello world", "\x01", "^Enter"}) {
    EXPECT_FALSE(parse_key_name(text)) << text;
  }
}

// Only spellings that key_name itself writes can be used: "PageUp" would come back as "PPage".
TEST(KeyNames, NamesReadBack) {
  for (const char* name : {"Enter", "BTab", "C-M-F10", "S-Home", "M-x", "Space",
                           "KPEnter", "KP/", "ScrollLock", "C-é"}) {
    auto key = parse_key_name(name);
    ASSERT_TRUE(key) << name;
    EXPECT_EQ(key_name(*key), name);
  }
}

}  // namespace
}  // namespace zq
