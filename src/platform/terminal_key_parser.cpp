/*
 * Turns the bytes at the start of a buffer into one key, or reports that more bytes are needed or
 * that they mean nothing. parse_terminal_key() looks at the first byte and hands escape sequences
 * to the CSI and SS3 parsers, which read the numeric parameters and look the final byte up in
 * small key tables. Nothing is stored between calls: the length in the result tells how many bytes
 * it covers, and an unfinished sequence is parsed again from its start. `expired` says that
 * waiting is over, so a partial match has to be settled.
 */
#include "platform/terminal_key_parser.h"

#include <array>

#include "platform/utf8.h"

namespace zq {
namespace {

constexpr uint8_t kEsc = 0x1B;

KeyParse complete(size_t length, TerminalKey key) {
  return {KeyParse::kComplete, length, key};
}
// A complete match without a key: the bytes are used up and nothing is typed.
KeyParse ignored(size_t length) { return {KeyParse::kComplete, length, std::nullopt}; }
KeyParse partial(size_t length) { return {KeyParse::kPartial, length, std::nullopt}; }
KeyParse invalid(size_t length) { return {KeyParse::kInvalid, length, std::nullopt}; }

// The key with the modifiers of an xterm modifier parameter (absent: -1).
TerminalKey with_modifiers(TerminalKey key, long m) {
  // The parameter is one more than the modifier bits: 5 gives 4, Ctrl, and 6 gives 5, Shift+Ctrl.
  // Absent (-1), 0 and 1 all leave the key as it is.
  if (m > 1) {
    const long bits = m - 1;
    key.mods |= static_cast<uint8_t>(bits & (kShift | kAlt | kCtrl));
    // Kitty adds 64 for Caps Lock and 128 for Num Lock: 133 gives 132, which is Num Lock with
    // Ctrl. With neither bit set, `locks` stays empty, because a plain parameter cannot tell "off"
    // from "not reported".
    if (bits & 0xC0) key.locks = LockReport{(bits & 0x80) != 0, (bits & 0x40) != 0};
  }
  return key;
}

// Parameters of a control sequence: up to four numbers; -1 when absent.
// Sub-parameters after ':' are skipped.
struct Params {
  std::array<long, 4> value{-1, -1, -1, -1};
  long operator[](size_t i) const { return value[i]; }
};

// Kitty's code points for keys without a character.
struct FunctionalKey {
  long code;
  TerminalKey key;
};
// The keypad's cursor codes give the same keys as the grey block, and its = and , become plain
// characters. The keypad digits are a contiguous range and are computed in code_point_key().
const FunctionalKey kFunctionalKeys[] = {
    {57361, TerminalKey::of(Key::kPrintScreen)},
    {57409, TerminalKey::of(Key::kKeypadPeriod)},
    {57410, TerminalKey::of(Key::kKeypadSlash)},
    {57411, TerminalKey::of(Key::kKeypadStar)},
    {57412, TerminalKey::of(Key::kKeypadMinus)},
    {57413, TerminalKey::of(Key::kKeypadPlus)},
    {57414, TerminalKey::of(Key::kKeypadEnter)},
    {57415, TerminalKey::character(U'=')},
    {57416, TerminalKey::character(U',')},
    {57417, TerminalKey::of(Key::kLeft)},
    {57418, TerminalKey::of(Key::kRight)},
    {57419, TerminalKey::of(Key::kUp)},
    {57420, TerminalKey::of(Key::kDown)},
    {57421, TerminalKey::of(Key::kPageUp)},
    {57422, TerminalKey::of(Key::kPageDown)},
    {57423, TerminalKey::of(Key::kHome)},
    {57424, TerminalKey::of(Key::kEnd)},
    {57425, TerminalKey::of(Key::kInsert)},
    {57426, TerminalKey::of(Key::kDelete)},
    {57427, TerminalKey::of(Key::kKeypadCentre)},
};

// CSI 27;m;k~ and CSI k;m u.
std::optional<TerminalKey> code_point_key(long k, long m) {
  TerminalKey key;
  switch (k) {
    case 13:
      key = TerminalKey::of(Key::kEnter);
      break;
    case 9:
      key = TerminalKey::of(Key::kTab);
      break;
    case 27:
      key = TerminalKey::of(Key::kEscape);
      break;
    case 8:
    case 127:
      key = TerminalKey::of(Key::kBackspace);
      break;
    default:
      // Keypad 0 to 9 in order: 57404 - 57399 = 5, keypad 5.
      if (k >= 57399 && k <= 57408) {
        key = TerminalKey::of(keypad_digit(static_cast<int>(k - 57399)));
        break;
      }
      for (const FunctionalKey& f : kFunctionalKeys) {
        if (f.code == k) key = f.key;
      }
      // Has to come before the range check, since the codes in the table lie in the private use
      // area that the check rejects.
      if (key.key != Key::kNone) break;
      // Refuses what is no printable character: an absent code (-1), control codes, surrogates,
      // values beyond Unicode, and the private use area, where kitty puts function keys that the
      // table does not list.
      if (k < 0x20 || k == 0x7F || (k >= 0x80 && k < 0xA0) || k > 0x10FFFF ||
          (k >= 0xD800 && k <= 0xDFFF) || (k >= 0xE000 && k <= 0xF8FF)) {
        return std::nullopt;
      }
      key = TerminalKey::character(static_cast<char32_t>(k));
  }
  return with_modifiers(key, m);
}

// CSI n ~
std::optional<TerminalKey> tilde_key(const Params& p, bool linux_console) {
  switch (p[0]) {
    case 1:
    case 7:
      return with_modifiers(TerminalKey::of(Key::kHome), p[1]);
    case 2:
      return with_modifiers(TerminalKey::of(Key::kInsert), p[1]);
    case 3:
      return with_modifiers(TerminalKey::of(Key::kDelete), p[1]);
    case 4:
    case 8:
      return with_modifiers(TerminalKey::of(Key::kEnd), p[1]);
    case 5:
      return with_modifiers(TerminalKey::of(Key::kPageUp), p[1]);
    case 6:
      return with_modifiers(TerminalKey::of(Key::kPageDown), p[1]);
    case 27:
      // In this form the modifier comes before the code: CSI 27;5;9~ has p[1] = 5 and p[2] = 9,
      // which is Ctrl+Tab.
      return code_point_key(p[2], p[1]);
    default:
      break;
  }
  // Function keys: F1..F5 11..15, F6..F10 17..21; 23 and up are F11 and F12,
  // then Shift+F3..F10 (F13..F20 of the Linux console and rxvt).
  struct Code {
    long code;
    int f;
    uint8_t mods;
  };
  static constexpr Code kCodes[] = {
      {11, 1, 0},      {12, 2, 0},      {13, 3, 0},      {14, 4, 0},
      {15, 5, 0},      {17, 6, 0},      {18, 7, 0},      {19, 8, 0},
      {20, 9, 0},      {21, 10, 0},     {23, 11, 0},     {24, 12, 0},
      {25, 3, kShift}, {26, 4, kShift}, {28, 5, kShift}, {29, 6, kShift},
      {31, 7, kShift}, {32, 8, kShift}, {33, 9, kShift}, {34, 10, kShift},
  };
  for (const Code& c : kCodes) {
    if (c.code != p[0]) continue;
    int f = c.f;
    uint8_t mods = c.mods;
    // The Linux console numbers Shift+F1 and Shift+F2 as 23 and 24, which elsewhere are F11 and
    // F12: there 23 gives f = 11, then 1 with Shift.
    if (linux_console && f >= 11) {  // Shift+F1, Shift+F2
      f -= 10;
      mods = kShift;
    }
    // The parameter's modifiers are added to those of the table: 25;5 is F3 with Shift from the
    // table and Ctrl from the 5.
    return with_modifiers(TerminalKey::of(function_key(f), mods), p[1]);
  }
  return std::nullopt;
}

// Keys that end in one letter after CSI or SS3 (the same letters).
std::optional<TerminalKey> letter_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return TerminalKey::of(Key::kUp);
    case 'B':
      return TerminalKey::of(Key::kDown);
    case 'C':
      return TerminalKey::of(Key::kRight);
    case 'D':
      return TerminalKey::of(Key::kLeft);
    case 'H':
      return TerminalKey::of(Key::kHome);
    case 'F':
      return TerminalKey::of(Key::kEnd);
    case 'E':
      return TerminalKey::of(Key::kKeypadCentre);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // P to S are F1 to F4.
      return TerminalKey::of(function_key(final_byte - 'P' + 1));
    default:
      return std::nullopt;
  }
}

// SS3 letters of the application keypad.
std::optional<TerminalKey> keypad_key(uint8_t final_byte) {
  // p to y are the digits 0 to 9, so u is keypad 5.
  if (final_byte >= 'p' && final_byte <= 'y') {
    return TerminalKey::of(keypad_digit(final_byte - 'p'));
  }
  switch (final_byte) {
    case 'n':
      return TerminalKey::of(Key::kKeypadPeriod);
    case 'M':
      return TerminalKey::of(Key::kKeypadEnter);
    case 'k':
      return TerminalKey::of(Key::kKeypadPlus);
    case 'm':
      return TerminalKey::of(Key::kKeypadMinus);
    case 'j':
      return TerminalKey::of(Key::kKeypadStar);
    case 'o':
      return TerminalKey::of(Key::kKeypadSlash);
    case 'X':
      return TerminalKey::character(U'=');
    case 'l':
      return TerminalKey::character(U',');
    case 'I':
      return TerminalKey::of(Key::kTab);
    default:
      return std::nullopt;
  }
}

bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Reads parameter bytes from bytes[i]; returns the index after them.
size_t read_params(std::span<const uint8_t> bytes, size_t i, Params& p,
                   bool& private_marker) {
  size_t n = 0;
  bool in_sub = false;
  bool have_digit = false;
  long value = 0;
  // Only the first byte is tested: a sequence that opens with <, =, > or ? is private and its
  // numbers are not those of a key.
  if (i < bytes.size() && bytes[i] >= 0x3C && bytes[i] <= 0x3F) private_marker = true;
  for (; i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F; ++i) {
    const uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      // Digits are dropped once the value has nine of them, so it stays at most 999999999 and fits
      // a 32-bit long.
      if (!in_sub && value < 100000000) value = value * 10 + (b - '0');
      have_digit = true;
    } else if (b == ';') {
      // Parameters past the fourth are counted but not stored. An empty one stays -1, so ";5"
      // gives -1 and 5.
      if (n < p.value.size()) p.value[n] = have_digit ? value : -1;
      ++n;
      value = 0;
      have_digit = false;
      in_sub = false;
    } else if (b == ':') {
      in_sub = true;
    }
  }
  // The last parameter has no semicolon after it, so it is stored here.
  if (n < p.value.size()) p.value[n] = have_digit ? value : -1;
  return i;
}

KeyParse parse_csi(std::span<const uint8_t> bytes, const KeyParseOptions& options,
                   bool expired) {
  const size_t len = bytes.size();
  // Must be tested before the general parsing, which would take the second [ as the final byte and
  // leave the letter to be read as typed text.
  if (len > 2 && bytes[2] == '[') {  // the Linux console's F1..F5
    if (len == 3) return expired ? ignored(3) : partial(3);
    const uint8_t c = bytes[3];
    if (c >= 'A' && c <= 'E')
      return complete(4, TerminalKey::of(function_key(c - 'A' + 1)));
    return ignored(4);
  }
  Params p;
  bool private_marker = false;
  size_t i = read_params(bytes, 2, p, private_marker);
  bool intermediates = false;
  for (; i < len && bytes[i] >= 0x20 && bytes[i] <= 0x2F; ++i) intermediates = true;
  // No final byte yet. The length limit ends the wait even if bytes keep coming, so an endless
  // sequence cannot hold up the input.
  if (i == len) {
    if (expired || len >= kMaxSequenceLength) return ignored(len);
    return partial(len);
  }
  // For ESC [ 1 ESC this returns length 3, so the second ESC can begin a sequence of its own.
  if (!is_final(bytes[i])) return ignored(i);  // the stray byte is read again
  const size_t n = i + 1;
  // Swallowed to the final byte, so that a terminal's reply does not show up as typed characters.
  if (private_marker || intermediates) return ignored(n);

  std::optional<TerminalKey> key;
  const uint8_t f = bytes[i];
  if (f == '~') {
    key = tilde_key(p, options.linux_console);
  } else if (f == 'u') {
    key = code_point_key(p[0], p[1]);
  } else if (f == 'Z') {
    // Z is the back-tab and carries Shift by itself; a parameter can only add to it.
    key = with_modifiers(TerminalKey::of(Key::kTab, kShift), p[1]);
  } else if (f == 'G' && options.linux_console) {
    key = TerminalKey::of(Key::kKeypadCentre);
  } else if (auto k = letter_key(f)) {
    key = with_modifiers(*k, p[1]);
  }
  // A well-formed sequence for an unknown key is still used up whole.
  return key ? complete(n, *key) : ignored(n);
}

KeyParse parse_ss3(std::span<const uint8_t> bytes, bool expired) {
  const size_t len = bytes.size();
  Params p;
  bool private_marker = false;
  size_t i = read_params(bytes, 2, p, private_marker);
  if (i == len) {
    if (expired || len >= kMaxSequenceLength) return ignored(len);
    return partial(len);
  }
  if (!is_final(bytes[i])) return ignored(i);
  const size_t n = i + 1;
  // A lone parameter is the modifier (ESC O 5 P); with two, the second.
  const long m = p[1] >= 0 ? p[1] : p[0];
  // The two tables share no letter, so the order of the lookups does not matter.
  if (auto k = letter_key(bytes[i])) return complete(n, with_modifiers(*k, m));
  if (auto k = keypad_key(bytes[i])) return complete(n, with_modifiers(*k, m));
  return ignored(n);
}

std::optional<TerminalKey> control_key(uint8_t b, uint8_t erase_byte) {
  // Tested first because terminals differ over which byte Backspace sends. With erase 0x7F, 0x08
  // is Ctrl+H; with erase 0x08, 0x7F is Ctrl+Backspace.
  if (b == erase_byte) return TerminalKey::of(Key::kBackspace);
  switch (b) {
    case 0x7F:
      return TerminalKey::of(Key::kBackspace, kCtrl);
    case 0x08:
      return TerminalKey::character(U'h', kCtrl);
    case 0x0D:
      return TerminalKey::of(Key::kEnter);
    case 0x09:
      return TerminalKey::of(Key::kTab);
    case 0x0A:
      // Enter sends 0x0D; this tells it from Ctrl+Enter only while the terminal does not turn CR
      // into LF on input, as in raw mode.
      return TerminalKey::of(Key::kEnter, kCtrl);
    case 0x00:
      return TerminalKey::character(U' ', kCtrl);
    case 0x1C:
      return TerminalKey::character(U'\\', kCtrl);
    case 0x1D:
      return TerminalKey::character(U']', kCtrl);
    case 0x1E:
      return TerminalKey::character(U'^', kCtrl);
    case 0x1F:
      return TerminalKey::character(U'_', kCtrl);
    default:
      // 0x03 gives c. The bytes for Ctrl+I, Ctrl+J and Ctrl+M do not get here, since Tab and the
      // two Enter cases above take them.
      if (b >= 0x01 && b <= 0x1A) return TerminalKey::character(U'a' + b - 1, kCtrl);
      return std::nullopt;
  }
}

}  // namespace

KeyParse parse_terminal_key(std::span<const uint8_t> bytes,
                            const KeyParseOptions& options, bool expired) {
  const size_t len = bytes.size();
  // The caller must pass at least one byte.
  const uint8_t b0 = bytes[0];

  if (b0 == kEsc) {
    if (len == 1) {
      // A lone ESC is either the Esc key or the start of a sequence, and only time can tell.
      return expired ? complete(1, TerminalKey::of(Key::kEscape)) : partial(1);
    }
    const uint8_t b1 = bytes[1];
    if (b1 == '[' || b1 == 'O') {
      if (len == 2 && expired) {  // Alt+[ or Alt+O typed alone
        return complete(2, TerminalKey::character(b1, kAlt));
      }
      return b1 == '[' ? parse_csi(bytes, options, expired) : parse_ss3(bytes, expired);
    }
    // The second ESC is left in the buffer, where it may begin a sequence.
    if (b1 == kEsc) return complete(1, TerminalKey::of(Key::kEscape));
    // Goes one level deep at most, as the next byte is not an ESC. For ESC a the inner result is a
    // with length 1; with Alt and the ESC added it becomes Alt+a with length 2.
    KeyParse inner = parse_terminal_key(bytes.subspan(1), options, expired);
    switch (inner.match) {
      case KeyParse::kPartial:
        return partial(inner.length + 1);
      case KeyParse::kInvalid:
        // The ESC was the Esc key; what follows is dropped next.
        return complete(1, TerminalKey::of(Key::kEscape));
      case KeyParse::kComplete:
        // An ignored inner match has no key to modify, but its length still has to include the
        // ESC.
        if (inner.key) inner.key->mods |= kAlt;
        inner.length += 1;
        return inner;
    }
  }

  if (b0 < 0x20 || b0 == 0x7F) {
    auto key = control_key(b0, options.erase_byte);
    return key ? complete(1, *key) : invalid(1);
  }
  if (b0 < 0x80) return complete(1, TerminalKey::character(b0));

  Utf8Decode d = decode_utf8(bytes);
  switch (d.status) {
    case Utf8Decode::kComplete:
      if (d.code_point < 0xA0) return ignored(d.length);  // C1 controls
      return complete(d.length, TerminalKey::character(d.code_point));
    case Utf8Decode::kPartial:
      // A character cut short is dropped whole once no more bytes are expected.
      return expired ? invalid(len) : partial(len);
    case Utf8Decode::kInvalid:
      break;
  }
  return invalid(d.length);
}

}  // namespace zq
