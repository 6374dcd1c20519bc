/*
 * Checks the key map from the outside, through map and configure, against literal BIOS words. Most
 * keys are written as key names and go through the name parser first, while the letter test builds
 * its keys directly. Each test makes its own map, so bindings made by a setting do not reach the
 * others.
 */
#include "platform/bios_key_map.h"

#include <gtest/gtest.h>

#include "platform/key_names.h"

namespace zq {
namespace {

// A name that does not parse fails the test but does not stop it; returning nothing avoids reading
// an empty optional.
KeyAction action_of(const BiosKeyMap& map, const char* name, const LockStates& locks) {
  auto key = parse_key_name(name);
  EXPECT_TRUE(key) << name;
  return key ? map.map(*key, locks) : KeyAction::nothing();
}

TEST(BiosKeyMap, NumLockDecidesKeypadAndShiftedCursorKeys) {
  // Relies on a default LockStates having Num Lock on; only the other one is changed.
  LockStates on;
  LockStates off;
  off.num_lock = false;
  struct Case {
    const char* name;
    KeyWord with_num_lock;
    KeyWord without;  // 0: no key word
  };
  // The keypad and the shifted grey keys are the point here: KP8 and S-Up give opposite words in
  // each lock state, while C-KP4 and C-S-Left ignore Num Lock.
  const Case cases[] = {
      {"KP8", 0x4838, 0x4800},      {"KP5", 0x4C35, 0},
      {"KP0", 0x5230, 0x5200},      {"KP.", 0x532E, 0x5300},
      {"S-KP8", 0x4800, 0x4838},    {"C-KP4", 0x7300, 0x7300},
      {"S-Up", 0x4800, 0x4838},     {"S-Home", 0x4700, 0x4737},
      {"S-PgDn", 0x5100, 0x5133},   {"S-IC", 0x5200, 0x5230},
      {"S-DC", 0x5300, 0x532E},     {"Up", 0x4800, 0x4800},
      {"C-S-Left", 0x7300, 0x7300}, {"KP-", 0x4A2D, 0x4A2D},
      {"KP+", 0x4E2B, 0x4E2B},
  };
  BiosKeyMap map;
  for (const Case& c : cases) {
    // A 0 in the table becomes the nothing action. Comparing whole actions also checks the kind,
    // so a key word of 0 would not pass for no word.
    auto expect = [](KeyWord w) { return w ? KeyAction::of(w) : KeyAction::nothing(); };
    EXPECT_EQ(action_of(map, c.name, on), expect(c.with_num_lock)) << c.name;
    EXPECT_EQ(action_of(map, c.name, off), expect(c.without)) << c.name;
  }
}

TEST(BiosKeyMap, LetterRowsWithCtrlAndAlt) {
  BiosKeyMap map;
  LockStates locks;
  const char* row = "qwertyuiopasdfghjklzxcvbnm";
  // Runs parallel to the letters in row. The codes jump from 0x19 to 0x1E and from 0x26 to 0x2C,
  // where one row of letters ends and the next begins.
  const uint8_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                           0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                           0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (int i = 0; i < 26; ++i) {
    const char c = row[i];
    EXPECT_EQ(map.map(TerminalKey::character(c), locks),
              KeyAction::of(key_word(scans[i], c)));
    // Passes the lower-case letter with Shift, so the map itself has to raise it.
    EXPECT_EQ(map.map(TerminalKey::character(c, kShift), locks),
              KeyAction::of(key_word(scans[i], c - 'a' + 'A')));
    EXPECT_EQ(map.map(TerminalKey::character(c, kCtrl), locks),
              KeyAction::of(key_word(scans[i], c - 'a' + 1)));
    // Passes the capital with Alt: the scan code must be the same for both cases.
    EXPECT_EQ(map.map(TerminalKey::character(c - 'a' + 'A', kAlt), locks),
              KeyAction::of(key_word(scans[i], 0)));
    EXPECT_EQ(map.map(TerminalKey::character(c, kCtrl | kAlt), locks),
              KeyAction::nothing());
  }
}

TEST(BiosKeyMap, DefaultAlternativesAndToggles) {
  BiosKeyMap map;
  LockStates locks;
  EXPECT_EQ(action_of(map, "F12", locks), KeyAction::of(0x7200));
  EXPECT_EQ(action_of(map, "C-PrtSc", locks), KeyAction::of(0x7200));
  EXPECT_EQ(action_of(map, "PrtSc", locks), KeyAction::of(kPrintScreenWord));
  EXPECT_EQ(action_of(map, "S-PrtSc", locks), KeyAction::of(kPrintScreenWord));
  EXPECT_EQ(action_of(map, "M-F12", locks), KeyAction::of(kPrintScreenWord));
  EXPECT_EQ(action_of(map, "M-Enter", locks), KeyAction::of(0x1C0A));
  EXPECT_EQ(action_of(map, "M-BSpace", locks), KeyAction::of(0x0E7F));
  EXPECT_EQ(action_of(map, "S-F11", locks).kind, KeyAction::kToggleNumLock);
  EXPECT_EQ(action_of(map, "S-F12", locks).kind, KeyAction::kToggleCapsLock);
  EXPECT_EQ(action_of(map, "C-F12", locks).kind, KeyAction::kToggleScrollLock);
  EXPECT_EQ(action_of(map, "F11", locks), KeyAction::nothing());
}

TEST(BiosKeyMap, SettingAddsAndReplacesAlternatives) {
  BiosKeyMap map;
  LockStates locks;
  // Mixes comma, blank and tab as separators. F12=none must override a default, and M-==F1 has a
  // key name that contains the equals sign. The last entry exceeds 16 bits, so F6 keeps its table
  // word, 0x3B + 5 = 0x40 in the high byte.
  auto unread = map.configure(
      "F11=C-F4, M-x=0x2D00  F12=none\tM-==F1 bogus S-F1= F5=NumLock "
      "F6=0x12345");
  EXPECT_EQ(unread, (std::vector<std::string>{"bogus", "S-F1=", "F6=0x12345"}));
  EXPECT_EQ(action_of(map, "F11", locks), KeyAction::of(0x6100));
  EXPECT_EQ(action_of(map, "M-x", locks), KeyAction::of(0x2D00));
  EXPECT_EQ(action_of(map, "F12", locks), KeyAction::nothing());
  EXPECT_EQ(action_of(map, "M-=", locks), KeyAction::of(0x3B00));
  EXPECT_EQ(action_of(map, "F5", locks).kind, KeyAction::kToggleNumLock);
  EXPECT_EQ(action_of(map, "F6", locks), KeyAction::of(0x4000));  // unchanged
}

}  // namespace
}  // namespace zq
