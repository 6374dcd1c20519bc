/*
 * Converts field values between records and the text of transactions, in both directions.
 * append_field_value takes a field out of a record and writes it in the form its class and picture
 * give; put_field_value takes a value the reader made, chooses the form by the same rules, and
 * stores it or returns the reason it cannot. Both sides have to stay in step: a scaled number, the
 * order year/month/day and the order hours:minutes:seconds are written here and parsed here. Long
 * text passes through content streams kept in the text store.
 */
#include "exchange/transaction_values.h"

#include <charconv>

#include "records/field_value.h"
#include "storage/content_stream.h"
#include "values/calendar.h"
#include "values/number_format.h"
#include "values/picture.h"

namespace zq {

namespace {

// Digits a number keeps before or after the point in its plain form.
constexpr int kPlainDigits = 14;

// Attribute bits of the bold attribute, and the start/end bit of an
// attribute change (bit 0 of its data byte 4).
constexpr uint8_t kBoldBits = 1;
constexpr uint8_t kUnderlineBits = 2;
constexpr size_t kAttributeStartByte = 4;

std::string trim_left(std::string s) {
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

void append_decimal(std::string& out, int n) { out += std::to_string(n); }

// Takes the digits at the front of `text` and leaves the rest for the caller. On failure `text` is
// unchanged; no digits, a negative number and one too large for an int all fail.
bool read_int(std::string_view& text, int& value) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  if (r.ec != std::errc() || value < 0) return false;
  text.remove_prefix(static_cast<size_t>(r.ptr - text.data()));
  return true;
}

// "a<sep>b<sep>c" with three numbers and nothing else.
bool read_triple(std::string_view text, char separator, int (&parts)[3]) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (text.empty() || text[0] != separator) return false;
      text.remove_prefix(1);
    }
    if (!read_int(text, parts[i])) return false;
  }
  // Anything left after the third number refuses the text, so "2026/12/5x" is no date.
  return text.empty();
}

}  // namespace

namespace {

// REQUIRES: the field is no long text or text; `picture` is its picture.
ValueForm form_of_picture(const Picture& picture) {
  if (picture.is_date()) return ValueForm::kDate;
  if (picture.is_time()) return ValueForm::kTime;
  return ValueForm::kNumber;
}

}  // namespace

// A plain value has no stored stream, so one is built at each call; empty text gives an empty
// stream.
std::vector<uint8_t> TransactionValue::content() const {
  if (!plain) return stream;
  return ContentWriter().text(text).finish();
}

ValueForm value_form(const PanelDefinition& panel, const FieldEntry& field,
                     const NationalSettings& national) {
  if (field.is_long_text()) return ValueForm::kLongText;
  if (field.storage_class() == kTextClass) return ValueForm::kText;
  return form_of_picture(field_picture(panel, field, national));
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == '"') {
      out += "\"\"";
    } else if (c < 32) {
      out += "\"\\";
      out += static_cast<char>(c + 64);
    } else {
      out += ch;
    }
  }
  out += '"';
}

// Writes the number plainly when its size allows, otherwise as "E", a power of ten, a blank and
// the number scaled to one digit before the point. The exponent counts the digits before the
// point: 1.5 times 10^19 has exponent 20, is scaled by 1 - 20 = -19 to 1.5, and becomes "E19 1.5".
std::string transaction_number(const PackedDecimal& value,
                               const NationalSettings& national) {
  static constexpr std::string_view kFitted = "FN16";
  const Picture fitted = picture_parse(kFitted, national, PictureUse::kReport);
  const int exponent = decimal_exponent(value);
  // Places needed after the point: 0.025 has two significant digits and exponent -1, so 2 + 1 = 3,
  // and it stays plain.
  const int places = decimal_significant_digits(value) - exponent;
  if (decimal_is_zero(value) ||
      (exponent <= kPlainDigits && (exponent >= 0 || places <= kPlainDigits))) {
    return trim_left(format_number(value, fitted));
  }
  PackedDecimal scaled = value;
  decimal_scale(scaled, 1 - exponent);
  return "E" + std::to_string(exponent - 1) + " " +
         trim_left(format_number(scaled, fitted));
}

// `value` is set only on success. The text is checked in full before decimal_parse sees it, so
// blanks, a second point or a trailing letter are refused.
bool parse_transaction_number(std::string_view text, const NationalSettings& national,
                              PackedDecimal& value) {
  int scale = 0;
  if (!text.empty() && text[0] == 'E') {
    text.remove_prefix(1);
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    // The limit on the scale and the blank after it are checked before the number itself: "E5" and
    // "E5x" both fail here.
    if (!read_int(text, scale) || scale > PackedDecimal::kMaxExponent + kPlainDigits ||
        text.empty() || text[0] != ' ') {
      return false;
    }
    text.remove_prefix(1);
    if (negative) scale = -scale;
  }
  // [-]digits[point digits], the point national or "."
  size_t at = text.empty() || text[0] != '-' ? 0 : 1;
  size_t digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const auto c = static_cast<uint8_t>(text[at]);
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (!point && (c == national.decimal_point_char || c == '.')) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // At most one point got through the loop, so a "." in the text is that point; otherwise the
  // national character is passed on.
  const uint8_t decimal_point =
      text.find('.') != std::string_view::npos ? '.' : national.decimal_point_char;
  value = decimal_parse(text, decimal_point);
  if (scale != 0 && !decimal_is_zero(value)) decimal_scale(value, scale);
  return true;
}

void append_field_value(std::string& out, Storage& storage,
                        const PanelDefinition& panel, const FieldEntry& field,
                        std::span<const uint8_t> record,
                        const NationalSettings& national) {
  switch (value_form(panel, field, national)) {
    case ValueForm::kText: {
      std::span<const uint8_t> b = field_bytes(field, record);
      // Trailing blanks are dropped before quoting, so a field of blanks is written as an empty
      // pair of quotes.
      std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      append_quoted(out, text);
      return;
    }
    case ValueForm::kNumber:
      append_quoted(out, transaction_number(field_decimal(field, record), national));
      return;
    case ValueForm::kDate: {
      const CalendarDate d =
          day_number_to_date(static_cast<DayNumber>(field_integer(field, record)));
      out += '"';
      append_decimal(out, d.year);
      out += '/';
      append_decimal(out, d.month);
      out += '/';
      append_decimal(out, d.day);
      out += '"';
      return;
    }
    case ValueForm::kTime: {
      const int64_t s = field_integer(field, record);
      out += '"';
      // The field counts seconds: 33450 is written as 9:17:30, without leading zeros.
      append_decimal(out, static_cast<int>(s / 3600));
      out += ':';
      append_decimal(out, static_cast<int>(s / 60 % 60));
      out += ':';
      append_decimal(out, static_cast<int>(s % 60));
      out += '"';
      return;
    }
    case ValueForm::kLongText:
      break;
  }
  // A long text field holds a pointer to its text, and 0 means none. The stream then stays empty
  // and the value ends up as "\"\"" below.
  const uint32_t pointer = static_cast<uint32_t>(field_integer(field, record));
  std::vector<uint8_t> stream;
  if (pointer != 0) {
    const Storage::TextLocation at = storage.locate_text(pointer);
    const std::span<const uint8_t> data = at.store.read(at.pointer).data();
    stream.assign(data.begin(), data.end());
  }
  bool any = false;
  ContentReader reader(stream);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    switch (item.kind) {
      case ContentItem::Kind::kRun:
        append_quoted(
            out, {reinterpret_cast<const char*>(item.bytes.data()), item.bytes.size()});
        out += "\r\n";
        any = true;
        break;
      case ContentItem::Kind::kLineBreak:
        out += " CR ";
        any = true;
        break;
      case ContentItem::Kind::kCode:
        // The length is tested first because the start/end bit lies in byte 4. A code of another
        // kind is left out of the transaction.
        if (item.bytes.size() > kAttributeStartByte &&
            item.bytes[0] == kAttributeCodeKind) {
          out += ' ';
          out += item.bytes[1] == kBoldBits ? 'B' : 'U';
          out += (item.bytes[kAttributeStartByte] & 1) ? 'F' : 'O';
          out += ' ';
          any = true;
        }
        break;
      case ContentItem::Kind::kEnd:
        break;
    }
  }
  // Nothing was written for the text, so an empty quoted value stands in for it and the field
  // number is still followed by a value.
  if (!any) out += "\"\"";
}

// Returns an empty string when the value is stored and a reason with the field number when it is
// refused. The record may already have been written to by then, since numbers and times are stored
// first and compared afterwards. Pointers of long texts newly put into the text store are added to
// `texts`.
std::string put_field_value(Storage& storage, const PanelDefinition& panel,
                            const FieldEntry& field, std::span<uint8_t> record,
                            const TransactionValue& value, FieldPictures& pictures,
                            std::vector<uint32_t>& texts) {
  const NationalSettings& national = pictures.national();
  const std::string name = "field " + std::to_string(field.number);
  const ValueForm form = field.is_long_text()                     ? ValueForm::kLongText
                         : field.storage_class() == kTextClass ? ValueForm::kText
                                                               : form_of_picture(pictures.of(panel, field));
  if (form == ValueForm::kLongText) {
    if (value.damaged) return name + ": damaged long text";
    const std::vector<uint8_t> stream = value.content();
    ContentReader reader(stream);
    // An empty text is stored as pointer 0, with no object in the text store and nothing added to
    // `texts`.
    if (reader.at_end()) {
      set_field_integer(field, record, 0);
      return {};
    }
    const uint32_t pointer = storage.text_store().store(stream);
    texts.push_back(pointer);
    set_field_integer(field, record, pointer);
    return {};
  }
  // The remaining forms take one quoted run only; this also refuses damaged values, which are not
  // plain.
  if (!value.plain) return name + ": not one quoted value";
  switch (form) {
    case ValueForm::kText: {
      if (static_cast<int>(value.text.size()) > field.size())
        return name + ": text too long";
      std::string text = value.text;
      // The picture letter U stores the text in capitals, by the national settings.
      if (pictures.of(panel, field).letter == 'U') {
        for (char& c : text)
          c = static_cast<char>(national.upper(static_cast<uint8_t>(c)));
      }
      set_field_text(field, record, text);
      return {};
    }
    case ValueForm::kNumber: {
      PackedDecimal number;
      if (!parse_transaction_number(value.text, national, number))
        return name + ": not a number";
      set_field_decimal(field, record, number);
      // Reading the field back shows what it could keep; a number that lost digits or overflowed
      // compares unequal and is refused.
      if (decimal_compare(field_decimal(field, record), number) != 0) {
        return name + ": the number does not fit the field";
      }
      return {};
    }
    case ValueForm::kDate: {
      int ymd[3];
      if (!read_triple(value.text, '/', ymd)) return name + ": not a date";
      uint32_t day = 0;
      // 0/0/0 is the empty date and is stored as day 0 without asking the calendar. The text has
      // the year first, while date_to_day_number takes the day first.
      if (ymd[0] != 0 || ymd[1] != 0 || ymd[2] != 0) {
        const std::optional<DayNumber> n = date_to_day_number(ymd[2], ymd[1], ymd[0]);
        if (!n) return name + ": no such date";
        day = *n;
      }
      set_field_integer(field, record, day);
      return {};
    }
    case ValueForm::kTime: {
      int hms[3];
      if (!read_triple(value.text, ':', hms)) return name + ": not a time";
      const int64_t seconds = int64_t{hms[0]} * 3600 + hms[1] * 60 + hms[2];
      // The end of the day itself is allowed: 24:0:0 passes, 24:0:1 does not.
      if (hms[1] > 59 || hms[2] > 59 || seconds > kSecondsPerDay)
        return name + ": no such time";
      set_field_integer(field, record, seconds);
      if (field_integer(field, record) != seconds)
        return name + ": the time does not fit the field";
      return {};
    }
    case ValueForm::kLongText:
      break;
  }
  return {};
}

}  // namespace zq
