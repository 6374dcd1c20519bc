// Fuzz target: pictures, number and date formatting, reading typed text
// back and number entry, on arbitrary pictures, values and keys.
//
// Input: a length byte and that many picture characters, 8 value bytes,
// then text that is both typed input and a key sequence.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/control.h"
#include "values/date_time_format.h"
#include "values/number_entry.h"
#include "values/number_format.h"
#include "values/picture.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t picture_length = data[0];
  if (size < 1 + picture_length + 8) return 0;
  std::string_view picture_text(reinterpret_cast<const char*>(data + 1), picture_length);
  const uint8_t* value_bytes = data + 1 + picture_length;
  std::string_view rest(reinterpret_cast<const char*>(value_bytes + 8),
                        size - 1 - picture_length - 8);

  zq::NationalSettings national;
  if (value_bytes[0] & 1) {
    national.decimal_point_char = ',';
    national.thousands_separator_char = '.';
  }
  const zq::PictureUse use = value_bytes[0] & 2 ? zq::PictureUse::kReport : zq::PictureUse::kField;
  try {
    (void)zq::picture_parse(picture_text, national, use);
  } catch (const zq::ErrorAbort& e) {
    check(e.number() == 183);
  }
  auto picture = zq::picture_try_parse(picture_text, national, use);
  if (!picture) return 0;

  if (picture->is_number()) {
    const zq::PackedDecimal x = zq::PackedDecimal::from_bytes(value_bytes);
    std::string text = zq::format_number(x, *picture);
    check(static_cast<int>(text.size()) == picture->width);
    (void)zq::parse_number(rest, *picture);
    if (picture->letter != 'F') {
      zq::NumberEntry entry(*picture, x);
      for (uint8_t c : rest) {
        // High bit: a command code 11..26, else a character.
        zq::EntryKey key = c & 0x80 ? zq::EntryKey::command(static_cast<uint8_t>(11 + c % 16))
                                    : zq::EntryKey::character(c);
        entry.press(key);
        check(static_cast<int>(entry.text().size()) == picture->width);
        check(entry.cursor() >= 0 && entry.cursor() < picture->width);
      }
      (void)entry.value();
      (void)entry.value_int32(value_bytes[1] % 10);
    }
  } else if (picture->kind == zq::PictureKind::kDateTime) {
    const uint32_t value = (value_bytes[1] | value_bytes[2] << 8 | value_bytes[3] << 16) % 70000;
    std::string text = zq::format_date_time(value, *picture);
    check(static_cast<int>(text.size()) == picture->width);
    auto parsed = zq::parse_date_time(rest, *picture, value_bytes[4] % 100);
    if (parsed) check(*parsed <= (picture->is_date() ? zq::kLastDayNumber : zq::kSecondsPerDay));
  }
  return 0;
}
