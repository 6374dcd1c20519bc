/*
 * Turns a terminal key press into the word a PC BIOS would deliver, a lock toggle or nothing.
 * BiosKeyMap first searches its list of alternatives; if none matches, the fixed table answers,
 * with separate helpers for characters, cursor keys and the keypad. The helpers keep no state:
 * modifiers come with the key and the lock states from the caller, and a toggle is only returned,
 * not carried out. The constructor fills the list with defaults, which a setting can then replace
 * or extend.
 */
#include "platform/bios_key_map.h"

#include <array>
#include <charconv>

#include "platform/cp437.h"
#include "platform/key_names.h"

namespace zq {
namespace {

// Scan codes of the US layout for printable ASCII, built from the key rows:
// each row lists its unshifted and shifted characters from a first scan code.
struct KeyRow {
  uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};
// Both strings of a row must have the same length, since the plain one's size bounds the index
// into both. Position gives the code: x is third in the row that starts at 0x2B, so it gets 0x2D.
constexpr KeyRow kKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

constexpr std::array<uint8_t, 128> make_ascii_scan() {
  std::array<uint8_t, 128> scan{};
  for (const KeyRow& row : kKeyRows) {
    for (size_t i = 0; i < row.plain.size(); ++i) {
      scan[static_cast<uint8_t>(row.plain[i])] =
          static_cast<uint8_t>(row.first_scan + i);
      scan[static_cast<uint8_t>(row.shifted[i])] =
          static_cast<uint8_t>(row.first_scan + i);
    }
  }
  return scan;
}
constexpr std::array<uint8_t, 128> kAsciiScan = make_ascii_scan();

// The grey cursor block and the keypad keys that share its scan codes.
struct CursorKey {
  Key grey;
  uint8_t scan;
  char digit;         // what the keypad key types with Num Lock on
  uint8_t ctrl_scan;  // Ctrl with the key; 0 when the BIOS gives none
};
// The order matters: entries 0 to 9 are indexed by keypad digit and entry 10 is the period. Keypad
// 5 has no grey twin, hence kNone.
constexpr CursorKey kCursorKeys[] = {
    {Key::kInsert, 0x52, '0', 0},   {Key::kEnd, 0x4F, '1', 0x75},
    {Key::kDown, 0x50, '2', 0},     {Key::kPageDown, 0x51, '3', 0x76},
    {Key::kLeft, 0x4B, '4', 0x73},  {Key::kNone, 0x4C, '5', 0},
    {Key::kRight, 0x4D, '6', 0x74}, {Key::kHome, 0x47, '7', 0x77},
    {Key::kUp, 0x48, '8', 0},       {Key::kPageUp, 0x49, '9', 0x84},
    {Key::kDelete, 0x53, '.', 0},
};
constexpr size_t kKeypadPeriodIndex = 10;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Shift changes only a to z; other characters count as already shifted, so '1' with Shift still
// gives 0x0231.
KeyAction character_action(char32_t ch, uint8_t mods) {
  const bool ctrl = mods & kCtrl;
  const bool alt = mods & kAlt;
  if (ctrl && alt) return KeyAction::nothing();
  // No US key stands for these characters, so the word has scan code 0 and the CP437 byte.
  // Characters that CP437 lacks give nothing.
  if (ch >= 0x80) {
    if (ctrl || alt) return KeyAction::nothing();
    auto byte = unicode_to_cp437(ch);
    if (!byte) return KeyAction::nothing();
    return KeyAction::of(key_word(0, *byte));
  }
  if (ch < 0x20 || ch == 0x7F) return KeyAction::nothing();
  char c = static_cast<char>(ch);
  if ((mods & kShift) && is_lower(c)) c = static_cast<char>(c - 'a' + 'A');
  const char lower = is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
  const uint8_t scan = kAsciiScan[static_cast<uint8_t>(c)];

  if (alt) {
    if (is_lower(lower)) return KeyAction::of(key_word(scan, 0));
    // Alt with the digit row uses a range of its own instead of the key's scan code: 1 gives
    // 0x7800 and 9 gives 0x8000.
    if (c >= '1' && c <= '9') return KeyAction::of(key_word(0x78 + (c - '1'), 0));
    if (c == '0') return KeyAction::of(0x8100);
    if (c == '-') return KeyAction::of(0x8200);
    if (c == '=') return KeyAction::of(0x8300);
    return KeyAction::nothing();
  }
  if (ctrl) {
    if (is_lower(lower)) {
      // Ctrl+C gives 0x2E03: the key's scan code and the letter's place in the alphabet.
      return KeyAction::of(key_word(scan, static_cast<uint8_t>(lower - 'a' + 1)));
    }
    // Both characters of a key share a case where Shift would change them, so 2 and @ give the
    // same word whichever one is reported.
    switch (c) {
      case '@':
      case '2':
      case ' ':
        return KeyAction::of(0x0300);
      case '[':
        return KeyAction::of(0x1A1B);
      case '\\':
        return KeyAction::of(0x2B1C);
      case ']':
        return KeyAction::of(0x1B1D);
      case '^':
      case '6':
        return KeyAction::of(0x071E);
      case '_':
      case '-':
        return KeyAction::of(0x0C1F);
      default:
        return KeyAction::nothing();
    }
  }
  return KeyAction::of(key_word(scan, static_cast<uint8_t>(c)));
}

// A cursor key in its cursor role (grey key, or keypad key without Num Lock).
KeyAction cursor_action(const CursorKey& k, uint8_t mods) {
  if (mods & kAlt) return KeyAction::nothing();
  if (mods & kCtrl) {
    return k.ctrl_scan ? KeyAction::of(key_word(k.ctrl_scan, 0)) : KeyAction::nothing();
  }
  if (k.grey == Key::kNone) return KeyAction::nothing();  // keypad 5
  return KeyAction::of(key_word(k.scan, 0));
}

KeyAction digit_action(const CursorKey& k) {
  return KeyAction::of(key_word(k.scan, static_cast<uint8_t>(k.digit)));
}

KeyAction grey_action(const CursorKey& k, uint8_t mods, const LockStates& locks) {
  if ((mods & kShift) && !(mods & (kCtrl | kAlt)) && !locks.num_lock) {
    return digit_action(k);
  }
  return cursor_action(k, mods);
}

KeyAction keypad_action(const CursorKey& k, uint8_t mods, const LockStates& locks) {
  if (mods & kAlt) return KeyAction::nothing();
  // Exactly one of Num Lock and Shift must be active for digits. The cast is needed because the
  // masked value is a bit, not necessarily 1. Ctrl overrides the digit, so Ctrl with keypad 4
  // gives 0x7300 in either lock state.
  const bool digits = locks.num_lock != static_cast<bool>(mods & kShift);
  if (digits && !(mods & kCtrl)) return digit_action(k);
  return cursor_action(k, mods & ~kShift);
}

// For keys with a single word: Shift is ignored, so Shift+Esc still gives 0x011B.
KeyAction single(KeyWord w, uint8_t mods) {
  return (mods & (kCtrl | kAlt)) ? KeyAction::nothing() : KeyAction::of(w);
}

}  // namespace

KeyAction standard_key_action(const TerminalKey& key, const LockStates& locks) {
  const uint8_t mods = key.mods;
  switch (key.key) {
    case Key::kNone:
      return KeyAction::nothing();
    case Key::kChar:
      return character_action(key.ch, mods);
    case Key::kEnter:
    case Key::kKeypadEnter:
      if (mods & kAlt) return KeyAction::nothing();
      return KeyAction::of((mods & kCtrl) ? 0x1C0A : 0x1C0D);
    case Key::kTab:
      if (mods & (kCtrl | kAlt)) return KeyAction::nothing();
      return KeyAction::of((mods & kShift) ? 0x0F00 : 0x0F09);
    case Key::kBackspace:
      if (mods & kAlt) return KeyAction::nothing();
      return KeyAction::of((mods & kCtrl) ? 0x0E7F : 0x0E08);
    case Key::kEscape:
      return single(0x011B, mods);
    case Key::kKeypadPlus:
      return single(0x4E2B, mods);
    case Key::kKeypadMinus:
      return single(0x4A2D, mods);
    case Key::kKeypadStar:
      return single(0x372A, mods);
    case Key::kKeypadSlash:
      return single(0x352F, mods);
    case Key::kKeypadCentre:
      if ((mods & kShift) && !locks.num_lock) return single(0x4C35, mods);
      return KeyAction::nothing();
    case Key::kPrintScreen:
      if (mods & kAlt) return KeyAction::nothing();
      return KeyAction::of((mods & kCtrl) ? 0x7200 : kPrintScreenWord);
    case Key::kNumLock:
      return {KeyAction::kToggleNumLock, 0};
    case Key::kCapsLock:
      return {KeyAction::kToggleCapsLock, 0};
    case Key::kScrollLock:
      return {KeyAction::kToggleScrollLock, 0};
    case Key::kKeypadPeriod:
      return keypad_action(kCursorKeys[kKeypadPeriodIndex], mods, locks);
    default:
      break;
  }
  if (key.key >= Key::kKeypad0 && key.key <= Key::kKeypad9) {
    // Relies on kKeypad0 to kKeypad9 being consecutive: kKeypad7 gives 7, the Home entry.
    const int d = static_cast<int>(key.key) - static_cast<int>(Key::kKeypad0);
    return keypad_action(kCursorKeys[d], mods, locks);
  }
  if (is_function_key(key.key)) {
    const int n = function_key_number(key.key) - 1;
    // Each range holds ten codes. Without this limit Shift+F11 would give 0x5E00, the word of
    // Ctrl+F1. F4 has n = 3, so it gives 0x3E00 alone and 0x6B00 with Alt.
    if (n >= 10 || ((mods & kCtrl) && (mods & kAlt))) return KeyAction::nothing();
    const uint8_t base = (mods & kAlt)     ? 0x68
                         : (mods & kCtrl)  ? 0x5E
                         : (mods & kShift) ? 0x54
                                           : 0x3B;
    return KeyAction::of(key_word(static_cast<uint8_t>(base + n), 0));
  }
  // The kNone entry of keypad 5 cannot match here, because Key::kNone has already returned from
  // the switch.
  for (const CursorKey& k : kCursorKeys) {
    if (k.grey == key.key) return grey_action(k, mods, locks);
  }
  return KeyAction::nothing();
}

BiosKeyMap::BiosKeyMap() {
  bind({TerminalKey::of(Key::kF12), {}, KeyAction::of(0x7200)});
  bind({TerminalKey::of(Key::kF11, kShift), {}, {KeyAction::kToggleNumLock, 0}});
  bind({TerminalKey::of(Key::kF12, kShift), {}, {KeyAction::kToggleCapsLock, 0}});
  bind({TerminalKey::of(Key::kF12, kCtrl), {}, {KeyAction::kToggleScrollLock, 0}});
  bind({TerminalKey::of(Key::kF12, kAlt), {}, KeyAction::of(kPrintScreenWord)});
  bind({TerminalKey::of(Key::kEnter, kAlt), {}, KeyAction::of(0x1C0A)});
  bind({TerminalKey::of(Key::kBackspace, kAlt), {}, KeyAction::of(0x0E7F)});
}

// Keeps at most one alternative per key, so a later binding wins and the lookup may stop at its
// first match.
void BiosKeyMap::bind(const Alternative& alternative) {
  for (Alternative& a : alternatives_) {
    if (a.from.same_key(alternative.from)) {
      a = alternative;
      return;
    }
  }
  alternatives_.push_back(alternative);
}

namespace {

// The digits are read from the third character on because from_chars does not accept a 0x prefix.
// Trailing text, as in 0x12G, and values above 0xFFFF are refused rather than cut down.
std::optional<KeyWord> parse_word(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  unsigned value = 0;
  auto [end, ec] =
      std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<KeyWord>(value);
}

}  // namespace

std::vector<std::string> BiosKeyMap::configure(std::string_view setting) {
  std::vector<std::string> unread;
  size_t pos = 0;
  while (pos < setting.size()) {
    const size_t start = setting.find_first_not_of(" \t\n,", pos);
    if (start == std::string_view::npos) break;
    size_t end = setting.find_first_of(" \t\n,", start);
    if (end == std::string_view::npos) end = setting.size();
    const std::string_view entry = setting.substr(start, end - start);
    pos = end;

    // A key name may itself contain '=' (M-=), so try every split.
    bool read = false;
    // M-==F1 is first split into "M-" and "=F1", then into "M-=" and "F1", which is the split that
    // reads.
    for (size_t eq = entry.find('='); eq != std::string_view::npos && !read;
         eq = entry.find('=', eq + 1)) {
      auto from = parse_key_name(entry.substr(0, eq));
      const std::string_view to = entry.substr(eq + 1);
      if (!from || to.empty()) continue;
      if (to == "none") {
        // This hides the key's word in the table; it does not merely remove an alternative.
        bind({*from, {}, KeyAction::nothing()});
        read = true;
      } else if (auto word = parse_word(to)) {
        bind({*from, {}, KeyAction::of(*word)});
        read = true;
      } else if (auto key = parse_key_name(to)) {
        bind({*from, *key, {}});
        read = true;
      }
    }
    // An unread entry binds nothing, so its key keeps the meaning it had, and the entries around
    // it still count.
    if (!read) unread.emplace_back(entry);
  }
  return unread;
}

KeyAction BiosKeyMap::map(const TerminalKey& key, const LockStates& locks) const {
  for (const Alternative& a : alternatives_) {
    if (a.from.same_key(key)) {
      // The replacement key goes straight to the table, not back through the alternatives.
      // Bindings therefore do not chain, and two keys can be swapped without a loop.
      return a.to_key ? standard_key_action(*a.to_key, locks) : a.to_action;
    }
  }
  return standard_key_action(key, locks);
}

}  // namespace zq
