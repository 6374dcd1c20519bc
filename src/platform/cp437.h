// Code page 437, the character set of every text the system stores, and
// its Unicode forms for the terminal.
//
// Table of the mapping:
//
//   byte       shown as
//   00         U+0020 (a blank cell)
//   01..1F     the PC glyphs ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼
//   20..7E     ASCII
//   7F         ⌂ U+2302
//   80..FF     the standard code page 437 letters, box and block
//              characters, Greek and mathematical signs; FF is U+00A0
//
// No byte maps to a control code point (C0, DEL or C1), so a screen cell
// can always be sent to a terminal as a character.

#ifndef ZQ_PLATFORM_CP437_H_
#define ZQ_PLATFORM_CP437_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq {

char32_t cp437_to_unicode(uint8_t c);

// The byte whose glyph is `u`, or nothing for code points outside the code
// page (control code points included). A few look-alikes are accepted as
// well: Greek beta for 0xE1, micro sign and Greek mu for 0xE6.
std::optional<uint8_t> unicode_to_cp437(char32_t u);

// The UTF-8 form of cp437_to_unicode(c): one to three bytes.
std::string_view cp437_glyph_utf8(uint8_t c);

// REQUIRES: u is a Unicode scalar value.
void append_utf8(std::string& out, char32_t u);

// Code page 437 text as UTF-8.
std::string cp437_to_utf8(std::span<const uint8_t> text);

}  // namespace zq

#endif  // ZQ_PLATFORM_CP437_H_
