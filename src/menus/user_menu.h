// A database's own menu, as the structure file stores it.
//
// One object of 1608 bytes: an 8-byte header and 100 entries of 16 bytes
// (entry n, counted from 1, at byte 8 + (n - 1) x 16). Element 1 of root 1
// is the first menu; submenus are objects that entries of type 5 name.
//
// Header:
//   offset  width  meaning
//   0       8      1 (set by the menu editor)
//   1       8      0
//   2       8      1 (set by the menu editor): the menu is defined
//   3       24     object pointer of the menu's screen text (0 none)
//   6       16     where the entry number is typed: row x 256 + column
//                  (0: where the screen text leaves the cursor)
//
// Entry:
//   0       8      type (0 empty, 1..8 below)
//   1       8/24   types 1 and 6: panel number (8 bits); types 2, 5 and 7:
//                  object pointer (24 bits, bytes 1..3)
//   2       8      types 1 and 6: index number (0: the panel's first)
//   3       8      types 1 and 6: mode bits: 0-1 the panel mode (1..3),
//                  3 and 4 further mode flags, 5 the key option
//   4       4      type 1: up to four key characters at which the panel
//                  opens; when byte 4 is 0, byte 5 is a field number
//   8       8      password, blank or zero padded (all blank or zero: none)
//
// Types: 1 open a panel at a key; 2 run a report (its definition object);
// 3 leave the menus for the standard panel work; 4 the report list of the
// current panel; 5 a submenu; 6 open a panel at a key the user types; 7 an
// outside program through the resident shell (its command text object);
// 8 a maintenance command of the utilities.

#ifndef ZQ_MENUS_USER_MENU_H_
#define ZQ_MENUS_USER_MENU_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zq {

enum class MenuEntryType : uint8_t {
  kEmpty = 0,
  kOpenPanel = 1,
  kRunReport = 2,
  kStandardPanelWork = 3,
  kReportList = 4,
  kSubmenu = 5,
  kOpenPanelAtTypedKey = 6,
  kOutsideProgram = 7,
  kMaintenance = 8,
};

struct MenuEntry {
  static constexpr int kBytes = 16;
  static constexpr int kKeyChars = 4;
  static constexpr int kPasswordChars = 8;
  static constexpr uint8_t kPanelModeMask = 0x03;

  MenuEntryType type = MenuEntryType::kEmpty;
  // Types 1 and 6.
  uint8_t panel = 0;
  uint8_t index = 0;
  uint8_t mode_bits = 0;
  // Type 1: the key characters (trailing zeros unused), or, when the first
  // is 0, the field number in the second.
  std::array<uint8_t, kKeyChars> key{};
  // Types 2, 5 and 7.
  uint32_t object = 0;
  std::array<uint8_t, kPasswordChars> password{};

  bool has_password() const;
  // The typed password matches (both blank-padded to eight characters).
  bool password_matches(std::span<const uint8_t> typed) const;
  // Type 1: the key characters up to the first 0 (empty when a field
  // number stands instead).
  std::vector<uint8_t> key_text() const;
  bool operator==(const MenuEntry&) const = default;
};

struct UserMenu {
  static constexpr int kBytes = 1608;
  static constexpr int kHeaderBytes = 8;
  static constexpr int kEntries = 100;
  // Entries the runner and the editor offer (numbers typed with "GZ9").
  static constexpr int kLastNumberedEntry = 99;

  uint32_t screen_text = 0;
  // Where the entry number is typed; 0 and 0: where the text leaves it.
  uint8_t input_row = 0;
  uint8_t input_col = 0;
  // Entry n (from 1) is entries[n - 1].
  std::array<MenuEntry, kEntries> entries{};

  MenuEntry& entry(int n) { return entries[static_cast<size_t>(n - 1)]; }
  const MenuEntry& entry(int n) const { return entries[static_cast<size_t>(n - 1)]; }

  std::vector<uint8_t> encode() const;
  // A menu read from a file, every value checked; a reason names the
  // first wrong one.
  static std::variant<UserMenu, std::string> decode(std::span<const uint8_t> bytes);
  bool operator==(const UserMenu&) const = default;
};

}  // namespace zq

#endif  // ZQ_MENUS_USER_MENU_H_
