// A record selection: conditions on the fields of one panel that a record
// passes when it meets every one of them. The search form of the record
// panels makes one; a report keeps one as an item of the structure file
// (the item its definition points to at offset 27), and the batch deletion
// deletes the records that pass it or those that do not.
//
// Conditions:
//   equal     the field's value equals the value
//   range     the field's value lies between the two values, both included
//   contains  a text field holds the text somewhere (text fields only)
// Texts compare as the indexes order them: through the collating table,
// so case does not count, with trailing blanks dropped; numbers, dates
// and times compare by value. Only fields stored in the record take
// conditions (no derived fields, link markers or long texts).
//
// Stored form (the item's data, little-endian):
//
//   offset  width  meaning
//   0       8      format: 1
//   1       16     the panel the selection was made for (1..255)
//   3       8      n, the number of conditions (0..255)
//   4       ...    n conditions, each:
//                    0  8   field number 1..255
//                    1  8   test: 1 equal, 2 range, 3 contains
//                    2  8   value form: 0 text, 1 number
//                    3  ..  the value: a text is a length byte and that
//                           many bytes (no trailing blanks), a number the
//                           8 bytes of a packed decimal; a range has a
//                           second value of the same form after it
//
// Nothing follows the last condition. A contains test has a text value.
// Decoding checks every byte of that; whether the conditions still suit
// the panel (the fields exist, are stored and are of the value's form) is
// checked against the panel's definition when the selection is used.

#ifndef ZQ_RECORDS_RECORD_SELECTION_H_
#define ZQ_RECORDS_RECORD_SELECTION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "records/panel_definition.h"
#include "storage/collation.h"
#include "values/packed_decimal.h"

namespace zq {

struct SelectionCondition {
  enum class Test : uint8_t { kEqual = 1, kRange = 2, kContains = 3 };
  // A text without trailing blanks, or a number.
  using Value = std::variant<std::string, PackedDecimal>;

  int field = 0;
  Test test = Test::kEqual;
  Value value;
  Value high;  // the upper end of a range

  bool is_text() const { return std::holds_alternative<std::string>(value); }
  bool operator==(const SelectionCondition& o) const;
};

class RecordSelection {
 public:
  static constexpr uint8_t kFormat = 1;
  static constexpr size_t kHeaderBytes = 4;
  static constexpr int kMaxConditions = 255;
  // A selection item that cannot be read, or that no longer suits its
  // panel: the error of a damaged definition.
  static constexpr int kDamagedSelectionError = 187;

  RecordSelection() = default;
  RecordSelection(int panel, std::vector<SelectionCondition> conditions)
      : panel_(panel), conditions_(std::move(conditions)) {}

  // The selection from its stored form; on a bad byte nothing, and `why`
  // says what and where.
  static std::optional<RecordSelection> decode(std::span<const uint8_t> data,
                                               std::string* why = nullptr);
  // As decode; a bad item is error 187 with a notice naming `where`.
  static RecordSelection decode_or_abort(std::span<const uint8_t> data,
                                         const std::string& where);
  std::vector<uint8_t> encode() const;

  int panel() const { return panel_; }
  const std::vector<SelectionCondition>& conditions() const { return conditions_; }
  bool empty() const { return conditions_.empty(); }

  // What makes the selection unfit for `panel` (a field gone, no longer
  // stored, or holding another kind of value); empty when it fits.
  std::string unfit_for(const PanelDefinition& panel) const;

  // Whether the record meets every condition. REQUIRES: unfit_for(panel)
  // is empty.
  bool matches(const PanelDefinition& panel, std::span<const uint8_t> record,
               const Collation& collation) const;
  // matches, or its inverse when `outside`.
  bool passes(const PanelDefinition& panel, std::span<const uint8_t> record,
              const Collation& collation, bool outside) const {
    return matches(panel, record, collation) != outside;
  }

  // The range a walk over an index may keep to: when the first condition
  // is a range on the first key field of an index of `panel` that holds
  // every record (no condition fields), that index. Records outside the
  // range cannot pass, so a walk may start at the range's lower end and
  // stop past its upper end.
  struct IndexRange {
    int index = 0;
    const SelectionCondition* condition = nullptr;
  };
  std::optional<IndexRange> index_range(const PanelDefinition& panel) const;
  // Where the record's value of `c.field` lies against `c`'s range: -1
  // below, 0 within, +1 above.
  static int against_range(const SelectionCondition& c, const PanelDefinition& panel,
                           std::span<const uint8_t> record, const Collation& collation);

  bool operator==(const RecordSelection&) const = default;

 private:
  int panel_ = 0;
  std::vector<SelectionCondition> conditions_;
};

// -1, 0, +1: the field's value of the record against `value`, compared as
// the field's kind compares. REQUIRES: the value's form suits the field.
int compare_field_value(const FieldEntry& field, std::span<const uint8_t> record,
                        const SelectionCondition::Value& value,
                        const Collation& collation);

// Puts a condition's value into the field of `record` (a key built from
// it starts a walk at the value).
void put_condition_value(const FieldEntry& field, std::span<uint8_t> record,
                         const SelectionCondition::Value& value);

// A text field's value holds `text`, compared through the collation.
bool field_contains(const FieldEntry& field, std::span<const uint8_t> record,
                    std::string_view text, const Collation& collation);

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_SELECTION_H_
