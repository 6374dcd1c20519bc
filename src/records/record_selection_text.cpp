/*
 * Turns what a user types for one field into a selection condition, and a condition back into such
 * text. In both directions number values pass through a scratch record: one form is written into
 * the field and the other read from it, so the field's picture alone decides how a value is read
 * and shown. Typed text values take that route too, except those of a contains test, which stay as
 * typed.
 */
#include "records/record_selection_text.h"

#include <algorithm>

#include "records/field_value.h"

namespace zq {
namespace {

// Returns a view into the argument, so the caller's string must outlive it. Only blanks are
// dropped, not tabs. An all-blank text is handled first because the length could not be computed
// from npos.
std::string_view trim(std::string_view t) {
  const size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

bool is_text(const FieldEntry& f) { return f.storage_class() == kTextClass; }

// The value read through the field's picture, as it would be stored.
std::optional<SelectionCondition::Value> read_value(const PanelDefinition& panel,
                                                    const FieldEntry& field,
                                                    std::string_view text,
                                                    const NationalSettings& national) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  // A number needs a digit: the number reader takes anything as zero.
  if (!is_text(field) && std::none_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // The value is stored and read back, so the condition holds what a record would hold and not the
  // raw typing.
  std::vector<uint8_t> record = empty_record(panel);
  if (!set_field_from_text(panel, field, record, text, national)) return std::nullopt;
  if (!is_text(field)) return field_decimal(field, record);
  const std::string shown = field_display_text(panel, field, record, national);
  return std::string(trim(shown));
}

}  // namespace

bool takes_condition(const FieldEntry& field) {
  return field.is_stored() && !field.is_long_text() && !field.is_hidden();
}

ParsedCondition parse_condition(const PanelDefinition& panel, const FieldEntry& field,
                                std::string_view text,
                                const NationalSettings& national) {
  text = trim(text);
  // Blank comes before the field check: an untouched entry is valid and sets no condition, even
  // for a field that takes none.
  if (text.empty()) return {};
  if (!takes_condition(field)) return {false, std::nullopt};
  SelectionCondition c;
  c.field = field.number;
  // Tested before the range mark, so "*a..b" looks for the text "a..b". "*mit*" gives "mit", while
  // "*" or "**" leaves nothing and is invalid.
  if (text.front() == kContainsMark) {
    text.remove_prefix(1);
    if (!text.empty() && text.back() == kContainsMark) text.remove_suffix(1);
    text = trim(text);
    if (!is_text(field) || text.empty() || static_cast<int>(text.size()) > field.size())
      return {false, std::nullopt};
    c.test = SelectionCondition::Test::kContains;
    c.value = std::string(text);
    return {true, c};
  }
  // Splits at the first "..": "1.6.24..30.6.24" is cut at position 6 into both dates, single dots
  // being left alone. An open end such as "5.." is invalid, since its blank side reads as no
  // value.
  if (const size_t at = text.find(kRangeMark); at != std::string_view::npos) {
    std::optional<SelectionCondition::Value> low =
        read_value(panel, field, text.substr(0, at), national);
    std::optional<SelectionCondition::Value> high =
        read_value(panel, field, text.substr(at + kRangeMark.size()), national);
    if (!low || !high) return {false, std::nullopt};
    c.test = SelectionCondition::Test::kRange;
    c.value = *low;
    c.high = *high;
    return {true, c};
  }
  std::optional<SelectionCondition::Value> v = read_value(panel, field, text, national);
  if (!v) return {false, std::nullopt};
  // The test stays at its default, equal.
  c.value = *v;
  return {true, c};
}

std::string condition_value_text(const PanelDefinition& panel, const FieldEntry& field,
                                 const SelectionCondition::Value& value,
                                 const NationalSettings& national) {
  // A text is returned as it is held; only numbers need the picture to become readable.
  if (const std::string* t = std::get_if<std::string>(&value)) return *t;
  std::vector<uint8_t> record = empty_record(panel);
  set_field_decimal(field, record, std::get<PackedDecimal>(value));
  const std::string shown = field_display_text(panel, field, record, national);
  return std::string(trim(shown));
}

std::string condition_text(const PanelDefinition& panel, const FieldEntry& field,
                           const SelectionCondition& c,
                           const NationalSettings& national) {
  const std::string value = condition_value_text(panel, field, c.value, national);
  switch (c.test) {
    case SelectionCondition::Test::kContains:
      // Only the opening mark is written, as the closing one is optional when parsing.
      return std::string(1, kContainsMark) + value;
    case SelectionCondition::Test::kRange:
      return value + std::string(kRangeMark) +
             condition_value_text(panel, field, c.high, national);
    case SelectionCondition::Test::kEqual:
      break;
  }
  return value;
}

}  // namespace zq
