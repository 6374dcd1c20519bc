/*
 * Checks the decoder from raw terminal bytes to BIOS key words, written as four hex digits. Table
 * rows go through expect_cases, which gives each row a fresh decoder, so rows cannot influence one
 * another and start with Num Lock on. Tests about timing, recovery or lock states keep one decoder
 * across several feeds and pass their own clock values, so nothing really waits.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zq {
namespace {

std::string hex(const std::vector<KeyWord>& words) {
  std::string out;
  for (KeyWord w : words) {
    char buf[8];
    // The blank goes before each word but the first, so an empty list gives "" and matches a case
    // that expects no words.
    std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", w);
    out += buf;
  }
  return out;
}

// Every key word the bytes make once they have all arrived and settled.
std::vector<KeyWord> decode(std::string_view bytes, KeyParseOptions options = {},
                            KeyDecoder* use = nullptr) {
  KeyDecoder own(options, BiosKeyMap());
  // Passing a decoder in lets a test carry lock states from one call to the next.
  KeyDecoder& d = use ? *use : own;
  // The bytes arrive at time 0. Finished keys drain at 0, and a held rest, such as a lone ESC,
  // settles in the second loop at 30.
  d.feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  std::vector<KeyWord> out;
  while (auto w = d.next(0)) out.push_back(*w);
  while (auto w = d.next(KeyDecoder::kSettleMs)) out.push_back(*w);
  return out;
}

struct Case {
  const char* bytes;
  const char* words;  // hex, blank-separated; "" for none
};

void expect_cases(const std::vector<Case>& cases, KeyParseOptions options = {}) {
  for (const Case& c : cases) {
    EXPECT_EQ(hex(decode(c.bytes, options)), c.words) << "bytes: " << c.bytes + 0;
  }
}

// Kept as separate literals because a hex escape takes in every hex digit that follows: "\x1b" "9"
// is ESC and 9, while "\x1b9" would be one escape that is too large.
#define ESC "\x1b"
#define CSI "\x1b["
#define SS3 "\x1bO"

// The high byte is the scan code and the low byte the character: a is 1E and 61. For é the scan
// code is 0 and the character its code page 437 byte, 82; € is not in that page and gives nothing.
TEST(KeyDecoder, CharactersAndControlBytes) {
  expect_cases({
      {"a", "1E61"},    {"A", "1E41"},    {"8", "0938"},    {"*", "092A"},
      {" ", "3920"},    {"~", "297E"},    {"/", "352F"},    {"é", "0082"},
      {"ß", "00E1"},    {"€", ""},        {"\x01", "1E01"}, {"\x03", "2E03"},
      {"\x1a", "2C1A"}, {"\x08", "2308"}, {"\x7f", "0E08"}, {"\r", "1C0D"},
      {"\n", "1C0A"},   {"\t", "0F09"},   {ESC, "011B"},    {"\x1c", "2B1C"},
      {"\x1d", "1B1D"}, {"\x1e", "071E"}, {"\x1f", "0C1F"},
  });
  // A NUL byte (Ctrl+Space) needs an explicit length.
  EXPECT_EQ(hex(decode(std::string_view("\0", 1))), "0300");
}

// The parameter is 1 plus Shift 1, Alt 2 and Ctrl 4. Shift adds nothing to Ctrl (6 acts as 5) or
// to Alt (4 acts as 3), and Ctrl with Alt (7) gives no word.
TEST(KeyDecoder, FunctionKeysWithEveryModifier) {
  // Modifier parameter -> first key word of F1..F10 (0 for none).
  const struct {
    int m;
    int base;
  } modifiers[] = {{1, 0x3B}, {2, 0x54}, {5, 0x5E}, {3, 0x68},
                   {6, 0x5E}, {4, 0x68}, {7, 0}};
  // The codes skip 16, so F5 is 15 but F6 is 17; hence a table rather than a sum.
  const char* tilde_codes[] = {"15", "17", "18", "19", "20", "21"};
  for (const auto& mod : modifiers) {
    for (int n = 1; n <= 10; ++n) {
      std::string seq;
      if (n <= 4) {
        seq = mod.m == 1
                  ? std::string(SS3) + "PQRS"[n - 1]
                  : std::string(CSI) + "1;" + std::to_string(mod.m) + "PQRS"[n - 1];
      } else {
        seq = std::string(CSI) + tilde_codes[n - 5] +
              (mod.m == 1 ? "" : ";" + std::to_string(mod.m)) + "~";
      }
      // Ctrl+F3 is 0x5E + 2 = 0x60 in the high byte, so 6000.
      const std::string want =
          mod.base ? hex({static_cast<KeyWord>((mod.base + n - 1) << 8)}) : "";
      EXPECT_EQ(hex(decode(seq)), want) << "F" << n << " m=" << mod.m;
    }
  }
  // Other spellings of the same keys: CSI 25~ and 34~ are the shifted F3 and F10, 0x54 + 2 = 0x56
  // and 0x54 + 9 = 0x5D.
  expect_cases({
      {CSI "11~", "3B00"},
      {CSI "14~", "3E00"},
      {CSI "25~", "5600"},
      {CSI "34~", "5D00"},
      {CSI "23~", ""},
      {CSI "24~", "7200"},
      {SS3 "5P", "5E00"},
      {CSI "1;2P", "5400"},
  });
}

// Terminals spell one key in several ways, so Home appears in four forms that must agree on 4700.
// Ctrl+Shift+Left (parameter 6) gives the same word as Ctrl+Left.
TEST(KeyDecoder, CursorKeys) {
  expect_cases({
      {CSI "1~", "4700"},
      {CSI "H", "4700"},
      {SS3 "H", "4700"},
      {CSI "7~", "4700"},
      {SS3 "A", "4800"},
      {CSI "A", "4800"},
      {CSI "5~", "4900"},
      {SS3 "D", "4B00"},
      {SS3 "C", "4D00"},
      {CSI "4~", "4F00"},
      {CSI "F", "4F00"},
      {CSI "8~", "4F00"},
      {SS3 "B", "5000"},
      {CSI "6~", "5100"},
      {CSI "2~", "5200"},
      {CSI "3~", "5300"},
      // Ctrl
      {CSI "1;5D", "7300"},
      {CSI "1;5C", "7400"},
      {CSI "1;5F", "7500"},
      {CSI "6;5~", "7600"},
      {CSI "1;5H", "7700"},
      {CSI "5;5~", "8400"},
      {CSI "1;6D", "7300"},
      {CSI "1;5A", ""},
      {CSI "1;5B", ""},
      {CSI "3;5~", ""},
      // Alt: not delivered by the BIOS service
      {CSI "1;3A", ""},
      {CSI "1;3H", ""},
      // Shift with Num Lock on (the start state): the plain words
      {CSI "1;2A", "4800"},
      {CSI "1;2H", "4700"},
      {CSI "2;2~", "5200"},
  });
}

TEST(KeyDecoder, EnterTabBackspaceEscape) {
  expect_cases({
      {CSI "Z", "0F00"},
      {CSI "9;2u", "0F00"},
      {CSI "9;5u", ""},
      {CSI "13;5u", "1C0A"},
      {CSI "27;5;13~", "1C0A"},
      {CSI "13;2u", "1C0D"},
      {CSI "127;5u", "0E7F"},
      {CSI "27;5;127~", "0E7F"},
      {CSI "27;5;8~", "0E7F"},
      {ESC "\r", "1C0A"},
      {ESC "\x7f", "0E7F"},
      {CSI "27u", "011B"},
      {ESC ESC, "011B 011B"},
      {CSI "27;5;105~", "1709"},
      {CSI "97;5u", "1E01"},
      {CSI "97;2u", "1E41"},
      {CSI "49;5u", ""},
      {CSI "27;5;50~", "0300"},
  });
}

// Alt words have a zero character byte, so q and Q both give 1000. ESC O also begins an SS3
// sequence; with nothing after it, it settles as Alt+O.
TEST(KeyDecoder, AltKeys) {
  expect_cases({
      {ESC "q", "1000"},
      {ESC "m", "3200"},
      {ESC "Q", "1000"},
      {ESC "1", "7800"},
      {ESC "9", "8000"},
      {ESC "0", "8100"},
      {ESC "-", "8200"},
      {ESC "=", "8300"},
      {ESC "!", ""},
      {ESC "[", ""},
      {ESC "O", "1800"},
      {CSI "97;3u", "1E00"},
      {ESC "\x01", ""},
      {ESC "\t", ""},
      {ESC "é", ""},
  });
}

// A digit keeps the scan code of the cursor key it shares: SS3 x is 48 with character 38, while
// the cursor form CSI 57419u is 4800.
TEST(KeyDecoder, KeypadKeysWithNumLockOn) {
  expect_cases({
      {SS3 "p", "5230"},      {SS3 "q", "4F31"}, {SS3 "r", "5032"},
      {SS3 "s", "5133"},      {SS3 "t", "4B34"}, {SS3 "u", "4C35"},
      {SS3 "v", "4D36"},      {SS3 "w", "4737"}, {SS3 "x", "4838"},
      {SS3 "y", "4939"},      {SS3 "n", "532E"}, {SS3 "M", "1C0D"},
      {SS3 "k", "4E2B"},      {SS3 "m", "4A2D"}, {SS3 "j", "372A"},
      {SS3 "o", "352F"},      {SS3 "X", "0D3D"}, {CSI "57407u", "4838"},
      {CSI "57419u", "4800"},
  });
}

// The x after a bad sequence shows that exactly the sequence was dropped. After a lone lead byte
// C3 the "(" survives, and a control byte that breaks into a CSI sequence still counts as a key.
TEST(KeyDecoder, UnknownSequencesAndBadBytesAreDropped) {
  expect_cases({
      {CSI "99z"
           "x",
       "2D78"},
      {CSI "?1;2c"
           "x",
       "2D78"},
      {"\xff"
       "x",
       "2D78"},
      {"\xc3(", "0A28"},
      {"\xc2\x85"
       "x",
       "2D78"},
      {"\xed\xa0\x80"
       "x",
       "2D78"},
      {CSI "200~"
           "x",
       "2D78"},
      {CSI "1;5"
           "\x01",
       "1E01"},
      {CSI "[Z"
           "x",
       "2D78"},
      {SS3 "z"
           "x",
       "2D78"},
      {CSI ">4;1m"
           "x",
       "2D78"},
      {"\xe2\x82", ""},
      {CSI "1;2;3;4;5;6;7;8A", "4800"},
  });
  // An endless parameter run is cut off instead of growing without bound.
  KeyDecoder d({}, BiosKeyMap());
  // No final byte ever comes, and the checks run at time 0, so it is the length and not the settle
  // time that ends the sequence.
  const std::string flood = CSI + std::string(100, '1');
  d.feed(std::span(reinterpret_cast<const uint8_t*>(flood.data()), flood.size()), 0);
  EXPECT_FALSE(d.next(0));
  EXPECT_FALSE(d.settle_deadline());
  EXPECT_EQ(hex(decode("x", {}, &d)), "2D78");
}

// Here CSI 23~ and 24~ are the shifted F1 and F2, 5400 and 5500, unlike in the default profile.
TEST(KeyDecoder, LinuxConsoleProfile) {
  KeyParseOptions linux_console;
  linux_console.linux_console = true;
  expect_cases(
      {
          {CSI "[A", "3B00"},
          {CSI "[E", "3F00"},
          {CSI "17~", "4000"},
          {CSI "21~", "4400"},
          {CSI "23~", "5400"},
          {CSI "24~", "5500"},
          {CSI "25~", "5600"},
          {CSI "34~", "5D00"},
          {CSI "1~", "4700"},
          {CSI "4~", "4F00"},
          {CSI "G", ""},
          {CSI "[F", ""},
          {"\x7f", "0E08"},
      },
      linux_console);
  // The xterm profile reads the Linux F1..F5 as well; CSI 23~ is F11 there.
  expect_cases({{CSI "[B", "3C00"}, {CSI "23~", ""}});
}

// The roles swap: by default 08 gives 2308 and 7F gives 0E08.
TEST(KeyDecoder, EraseByteDecidesWhichByteIsBackspace) {
  KeyParseOptions bs;
  bs.erase_byte = 0x08;
  expect_cases({{"\x08", "0E08"}, {"\x7f", "0E7F"}}, bs);
}

TEST(KeyDecoder, LoneEscapeWaitsToSettle) {
  KeyDecoder d({}, BiosKeyMap());
  const uint8_t esc[] = {0x1B};
  d.feed(esc, 100);
  EXPECT_FALSE(d.next(100));
  EXPECT_EQ(d.settle_deadline(), 100 + KeyDecoder::kSettleMs);
  // The wait ends exactly at the deadline: nothing at 129, the key at 130.
  EXPECT_FALSE(d.next(100 + KeyDecoder::kSettleMs - 1));
  EXPECT_EQ(d.next(100 + KeyDecoder::kSettleMs), 0x011B);
  EXPECT_FALSE(d.settle_deadline());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsJoined) {
  KeyDecoder d({}, BiosKeyMap());
  auto feed = [&](std::string_view s, int64_t t) {
    d.feed(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), t);
  };
  // The three pieces span 45 ms, more than the settle time, yet join because each feed restarts
  // the wait.
  feed(CSI, 0);
  EXPECT_FALSE(d.next(20));
  feed("1;5", 20);
  EXPECT_FALSE(d.next(45));  // 25 ms after the last bytes: still waiting
  feed("D", 45);
  EXPECT_EQ(d.next(45), 0x7300);

  feed("\xc3", 100);
  EXPECT_FALSE(d.next(110));
  feed("\xa9", 110);
  EXPECT_EQ(d.next(110), 0x0082);

  // An unfinished sequence that settles is dropped whole.
  feed(CSI "1;5", 200);
  EXPECT_FALSE(d.next(200 + KeyDecoder::kSettleMs));
  feed("x", 300);
  EXPECT_EQ(d.next(300), 0x2D78);
}

// One decoder runs through the whole test, so each step starts from the lock states the previous
// one left.
TEST(KeyDecoder, LockTogglesAndEvidence) {
  KeyDecoder d({}, BiosKeyMap());
  EXPECT_EQ(d.locks().flags(), kNumLockFlag);

  EXPECT_EQ(hex(decode(CSI "23;2~" CSI "1;2A" SS3 "x", {}, &d)), "4838 4838");
  // S-F11 turned Num Lock off, so Shift+Up gave the keypad word; the SS3
  // digit showed the terminal's Num Lock is on again.
  EXPECT_TRUE(d.locks().num_lock);
  EXPECT_EQ(hex(decode(CSI "1;2A", {}, &d)), "4800");

  // Keypad 5 as a cursor key means Num Lock is off.
  EXPECT_EQ(hex(decode(CSI "E" CSI "1;2D" CSI "1;2E", {}, &d)), "4B34 4C35");
  EXPECT_FALSE(d.locks().num_lock);

  // Shift+F12 flips Caps Lock and Ctrl+F12 flips Scroll Lock; both are used up without a word.
  EXPECT_EQ(hex(decode(CSI "24;2~" CSI "24;5~", {}, &d)), "");
  EXPECT_EQ(d.locks().flags(), kCapsLockFlag | kScrollLockFlag);

  // Lock bits of the kitty protocol: 1 + 128 Num Lock, 1 + 64 Caps Lock.
  EXPECT_EQ(hex(decode(CSI "97;129u", {}, &d)), "1E61");
  // The bits set Num Lock and clear Caps Lock together; Scroll Lock is not part of this evidence
  // and stays on.
  EXPECT_EQ(d.locks().flags(), kNumLockFlag | kScrollLockFlag);
  EXPECT_EQ(hex(decode(CSI "97;65u", {}, &d)), "1E61");
  EXPECT_EQ(d.locks().flags(), kCapsLockFlag | kScrollLockFlag);

  // Each Ins key toggles the insert state.
  EXPECT_EQ(hex(decode(CSI "2~", {}, &d)), "5200");
  EXPECT_TRUE(d.locks().insert);
  EXPECT_EQ(hex(decode(CSI "2~", {}, &d)), "5200");
  EXPECT_FALSE(d.locks().insert);
}

}  // namespace
}  // namespace zq
