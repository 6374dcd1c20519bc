/*
 * Tests the code page 437 conversions in both directions, byte to glyph and glyph to byte, and the
 * UTF-8 text built from them.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

bool is_control(char32_t u) { return u < 0x20 || (u >= 0x7F && u < 0xA0); }

TEST(Cp437, EveryByteHasAPrintableGlyphThatMapsBack) {
  for (int c = 0; c < 256; ++c) {
    char32_t u = cp437_to_unicode(static_cast<uint8_t>(c));
    EXPECT_FALSE(is_control(u)) << "byte " << c;
    // Byte 0x00 shares the blank with 0x20, and the blank maps back to 0x20, so the round trip
    // cannot hold for zero.
    if (c == 0) {
      EXPECT_EQ(u, U' ');
      continue;
    }
    auto back = unicode_to_cp437(u);
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(back.has_value()) << "byte " << c;
    EXPECT_EQ(*back, c);
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"}, {0x1B, "←"},      {0x1F, "▼"},
      {0x41, "A"}, {0x7F, "⌂"}, {0x81, "ü"}, {0x9E, "₧"}, {0xB3, "│"},      {0xC4, "─"},
      {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_glyph_utf8(c.byte), c.utf8) << int{c.byte};
  }
}

TEST(Cp437, ControlsAndForeignLettersHaveNoByte) {
  for (char32_t u :
       {U'\0', U'\n', U'\x1b', U'\x7f', U'\u0085', U'\u0100', U'€', U'\U0001F600'}) {
    EXPECT_FALSE(unicode_to_cp437(u).has_value()) << static_cast<uint32_t>(u);
  }
  // These hold in one direction: 0xE1 is shown as ß, yet Greek β is accepted for it too.
  EXPECT_EQ(unicode_to_cp437(U'β'), 0xE1);
  EXPECT_EQ(unicode_to_cp437(U'μ'), 0xE6);
}

TEST(Cp437, TextToUtf8) {
  const uint8_t text[] = {'K', 0x94, 'l', 'n', ' ', 0xCD, 0x01};
  EXPECT_EQ(cp437_to_utf8(text), "Köln ═☺");
  std::string out;
  append_utf8(out, U'\U0001F600');
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace zq
