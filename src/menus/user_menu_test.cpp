/*
 * Checks the menu format against a buffer laid out by hand, so that an offset wrong in the same
 * way in encode and decode still shows. The same buffer serves as the good menu that the error
 * test spoils one byte at a time. Password matching is tested on a bare MenuEntry.
 */
#include "menus/user_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

// A menu written byte by byte from the layout: header, then entry 1 (open
// panel 3 through index 2 at key "AB", mode 1, password "secret"),
// entry 2 (a submenu at subblock 0x012345), entry 5 (panel 7 through
// index 1 at a key the user types, mode 3), entry 99 (leave for the
// standard panel work).
Bytes hand_written_menu() {
  Bytes b(1608, 0);
  b[0] = 1;
  b[2] = 1;
  b[3] = 0x21, b[4] = 0x00, b[5] = 0x00;  // screen text at subblock 0x21
  // The word is stored low byte first, so the column comes before the row.
  b[6] = 40, b[7] = 20;                   // number input: row 20, column 40
  uint8_t* e1 = &b[8];
  e1[0] = 1, e1[1] = 3, e1[2] = 2, e1[3] = 0x01, e1[4] = 'A', e1[5] = 'B';
  const std::string pw = "secret  ";
  std::copy(pw.begin(), pw.end(), e1 + 8);
  uint8_t* e2 = &b[8 + 16];
  // The pointer 0x012345 takes bytes 1 to 3, low byte first; in a panel entry the same bytes are
  // panel, index and mode.
  e2[0] = 5, e2[1] = 0x45, e2[2] = 0x23, e2[3] = 0x01;
  uint8_t* e5 = &b[8 + 4 * 16];
  e5[0] = 6, e5[1] = 7, e5[2] = 1, e5[3] = 0x03;
  uint8_t* e99 = &b[8 + 98 * 16];
  e99[0] = 3;
  return b;
}

TEST(UserMenu, DecodesEveryFieldOfTheLayoutAndEncodesTheSameBytes) {
  const Bytes bytes = hand_written_menu();
  auto decoded = UserMenu::decode(bytes);
  // Stops the test here on a failure, since std::get below would throw when decode returned a
  // reason.
  ASSERT_TRUE(std::holds_alternative<UserMenu>(decoded))
      << std::get<std::string>(decoded);
  const UserMenu& m = std::get<UserMenu>(decoded);
  EXPECT_EQ(m.screen_text, 0x21u);
  EXPECT_EQ(m.input_row, 20);
  EXPECT_EQ(m.input_col, 40);
  const MenuEntry& e1 = m.entry(1);
  EXPECT_EQ(e1.type, MenuEntryType::kOpenPanel);
  EXPECT_EQ(e1.panel, 3);
  EXPECT_EQ(e1.index, 2);
  EXPECT_EQ(e1.mode_bits, 1);
  EXPECT_EQ(e1.key_text(), (Bytes{'A', 'B'}));
  EXPECT_TRUE(e1.has_password());
  EXPECT_EQ(m.entry(2).type, MenuEntryType::kSubmenu);
  EXPECT_EQ(m.entry(2).object, 0x012345u);
  EXPECT_EQ(m.entry(5).type, MenuEntryType::kOpenPanelAtTypedKey);
  EXPECT_EQ(m.entry(5).panel, 7);
  EXPECT_EQ(m.entry(5).mode_bits, 3);
  EXPECT_EQ(m.entry(99).type, MenuEntryType::kStandardPanelWork);
  EXPECT_FALSE(m.entry(99).has_password());
  EXPECT_EQ(m.entry(3).type, MenuEntryType::kEmpty);
  // Compares all 1608 bytes, so stray output in a header gap or an empty entry fails too.
  EXPECT_EQ(m.encode(), bytes);
}

TEST(UserMenu, APasswordMatchesBlankPaddedAndOnlyExactly) {
  MenuEntry e;
  // Stored with zero padding, while one of the typed cases pads with blanks; the two must match.
  e.password = {'o', 'p', 'e', 'n', 0, 0, 0, 0};
  // "ope" and "open1" differ from the password within the eight characters; the last case differs
  // only in the ninth, which the length test has to catch.
  const struct {
    std::string typed;
    bool matches;
  } cases[] = {{"open", true},      {"open    ", true}, {"ope", false},
               {"OPEN", false},     {"open1", false},   {"", false},
               {"open    x", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(e.password_matches(Bytes(c.typed.begin(), c.typed.end())), c.matches)
        << c.typed;
  }
  EXPECT_TRUE(MenuEntry{}.password_matches(Bytes{})) << "no password: nothing to type";
}

TEST(UserMenu, AWrongValueIsNamedWhereItIsDecoded) {
  // Offset 40 is the type of entry 3. Offset 264 makes the empty entry 17 type 1 while its panel
  // byte stays 0. Bytes 7 and 6 are the row and the column, each set one past its limit of 24 or
  // 79.
  const struct {
    size_t at;
    uint8_t value;
    std::string reason;
  } cases[] = {
      {8 + 2 * 16, 9, "entry 3 has type 9"},
      {8 + 16 * 16 + 0, 1, "entry 17 names panel 0"},
      {7, 25, "off the screen"},
      {6, 80, "off the screen"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh good menu, so the reason found can only come from the one byte
    // changed.
    Bytes b = hand_written_menu();
    b[c.at] = c.value;
    auto decoded = UserMenu::decode(b);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << c.reason;
    EXPECT_NE(std::get<std::string>(decoded).find(c.reason), std::string::npos)
        << std::get<std::string>(decoded);
  }
  Bytes b = hand_written_menu();
  // One past the highest panel number, 99, in entry 1.
  b[8 + 1] = 100;  // panel 100
  EXPECT_TRUE(std::holds_alternative<std::string>(UserMenu::decode(b)));
  // With 1608 zeros this would decode as a menu of empty entries, so the missing byte is the only
  // thing wrong.
  EXPECT_TRUE(std::holds_alternative<std::string>(UserMenu::decode(Bytes(1607, 0))));
}

}  // namespace
}  // namespace zq
