#include "console/key_tables.h"

#include <algorithm>

namespace zq {
namespace {

constexpr uint8_t N = 255;  // no command

// Scan codes 59..132.
constexpr std::array<uint8_t, 74> kFunctionKeys = {
    // 59..68: F1..F10 (F3 is a hot key and never translated)
    1, 2, N, 9, 26, 5, 10, 25, 10, 10,
    // 69, 70: Num Lock, Scroll Lock
    N, N,
    // 71..83: Home Up PgUp grey- Left centre Right grey+ End Down PgDn Ins Del
    24, 25, 29, N, 14, N, 15, N, 20, 26, 30, 19, 18,
    // 84..93: Shift+F1..F10
    52, 2, 3, 59, 6, 8, 56, 51, 57, 53,
    // 94..103: Ctrl+F1..F10 (Ctrl+F1 is a hot key)
    N, 37, 57, 8, 54, N, 8, 51, 60, 53,
    // 104..113: Alt+F1..F10
    52, 36, 8, 8, 6, N, 56, 51, N, 53,
    // 114..119: Ctrl+PrtSc Ctrl+Left Ctrl+Right Ctrl+End Ctrl+PgDn Ctrl+Home
    56, 22, 23, 21, 21, 28,
    // 120..131: Alt+1..Alt+0, Alt+-, Alt+=
    34, 36, 38, 32, N, N, 1, 25, 10, 10, N, 10,
    // 132: Ctrl+PgUp
    N};

// Scan codes 71..84 with an ASCII code (shifted keypad, Num Lock off).
constexpr std::array<uint8_t, 14> kKeypad = {37, 38, 39, 17, 34, N, 36,
                                             16, 31, 32, 33, 19, 18, 60};

constexpr std::array<uint8_t, 26> kCtrlLetters = {
    168, 136, 137, 138, 5,   163, 129, 161, 162, 167, 160, 166, 130,
    14,  148, 149, 150, 18,  156, 131, 132, 128, 135, 135, 164, 141};

}  // namespace

KeyTables KeyTables::delivered() {
  KeyTables t;
  t.function_keys = kFunctionKeys;
  t.keypad = kKeypad;
  t.ctrl_letters = kCtrlLetters;
  t.alt_letters.fill(0);
  for (int i = 0; i < 10; ++i) t.alt_letters[i] = static_cast<uint8_t>(224 + i);  // Q..P
  for (int i = 0; i < 9; ++i) t.alt_letters[14 + i] = static_cast<uint8_t>(234 + i);  // A..L
  const uint8_t bottom_row[] = {243, 244, 245, 246, 247, 251, 253};  // Z..M
  std::copy(std::begin(bottom_row), std::end(bottom_row), t.alt_letters.begin() + 28);
  for (int c = 0; c < 256; ++c) t.upper_case[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) t.upper_case[c] = static_cast<uint8_t>(c - 32);
  return t;
}

}  // namespace zq
