/*
 * Converts one imported value to the stored form of its field and writes it into the record
 * buffer. Long texts go to the text store and leave a pointer; other values are checked against
 * the field's cached picture first. Dates and numbers are also read back after writing, to see
 * whether the field kept them. A refusal found that way leaves the buffer already changed, so a
 * caller cannot count on the old field value after an error.
 */
#include "exchange/import_values.h"

#include <algorithm>

#include "records/field_value.h"
#include "storage/content_stream.h"
#include "values/date_time_format.h"
#include "values/number_format.h"

namespace zq {

namespace {

std::string_view trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Characters a number can be written with through `picture`: digits,
// signs, the point and the separator, the credit and debit suffixes, and
// the picture's own characters (a currency sign, a percent sign).
bool number_characters(std::string_view text, const Picture& picture) {
  // At least one digit is required, so a lone sign or a lone "CR" is refused.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::all_of(text.begin(), text.end(), [&](char ch) {
    const auto c = static_cast<uint8_t>(ch);
    if ((c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '(' ||
        c == ')' || c == picture.decimal_point || c == picture.thousands_separator) {
      return true;
    }
    if (picture.has_credit_suffix() &&
        std::string_view("CRDBcrdb").find(ch) != std::string_view::npos)
      return true;
    // Capitals from the layout do not count as number characters, so one in the value is refused
    // unless the credit and debit test above let it through.
    return picture.layout.find(ch) != std::string::npos && !(c >= 'A' && c <= 'Z');
  });
}

// The picture can show the number: no more integer digits than it has
// positions for, and no minus sign unless it shows one.
bool picture_shows(const PackedDecimal& number, const Picture& picture) {
  // Other kinds have no digit positions to check here; the read-back after storing still applies
  // to them.
  if (picture.kind != PictureKind::kEditedNumber) return true;
  PackedDecimal size = number;
  if (decimal_sign(size)) {
    if (!picture.allows_negative()) return false;
    decimal_negate(size);
  }
  // With 5 digit positions and 2 decimals, 3 integer positions remain and the limit is 1000:
  // 999.99 passes and 1000 is refused.
  const int integer_positions = picture.digit_positions - picture.decimals;
  const PackedDecimal limit = decimal_parse("1" + std::string(integer_positions, '0'));
  return decimal_compare(size, limit) < 0;
}

std::vector<uint8_t> long_text_stream(std::string_view value) {
  ContentWriter writer;
  size_t from = 0;
  for (size_t at = value.find('\n'); at != std::string_view::npos;
       at = value.find('\n', from)) {
    writer.text(value.substr(from, at - from)).line_break();
    from = at + 1;
  }
  // What follows the last line feed, or the whole value when it has none. For "a\nb\n" this is an
  // empty text after the second break.
  writer.text(value.substr(from));
  return writer.finish();
}

}  // namespace

std::string put_imported_value(Storage& storage, const PanelDefinition& panel,
                               const FieldEntry& field, std::span<uint8_t> record,
                               std::string_view value, FieldPictures& pictures,
                               std::vector<uint32_t>& texts) {
  const NationalSettings& national = pictures.national();
  const std::string name = "field " + std::to_string(field.number);
  if (field.is_long_text()) {
    // An empty long text is stored as pointer 0, with nothing put into the text store.
    if (value.empty()) {
      set_field_integer(field, record, 0);
      return {};
    }
    const uint32_t pointer = storage.text_store().store(long_text_stream(value));
    texts.push_back(pointer);
    set_field_integer(field, record, pointer);
    return {};
  }
  const Picture& picture = pictures.of(panel, field);
  if (field.storage_class() == kTextClass) {
    // For a value of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, which
    // leaves an empty text. Leading blanks stay, unlike in numbers and dates.
    std::string text(value.substr(0, value.find_last_not_of(' ') + 1));
    if (static_cast<int>(text.size()) > field.size()) return name + ": text too long";
    if (picture.letter == 'U') {
      for (char& c : text)
        c = static_cast<char>(national.upper(static_cast<uint8_t>(c)));
    }
    set_field_text(field, record, text);
    return {};
  }
  const std::string_view text = trimmed(value);
  if (picture.kind == PictureKind::kDateTime) {
    if (text.empty()) {
      set_field_integer(field, record, 0);
      return {};
    }
    const std::optional<uint32_t> v =
        parse_date_time(text, picture, field_year_window(panel, field));
    if (!v) return name + (picture.is_time() ? ": not a time" : ": not a date");
    set_field_integer(field, record, *v);
    // Reading the value back shows whether the field is wide enough, since a narrower one would
    // return something else.
    if (field_integer(field, record) != static_cast<int64_t>(*v))
      return name + ": the value does not fit the field";
    return {};
  }
  if (text.empty()) {
    // A blank number is stored as zero, before the digit test that would refuse it.
    set_field_decimal(field, record, kDecimalZero);
    return {};
  }
  if (!picture.is_number() || !number_characters(text, picture))
    return name + ": not a number";
  const PackedDecimal number = parse_number(text, picture);
  // Checked before storing, because a field can often hold more digits than its picture shows.
  if (!picture_shows(number, picture))
    return name + ": the number is too large for its picture";
  set_field_decimal(field, record, number);
  // Any change made by storing, in the integer part or in the decimals, shows up as a difference
  // here.
  if (decimal_compare(field_decimal(field, record), number) != 0)
    return name + ": the number does not fit the field";
  return {};
}

}  // namespace zq
