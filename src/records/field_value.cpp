/*
 * Turns a field's bytes in a record into numbers, text and screen sizes, and typed text back into
 * bytes. The readers and writers get their bytes through field_bytes, so a field that takes no
 * room or runs past the record reads as an empty value and is not written. Display and typed input
 * first get the field's picture; the storage class and then the picture decide between text, date
 * and number handling. Nothing is kept between calls, and the record stays the caller's.
 */
#include "records/field_value.h"

#include <algorithm>

#include "platform/control.h"
#include "storage/stored_integer.h"
#include "values/date_time_format.h"
#include "values/number_format.h"

namespace zq {

int implied_decimals(const FieldEntry& field) {
  // With the type modifier byte 3 counts digit positions (whole numbers,
  // dates, times); without it, the decimals of a number.
  if (!field.is_integer() || (field.flags & FieldEntry::kTypeModifier)) return 0;
  // With byte 3 = 2, a stored 1234 stands for 12.34.
  return field.length;
}

std::span<const uint8_t> field_bytes(const FieldEntry& field, std::span<const uint8_t> record) {
  if (!field.is_stored()) return {};
  const size_t at = field.record_offset;
  const size_t n = static_cast<size_t>(field.size());
  // The sum is at most 65535 + 255, so it cannot wrap. A field that ends even one byte past the
  // record is refused whole, not cut.
  if (at + n > record.size()) return {};
  return record.subspan(at, n);
}

// Applies the same bounds as the reading overload; the setters rely on the empty span to leave the
// record untouched.
std::span<uint8_t> field_bytes(const FieldEntry& field, std::span<uint8_t> record) {
  if (!field.is_stored()) return {};
  const size_t at = field.record_offset;
  const size_t n = static_cast<size_t>(field.size());
  if (at + n > record.size()) return {};
  return record.subspan(at, n);
}

namespace {

// Classes 16, 20 and 24 would be binary numbers of 5 to 7 bytes, which no
// field is made with.
void refuse_odd_integer_class(const FieldEntry& field) {
  const uint8_t c = field.storage_class();
  // is_integer() is false for these classes, so without this check they would quietly read as 0.
  if (c == 16 || c == 20 || c == 24) error_abort(kIntegerSizeError);
}

}  // namespace

int64_t field_integer(const FieldEntry& field, std::span<const uint8_t> record) {
  // Checked before the bounds, so an odd class is an error even when the record is too short to
  // hold the field.
  refuse_odd_integer_class(field);
  std::span<const uint8_t> b = field_bytes(field, record);
  if (!field.is_integer() || b.empty()) return 0;
  const std::optional<int32_t> value = decode_stored_integer(b);
  // The next line dereferences the value, so this relies on error_abort not returning.
  if (!value) error_abort(kIntegerSizeError);  // a damaged definition
  return *value;
}

PackedDecimal field_decimal(const FieldEntry& field, std::span<const uint8_t> record) {
  refuse_odd_integer_class(field);
  std::span<const uint8_t> b = field_bytes(field, record);
  if (field.is_decimal() && b.size() == PackedDecimal::kSize) return PackedDecimal::from_bytes(b.data());
  if (field.is_integer()) {
    // The cast loses nothing: field_integer widened the value from 32 bits.
    return decimal_from_int32(static_cast<int32_t>(field_integer(field, record)),
                              implied_decimals(field));
  }
  return PackedDecimal{};
}

void set_field_integer(const FieldEntry& field, std::span<uint8_t> record, int64_t value) {
  std::span<uint8_t> b = field_bytes(field, record);
  if (!field.is_integer() || b.empty()) return;
  // The high bytes are dropped without an error: 70000 in a 2-byte field is stored as 70000 -
  // 65536 = 4464, and -1 as 65535. The default case is 4 bytes, the one other size is_integer()
  // admits.
  switch (b.size()) {
    case 2: put_u16(b.data(), static_cast<uint16_t>(value)); break;
    case 3: put_u24(b.data(), static_cast<uint32_t>(value) & kMaxU24); break;
    default: put_i32(b.data(), static_cast<int32_t>(value)); break;
  }
}

void set_field_decimal(const FieldEntry& field, std::span<uint8_t> record,
                       const PackedDecimal& value) {
  std::span<uint8_t> b = field_bytes(field, record);
  if (field.is_decimal() && b.size() == PackedDecimal::kSize) {
    value.to_bytes(b.data());
  } else if (field.is_integer()) {
    // The value is scaled up before it is stored: 12.34 with two implied decimals becomes the
    // integer 1234, which field_decimal scales back.
    set_field_integer(field, record, decimal_to_scaled_int32(value, implied_decimals(field)));
  }
}

void set_field_text(const FieldEntry& field, std::span<uint8_t> record, std::string_view text) {
  std::span<uint8_t> b = field_bytes(field, record);
  if (field.storage_class() != kTextClass) return;
  // Blanks go in first so that a shorter text leaves nothing of the old value behind: "AB" in a
  // 5-byte field ends with three blanks.
  std::fill(b.begin(), b.end(), ' ');
  std::copy_n(text.begin(), std::min(text.size(), b.size()), b.begin());
}

bool field_is_empty(const FieldEntry& field, std::span<const uint8_t> record) {
  std::span<const uint8_t> b = field_bytes(field, record);
  if (field.storage_class() == kTextClass) {
    // all_of is true for no bytes, so a field without room in the record counts as empty.
    return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == ' '; });
  }
  if (field.is_decimal() && b.size() == PackedDecimal::kSize) {
    // Decimals are compared by value, not byte by byte as the integers below are.
    return decimal_is_zero(PackedDecimal::from_bytes(b.data()));
  }
  return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
}

std::vector<uint8_t> empty_record(const PanelDefinition& panel) {
  std::vector<uint8_t> record(static_cast<size_t>(panel.record_length()), 0);
  // The zero fill already suits the numbers, so just the text fields need a second pass; those
  // that take no room yield an empty span and change nothing.
  panel.for_each_field([&](const FieldEntry& e) {
    if (e.storage_class() == kTextClass) {
      std::span<uint8_t> b = field_bytes(e, std::span<uint8_t>(record));
      std::fill(b.begin(), b.end(), ' ');
    }
  });
  return record;
}

std::string field_picture_text(const PanelDefinition& panel, const FieldEntry& field) {
  if (std::string text = panel.picture(field); !text.empty()) return text;
  if (field.storage_class() == kTextClass) {
    // A text of length 5 gets "A5"; length 0 is raised to 1 and gets "A1".
    return "A" + std::to_string(std::max<int>(1, field.length));
  }
  return std::string(kDefaultNumberPicture);
}

Picture field_picture(const PanelDefinition& panel, const FieldEntry& field,
                      const NationalSettings& national) {
  // A stored picture must be usable (error 183 otherwise); a field
  // without one shows as its class suggests.
  if (const std::string text = panel.picture(field); !text.empty()) {
    return picture_parse(text, national);
  }
  // The result is dereferenced untested, so the defaults that field_picture_text builds must
  // themselves be valid pictures.
  return *picture_try_parse(field_picture_text(panel, field), national);
}

std::string field_display_text(const PanelDefinition& panel, const FieldEntry& field,
                               std::span<const uint8_t> record, const NationalSettings& national) {
  const Picture picture = field_picture(panel, field, national);
  if (field.storage_class() == kTextClass) {
    std::span<const uint8_t> b = field_bytes(field, record);
    std::string text(b.begin(), b.end());
    // Raises the case of the copy alone; the record keeps the letters as stored.
    if (picture.letter == 'U') {
      for (char& c : text) c = static_cast<char>(national.upper(static_cast<uint8_t>(c)));
    }
    return text;
  }
  if (picture.kind == PictureKind::kDateTime) {
    return format_date_time(static_cast<uint32_t>(field_integer(field, record)), picture);
  }
  if (picture.is_number()) return format_number(field_decimal(field, record), picture);
  // Any other picture shows the integer as stored, without its implied decimals: 1234 with two
  // decimals shows as "1234", not 12.34.
  return std::to_string(field_integer(field, record));
}

int field_year_window(const PanelDefinition& panel, const FieldEntry& field) {
  // One byte; the designer enters 0..99, and any larger byte from a file
  // only makes every two-digit year 20yy, which the calendar handles.
  std::optional<std::span<const uint8_t>> p = panel.property(field, kSmallNumberProperty);
  // An absent and an empty property both give 0, and since no two-digit year is below 0, each is
  // then 19yy. With 30, year 29 is 2029 and 30 is 1930.
  return p && !p->empty() ? (*p)[0] : 0;
}

bool set_field_from_text(const PanelDefinition& panel, const FieldEntry& field,
                         std::span<uint8_t> record, std::string_view text,
                         const NationalSettings& national) {
  const Picture picture = field_picture(panel, field, national);
  if (field.storage_class() == kTextClass) {
    // Refused here because set_field_text would cut the text without a word.
    if (static_cast<int>(text.size()) > field.size()) return false;
    set_field_text(field, record, text);
    return true;
  }
  if (picture.kind == PictureKind::kDateTime) {
    std::optional<uint32_t> v = parse_date_time(text, picture, field_year_window(panel, field));
    // Returns before any write, so a refused date leaves the old value in the record.
    if (!v) return false;
    set_field_integer(field, record, *v);
    return true;
  }
  set_field_decimal(field, record, parse_number(text, picture));
  return true;
}

FieldRectangle field_rectangle(const PanelDefinition& panel, const FieldEntry& field,
                               const NationalSettings& national) {
  // A stored rectangle wins over the picture, even for a link marker. Its first byte is the width
  // and its second the height, and a 0 becomes 1, so {0, 3} gives 1 by 3.
  if (auto r = panel.property(field, kRectangleProperty); r && r->size() >= 2) {
    return {std::max<int>(1, (*r)[0]), std::max<int>(1, (*r)[1])};
  }
  if (field.kind() == kLinkMarker) return {1, 1};
  const Picture picture = field_picture(panel, field, national);
  return {std::max(1, picture.width), std::max(1, picture.lines)};
}

}  // namespace zq
