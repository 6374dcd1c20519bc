/*
 * Turns field values into key bytes whose plain byte order is the order wanted of the index.
 * build_index_key() first decides whether a record has a key at all, then build_key() fetches each
 * field through KeyFields and appends it, as key_part() for sorting or as append_typed() with a
 * type and length header. Numbers in the sort form pass through normalized() before they are
 * encoded, and texts through the collation's weights. The parts share one KeyBuffer, which
 * build_key() clears first.
 */
#include "storage/key_encoding.h"

#include <algorithm>

#include "platform/coding.h"
#include "storage/content_stream.h"
#include "storage/storage.h"
#include "storage/stored_integer.h"

namespace zq {

namespace {

constexpr uint8_t kBlank = ' ';

// A value whose digits are all zero is zero, whatever its byte 0 says; any
// other value gets its first digit non-zero, so that equal numbers give
// equal bytes.
PackedDecimal normalized(const PackedDecimal& x) {
  if (decimal_is_zero(x)) return kDecimalZero;
  int leading = 0;
  while (decimal_digit(x, leading) == 0) ++leading;
  if (leading == 0 && (x.bytes[0] & 0x7F) != 0) return x;
  // Each leading zero dropped lowers the exponent by one: digits 0, 0, 5 with exponent 3 become 5
  // with exponent 1. The search for the first non-zero digit ends because zero was ruled out
  // above.
  const int exponent = decimal_exponent(x) - leading;
  if (exponent < PackedDecimal::kMinExponent) return kDecimalZero;
  PackedDecimal y;
  for (int i = 0; i + leading < PackedDecimal::kDigits; ++i) {
    decimal_set_digit(y, i, decimal_digit(x, i + leading));
  }
  y.bytes[0] = static_cast<uint8_t>(
      (decimal_sign(x) ? 0x80 : 0) |
      (std::min(exponent, PackedDecimal::kMaxExponent) + PackedDecimal::kExponentBias));
  return y;
}

// A damaged definition's integer of another width keys as 0: the key
// stays well formed, and zqtool check names the definition.
int32_t stored_integer(std::span<const uint8_t> b) { return decode_stored_integer(b).value_or(0); }

PackedDecimal stored_decimal(std::span<const uint8_t> b) {
  return b.size() >= PackedDecimal::kSize ? PackedDecimal::from_bytes(b.data())
                                          : kDecimalZero;
}

// The value of a numeric field (value type above 3) as a decimal.
PackedDecimal decimal_value(const FieldValue& v) {
  switch (v.value_type) {
    case 4: return decimal_from_int32(stored_integer(v.bytes), v.byte3());
    case 5:
      // A code field without a digit count (a time) keeps all its digits.
      return v.byte3() == 0 ? decimal_from_int32(stored_integer(v.bytes), 0)
                            : decimal_from_digits(stored_integer(v.bytes), v.byte3());
    default: return stored_decimal(v.bytes);
  }
}

// Kind 0: trimmed, a 0 after a removed blank, collated.
void append_text(std::span<const uint8_t> text, const Collation& collation,
                 KeyBuffer& key) {
  size_t length = text.size();
  while (length > 0 && text[length - 1] == kBlank) --length;
  // One byte longer than the weights kept, so that the terminator still has room after 256 of
  // them; append() then cuts the part to what the key can hold.
  uint8_t part[KeyBuffer::kBytes + 1];
  const size_t kept = std::min<size_t>(length, KeyBuffer::kBytes);
  for (size_t i = 0; i < kept; ++i) part[i] = collation.weight(text[i]);
  size_t n = kept;
  // In a field of four bytes, "AB" and two blanks give two weights and the terminator, while
  // "ABCD" gives four weights and no terminator. An all-blank text gives the terminator alone.
  if (length < text.size()) part[n++] = collation.terminator();
  key.append(std::span<const uint8_t>(part, n));
}

// Kind 3: the first 78 characters of the long text, blank padded.
void append_long_text(std::span<const uint8_t> stream, const Collation& collation,
                      KeyBuffer& key) {
  uint8_t chars[KeyEncoding::kLongTextChars];
  // The blanks behind a short text are trimmed again by append_text(), which then ends the part
  // with the terminator.
  std::fill(std::begin(chars), std::end(chars), kBlank);
  size_t n = 0;
  walk_content_stream(stream, [&](std::span<const uint8_t> run, bool line_break) {
    if (line_break) {
      chars[n++] = 0;
    } else {
      for (uint8_t c : run) {
        if (n == std::size(chars)) break;
        chars[n++] = c;
      }
    }
    // Returning false stops the walk once the array is full; the line break branch relies on this,
    // as it stores without a check of its own.
    return n < std::size(chars);
  });
  append_text(chars, collation, key);
}

void append_typed(const FieldValue& v, KeyBuffer& key) {
  uint8_t value[PackedDecimal::kSize];
  // Cut to 255 bytes so that the length fits the one byte it has in the header.
  std::span<const uint8_t> bytes = v.bytes.first(std::min<size_t>(v.bytes.size(), 255));
  if (v.value_type > 3) {
    decimal_value(v).to_bytes(value);
    bytes = value;
  }
  const uint8_t head[3] = {static_cast<uint8_t>(v.value_type + 1),
                           static_cast<uint8_t>(v.value_type == 9 ? v.byte3() : 0),
                           static_cast<uint8_t>(bytes.size())};
  key.append(head);
  key.append(bytes);
}

}  // namespace

// Gives an empty span when the pointer is 0, the text is not located, its store's file is not open
// or the object is a placeholder; such a field then keys like a blank text. Otherwise the span
// views the object the store read, so it should be used before that object can change.
std::span<const uint8_t> stored_long_text(Storage& storage, uint32_t pointer) {
  if (pointer == 0) return {};
  Storage::TextLocation where = storage.locate_text(pointer);
  if (where.pointer == 0 || !storage.files().is_open(where.store.file_number())) return {};
  const ObjectBuffer& object = where.store.read(where.pointer);
  if (object.is_placeholder()) return {};
  return object.data();
}

// Positive numbers get the top bit of byte 0 set and negative ones have their bytes complemented,
// so that negatives sort first and, among them, the larger magnitude comes first.
int encode_signed_decimal(const PackedDecimal& value, uint8_t out[9]) {
  const PackedDecimal x = normalized(value);
  const bool negative = x.bytes[0] > 0x80;
  int trailing = 0;
  while (trailing < 7 && x.bytes[7 - trailing] == 0) ++trailing;
  const int kept = PackedDecimal::kSize - trailing;
  int n = 0;
  out[n++] = negative ? static_cast<uint8_t>(255 - x.bytes[0])
                      : static_cast<uint8_t>(x.bytes[0] ^ 0x80);
  for (int i = 1; i < kept; ++i) {
    // Adding 17 raises both packed digits by one, so a kept byte is never 0 and the closing byte
    // sorts outside their range. Digit bytes 0x12 0x50 followed by zeros give 0x23 0x61 0x00, and
    // for a negative number 0xDC 0x9E 0xFF.
    const auto b = static_cast<uint8_t>(x.bytes[i] + 17);
    out[n++] = negative ? static_cast<uint8_t>(255 - b) : b;
  }
  if (trailing > 0) out[n++] = negative ? 0xFF : 0x00;
  return n;
}

// Writes the integer digits as characters; sign and fraction take no part. A number whose digit
// count differs from digit_count gets a mark in front, lower the fewer digits it has: 42 with
// digit_count 6 gives kDigitCodeBase - 4, then "42", while 123456 gives its six digits alone.
int encode_digit_code(const PackedDecimal& value, int digit_count, uint8_t out[80]) {
  const PackedDecimal x = normalized(value);
  // A value below 1 has no integer digits.
  const int e = decimal_is_zero(x) ? 0 : std::max(decimal_exponent(x), 0);
  int n = 0;
  if (e != digit_count) {
    const int mark = KeyEncoding::kDigitCodeBase - (digit_count - e);
    out[n++] = static_cast<uint8_t>(std::clamp(mark, 0, 255));
  }
  for (int i = 0; i < e; ++i) {
    const int d = i < PackedDecimal::kDigits ? decimal_digit(x, i) : 0;
    out[n++] = static_cast<uint8_t>('0' + d);
  }
  return n;
}

void key_part(const FieldValue& v, KeyFields& fields, const Collation& collation,
              KeyBuffer& key) {
  switch (v.value_type) {
    case 0:
      append_text(v.bytes, collation, key);
      return;
    case 1:
      return;
    case 2:
    case 3:
      if (v.is_long_text()) {
        const uint32_t pointer = v.bytes.size() >= 3 ? get_u24(v.bytes.data()) : 0;
        append_long_text(fields.long_text(pointer), collation, key);
      } else {
        const uint8_t lo = v.bytes.size() > 0 ? v.bytes[0] : 0;
        const uint8_t hi = v.bytes.size() > 1 ? v.bytes[1] : 0;
        // Stored low byte first and keyed high byte first, so that byte order is number order:
        // 258, stored as 02 01, is keyed as 01 02. Missing bytes count as 0.
        const uint8_t part[2] = {hi, lo};
        key.append(part);
      }
      return;
    default:
      break;
  }
  uint8_t part[80];
  const PackedDecimal x = decimal_value(v);
  const bool digit_code = v.value_type == 5 || v.value_type == 9;
  const int n = digit_code ? encode_digit_code(x, v.byte3(), part)
                           : encode_signed_decimal(x, part);
  key.append(std::span<const uint8_t>(part, static_cast<size_t>(n)));
}

void build_key(std::span<const uint8_t> field_numbers, KeyForm form,
               KeyFields& fields, const Collation& collation, KeyBuffer& key) {
  key.clear();
  for (uint8_t number : field_numbers) {
    // Number 0 marks an unused place in the list, and later places are still looked at. A field
    // without a value, or holding a link marker, adds nothing to the key either.
    if (number == 0) continue;
    std::optional<FieldValue> v = fields.field_value(number);
    if (!v || v->kind() == FieldValue::kLinkMarkerKind) continue;
    if (form == KeyForm::kSort) {
      key_part(*v, fields, collation, key);
    } else {
      append_typed(*v, key);
    }
    if (key.full()) break;
  }
  if (form == KeyForm::kTyped && key.length > 0) {
    // Takes in one byte after the last part, which is 0 because clear() zeroed the buffer. A key
    // already at kMaxLength stays as it is.
    key.length = std::min(key.length + 1, KeyBuffer::kMaxLength);
  }
}

// Blanks count as empty only for value types 0 and 1. In the others 0x20 is data, so an integer 32
// stored as 20 00 is not empty. A value of no bytes is empty for every type.
bool is_empty_value(const FieldValue& v) {
  if (v.value_type <= 1) {
    return std::all_of(v.bytes.begin(), v.bytes.end(),
                       [](uint8_t c) { return c == kBlank || c == 0; });
  }
  return std::all_of(v.bytes.begin(), v.bytes.end(), [](uint8_t c) { return c == 0; });
}

// A conditional index keys a record only if at least one condition field holds a non-empty value;
// otherwise the result is false and the key is left cleared. True does not promise a non-empty
// key, since all key fields may be missing.
bool build_index_key(const IndexDefinition& index, KeyFields& fields,
                     const Collation& collation, KeyBuffer& key) {
  if ((index.flags & IndexDefinition::kConditional) != 0) {
    bool any = false;
    for (uint8_t number : index.condition_fields) {
      if (number == 0) continue;
      std::optional<FieldValue> v = fields.field_value(number);
      if (v && v->kind() != FieldValue::kLinkMarkerKind && !is_empty_value(*v)) {
        any = true;
        break;
      }
    }
    if (!any) {
      key.clear();
      return false;
    }
  }
  build_key(index.key_fields, KeyForm::kSort, fields, collation, key);
  return true;
}

}  // namespace zq
