/*
 * Tests the trailer codec against bytes laid out by hand, so that an error shared by the encoder
 * and decoder cannot hide. A payload is built at fixed offsets, wrapped in header, checksum,
 * length and end mark, and placed behind a few image bytes before it is decoded. One test follows
 * a sound trailer through decoding and back to identical bytes, one feeds files that lack the end
 * mark, and one damages a single aspect at a time and expects a message naming it.
 */
#include "builders/defaults_trailer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string_view>

#include "platform/coding.h"

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

// A version 1 payload written from the format table, offset by offset.
Bytes hand_made_payload() {
  // Blanks everywhere mean the texts below need only their count and characters; the rest of each
  // field is already padded as the format wants.
  Bytes p(862, ' ');
  auto text = [&](size_t at, uint8_t width, std::string_view s) {
    // The count byte is the field's full width, not the length of s, because the decoder rejects
    // any other count. s must fit in width, or it would overwrite the next field.
    p[at] = width;
    std::memcpy(p.data() + at + 1, s.data(), s.size());
  };
  text(0, 46, "Kein Speicher");
  text(47, 36, "Freigabefehler");
  text(84, 20, "Nicht gefunden:");
  text(105, 48, "Pfad eingeben oder Esc");
  text(154, 15, "Neuer Bericht");
  text(170, 41, "DRUCKER PRUEFEN");
  text(212, 12, "DDMYZ9.99.99");
  text(225, 9, "THMSZ9h99");
  text(235, 46, "SHOP.STR");
  text(282, 46, "ZQ.SYS");
  std::memcpy(p.data() + 329, "  .  .      h  ", 15);
  p[344] = 1;  // day, month, year
  p[345] = ',';
  p[346] = '.';
  // Both tables map each byte to itself, so a decoded table is easy to recognise.
  for (int i = 0; i < 256; ++i) p[347 + i] = p[603 + i] = static_cast<uint8_t>(i);
  p[859] = 3;
  // Run mode and fixed-database flag have to agree, or the payload is refused.
  p[860] = 1;
  p[861] = 1;
  return p;
}

// Header, payload, checksum, length and end mark around `payload`.
Bytes wrap(const Bytes& payload) {
  // The last two zeros hold the payload length, filled in on the next line; 862 is stored as 5E
  // 03.
  Bytes t = {'Z', 'Q', '2', '6', 'Y', 'D', 'E', 'F', 1, 0, 0, 0};
  put_u16(t.data() + 10, static_cast<uint16_t>(payload.size()));
  t.insert(t.end(), payload.begin(), payload.end());
  // Taken before the footer is added, so it covers exactly the header and payload, 874 bytes for a
  // version 1 payload.
  const uint32_t checksum = trailer_checksum(t);
  t.resize(t.size() + 8);
  put_u32(t.data() + t.size() - 8, checksum);
  // The stored length counts the end mark that is appended next: 882 bytes so far plus 8 gives
  // 890.
  put_u32(t.data() + t.size() - 4, static_cast<uint32_t>(t.size() + 8));
  for (char c : std::string_view("ZQ26YEND")) t.push_back(static_cast<uint8_t>(c));
  return t;
}

// Bytes in front of the trailer make the decoder find its start by the stored length, not at the
// beginning of the input.
Bytes with_image(const Bytes& trailer) {
  Bytes file = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

TEST(DefaultsTrailer, AHandMadeTrailerDecodesAndEncodesToTheSameBytes) {
  const std::string_view check = "123456789";
  EXPECT_EQ(
      trailer_checksum({reinterpret_cast<const uint8_t*>(check.data()), check.size()}),
      0xCBF43926u)
      << "the standard CRC-32 check value";

  const Bytes trailer = wrap(hand_made_payload());
  // 12 header bytes, 862 of payload and 16 of footer.
  ASSERT_EQ(trailer.size(), 890u);
  const DecodedTrailer d = decode_defaults_trailer(with_image(trailer));
  ASSERT_EQ(d.kind, DecodedTrailer::Kind::kValid) << d.problem;
  EXPECT_EQ(d.trailer_bytes, 890u);
  const ProgramDefaults& v = d.defaults;
  EXPECT_EQ(v.not_enough_memory, fixed_text("Kein Speicher", 46));
  // The padding is kept by decoding: 15 characters and 5 blanks fill the width of 20.
  EXPECT_EQ(v.cant_find, "Nicht gefunden:     ");
  EXPECT_EQ(trimmed_text(v.enter_pathname), "Pfad eingeben oder Esc");
  EXPECT_EQ(trimmed_text(v.date_picture), "DDMYZ9.99.99");
  EXPECT_EQ(trimmed_text(v.time_picture), "THMSZ9h99");
  EXPECT_EQ(trimmed_text(v.structure_file_name), "SHOP.STR");
  EXPECT_EQ(std::string(v.clock_template.begin(), v.clock_template.end()),
            "  .  .      h  ");
  EXPECT_EQ(v.date_order, 1);
  EXPECT_EQ(v.decimal_point, ',');
  EXPECT_EQ(v.thousands_separator, '.');
  EXPECT_EQ(v.upper_case['a'], 'a');
  EXPECT_EQ(v.structure_cache_size, 3);
  EXPECT_EQ(v.run_mode, 1);
  EXPECT_TRUE(v.fixed_database);
  // Equality here also covers the padding, count bytes, checksum and stored length.
  EXPECT_EQ(encode_defaults_trailer(v), trailer);
}

TEST(DefaultsTrailer, AFileWithoutTheEndMarkCarriesNone) {
  // The first two files are shorter than the end mark, the third is long enough but ends
  // differently, and the 5000 zeros exceed kMaxTrailerBytes, so only their last 4096 are looked
  // at.
  for (const Bytes& file : {Bytes{}, Bytes{'Z', 'Q'}, with_image({}), Bytes(5000, 0)}) {
    const DecodedTrailer d = decode_defaults_trailer(file);
    EXPECT_EQ(d.kind, DecodedTrailer::Kind::kNone);
    EXPECT_EQ(d.defaults.cant_find, ProgramDefaults().cant_find);
  }
}

TEST(DefaultsTrailer, DamageIsRefusedWithWhatWasWrong) {
  // A case sets one of the two hooks. A change made in the payload gets a matching checksum and so
  // reaches the value checks, while a change made to the finished trailer meets the frame checks
  // or the checksum.
  struct Case {
    const char* what;
    std::function<void(Bytes& payload)> in_payload;  // checksum made to fit
    std::function<void(Bytes& trailer)> in_trailer;  // after the checksum
    const char* problem;
  };
  // Footer offsets are 874 for the checksum and 878 for the length. The decoder checks the frame
  // before the checksum, so version 2 is reported as such although the checksum no longer fits
  // either. The flipped byte turns the blank in "Nicht gefunden:" into a zero, yet the checksum is
  // what gets reported, since it is compared before any text is decoded.
  const Case cases[] = {
      {"a flipped byte", nullptr, [](Bytes& t) { t[12 + 90] ^= 0x20; }, "checksum"},
      {"a flipped checksum", nullptr, [](Bytes& t) { t[874] ^= 1; }, "checksum"},
      {"version 2", nullptr, [](Bytes& t) { t[8] = 2; }, "version 2"},
      {"no start mark", nullptr, [](Bytes& t) { t[0] = 'X'; }, "start mark"},
      {"a length past the file", nullptr,
       [](Bytes& t) { put_u32(t.data() + 878, 5000); }, "length 5000"},
      {"a length below the frame", nullptr,
       [](Bytes& t) { put_u32(t.data() + 878, 3); }, "length 3"},
      {"a payload length that does not fit", nullptr, [](Bytes& t) { t[10] = 0x50; },
       "payload length"},
      {"a count that is not the width", [](Bytes& p) { p[84] = 11; }, nullptr,
       "count 11"},
      {"a zero byte in a text", [](Bytes& p) { p[50] = 0; }, nullptr, "zero byte"},
      {"a date picture of a number",
       [](Bytes& p) { std::memcpy(&p[213], "G999        ", 12); }, nullptr,
       "date picture"},
      {"a time picture of a date",
       [](Bytes& p) { std::memcpy(&p[226], "DMDYZ9/99", 9); }, nullptr, "time picture"},
      {"a blank system file name", [](Bytes& p) { std::memset(&p[283], ' ', 46); },
       nullptr, "system file name is blank"},
      {"date order 4", [](Bytes& p) { p[344] = 4; }, nullptr, "date order 4"},
      {"a semicolon for the point", [](Bytes& p) { p[345] = ';'; }, nullptr,
       "decimal point"},
      {"the same character twice", [](Bytes& p) { p[346] = ','; }, nullptr,
       "decimal point"},
      {"cache size 5", [](Bytes& p) { p[859] = 5; }, nullptr, "cache size 5"},
      {"run mode 3",
       [](Bytes& p) {
         // Both bytes change together, leaving the value 3 as the only thing wrong and not a
         // mismatch between them.
         p[860] = 3;
         p[861] = 3;
       },
       nullptr, "run mode 3"},
      {"a flag against the run mode", [](Bytes& p) { p[861] = 0; }, nullptr,
       "fixed-database flag"},
  };
  for (const Case& c : cases) {
    // A fresh payload for each case keeps one case's damage out of the next.
    Bytes payload = hand_made_payload();
    // An unset hook is an empty std::function, which would throw if called.
    if (c.in_payload) c.in_payload(payload);
    Bytes trailer = wrap(payload);
    if (c.in_trailer) c.in_trailer(trailer);
    const DecodedTrailer d = decode_defaults_trailer(with_image(trailer));
    EXPECT_EQ(d.kind, DecodedTrailer::Kind::kDamaged) << c.what;
    EXPECT_NE(d.problem.find(c.problem), std::string::npos)
        << c.what << ": " << d.problem;
    // Decoding fills the fields in order, so in the run mode case the texts had already been read
    // when the error was found. The result must still hold the delivered text, because a refused
    // trailer contributes no values.
    EXPECT_EQ(d.defaults.cant_find, ProgramDefaults().cant_find)
        << c.what << ": defaults kept";
  }
  // Only the end mark left: cut short.
  EXPECT_EQ(decode_defaults_trailer(Bytes{'Z', 'Q', '2', '6', 'Y', 'E', 'N', 'D'}).kind,
            DecodedTrailer::Kind::kDamaged);
}

}  // namespace
}  // namespace zq
