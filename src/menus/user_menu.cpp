/*
 * Converts a menu between its 1608 stored bytes and a UserMenu, and answers questions about an
 * entry's password and key. Both directions choose by entry type which bytes carry a value,
 * through names_panel and names_object, so a type added to one of these changes reading and
 * writing together. decode stops at the first wrong value and returns a reason in place of the
 * menu.
 */
#include "menus/user_menu.h"

#include <algorithm>

#include "platform/coding.h"

namespace zq {
namespace {

constexpr uint8_t kEditorMark = 1;
constexpr int kScreenTextAt = 3, kInputPositionAt = 6;
constexpr int kTypeAt = 0, kPanelAt = 1, kObjectAt = 1, kIndexAt = 2, kModeAt = 3,
              kKeyAt = 4, kPasswordAt = 8;
constexpr int kMaxPanel = 99;
constexpr uint8_t kMaxType = 8;

bool names_panel(MenuEntryType t) {
  return t == MenuEntryType::kOpenPanel || t == MenuEntryType::kOpenPanelAtTypedKey;
}
bool names_object(MenuEntryType t) {
  return t == MenuEntryType::kRunReport || t == MenuEntryType::kSubmenu ||
         t == MenuEntryType::kOutsideProgram;
}

// Takes at most eight characters and turns zeros into blanks, so "open" followed by four zeros and
// "open" followed by four blanks give the same array.
std::array<uint8_t, MenuEntry::kPasswordChars> blank_padded(
    std::span<const uint8_t> s) {
  std::array<uint8_t, MenuEntry::kPasswordChars> out;
  out.fill(' ');
  for (size_t i = 0; i < out.size() && i < s.size(); ++i)
    out[i] = s[i] == 0 ? ' ' : s[i];
  return out;
}

}  // namespace

bool MenuEntry::has_password() const {
  return std::any_of(password.begin(), password.end(),
                     [](uint8_t c) { return c != 0 && c != ' '; });
}

bool MenuEntry::password_matches(std::span<const uint8_t> typed) const {
  // The length is tested first because blank_padded drops what lies past eight characters: "open",
  // four blanks and an "x" would otherwise match "open".
  return typed.size() <= kPasswordChars &&
         blank_padded(typed) == blank_padded(password);
}

std::vector<uint8_t> MenuEntry::key_text() const {
  std::vector<uint8_t> out;
  for (uint8_t c : key) {
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::vector<uint8_t> UserMenu::encode() const {
  std::vector<uint8_t> out(kBytes, 0);
  out[0] = kEditorMark;
  out[2] = kEditorMark;
  put_u24(&out[kScreenTextAt], screen_text);
  // Row 20 and column 40 give 20 x 256 + 40 = 5160, stored low byte first as 40, 20.
  put_u16(&out[kInputPositionAt], static_cast<uint16_t>(input_row * 256 + input_col));
  for (int n = 1; n <= kEntries; ++n) {
    const MenuEntry& e = entry(n);
    // Entry 1 starts at byte 8 and entry 100 at 8 + 99 x 16 = 1592, so the last one ends exactly
    // at 1608.
    uint8_t* at = &out[static_cast<size_t>(kHeaderBytes + (n - 1) * MenuEntry::kBytes)];
    // An empty entry stays sixteen zeros, even when the struct still holds a password or panel
    // from before.
    if (e.type == MenuEntryType::kEmpty) continue;
    at[kTypeAt] = static_cast<uint8_t>(e.type);
    if (names_panel(e.type)) {
      at[kPanelAt] = e.panel;
      at[kIndexAt] = e.index;
      at[kModeAt] = e.mode_bits;
      // Only type 1 stores a key; for type 6 these four bytes stay zero.
      if (e.type == MenuEntryType::kOpenPanel)
        std::copy(e.key.begin(), e.key.end(), at + kKeyAt);
    } else if (names_object(e.type)) {
      put_u24(at + kObjectAt, e.object);
    }
    std::copy(e.password.begin(), e.password.end(), at + kPasswordAt);
  }
  return out;
}

std::variant<UserMenu, std::string> UserMenu::decode(std::span<const uint8_t> bytes) {
  // Only a shorter object is refused; bytes past 1608 are not read.
  if (bytes.size() < static_cast<size_t>(kBytes)) {
    return "the menu has " + std::to_string(bytes.size()) + " bytes, not " +
           std::to_string(kBytes);
  }
  UserMenu m;
  m.screen_text = get_u24(&bytes[kScreenTextAt]);
  const uint16_t position = get_u16(&bytes[kInputPositionAt]);
  m.input_row = static_cast<uint8_t>(position >> 8);
  m.input_col = static_cast<uint8_t>(position & 0xFF);
  if (m.input_row > 24 || m.input_col > 79) {
    return "its number input is at row " + std::to_string(m.input_row) + ", column " +
           std::to_string(m.input_col) + ", off the screen";
  }
  for (int n = 1; n <= kEntries; ++n) {
    const uint8_t* at =
        &bytes[static_cast<size_t>(kHeaderBytes + (n - 1) * MenuEntry::kBytes)];
    const std::string where = "entry " + std::to_string(n);
    // Tested before the cast below, so the enum holds only values it declares.
    if (at[kTypeAt] > kMaxType) {
      return where + " has type " + std::to_string(at[kTypeAt]) + ", not 0 to 8";
    }
    MenuEntry& e = m.entry(n);
    e.type = static_cast<MenuEntryType>(at[kTypeAt]);
    // Whatever else an empty entry's bytes hold is dropped, and encode writes zeros there.
    if (e.type == MenuEntryType::kEmpty) continue;
    if (names_panel(e.type)) {
      e.panel = at[kPanelAt];
      e.index = at[kIndexAt];
      e.mode_bits = at[kModeAt];
      if (e.panel < 1 || e.panel > kMaxPanel) {
        return where + " names panel " + std::to_string(e.panel) + ", not 1 to 99";
      }
      if (e.type == MenuEntryType::kOpenPanel)
        std::copy(at + kKeyAt, at + kPasswordAt, e.key.begin());
    } else if (names_object(e.type)) {
      e.object = get_u24(at + kObjectAt);
    }
    std::copy(at + kPasswordAt, at + MenuEntry::kBytes, e.password.begin());
  }
  return m;
}

}  // namespace zq
