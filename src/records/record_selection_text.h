// Conditions of a record selection as a user types them for one field,
// and back (the search form, zqtool schemas):
//
//   value        equal to the value
//   low..high    within the range, both ends included
//   *text        a text field that contains the text (a closing "*" may
//                follow it)
//
// Values are read through the field's picture, as record entry reads
// them: "12.5" for an amount, "1.6.24" for a date in the national order.

#ifndef ZQ_RECORDS_RECORD_SELECTION_TEXT_H_
#define ZQ_RECORDS_RECORD_SELECTION_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include "records/panel_definition.h"
#include "records/record_selection.h"
#include "values/national_settings.h"

namespace zq {

inline constexpr std::string_view kRangeMark = "..";
inline constexpr char kContainsMark = '*';

// The fields that can take a condition: stored, shown, not long texts.
bool takes_condition(const FieldEntry& field);

struct ParsedCondition {
  bool valid = true;                            // false: no value of the field
  std::optional<SelectionCondition> condition;  // nothing for a blank text
};
ParsedCondition parse_condition(const PanelDefinition& panel, const FieldEntry& field,
                                std::string_view text,
                                const NationalSettings& national);

// A value as the field shows it, without the blanks around it.
std::string condition_value_text(const PanelDefinition& panel, const FieldEntry& field,
                                 const SelectionCondition::Value& value,
                                 const NationalSettings& national);
// The condition as it would be typed.
std::string condition_text(const PanelDefinition& panel, const FieldEntry& field,
                           const SelectionCondition& c,
                           const NationalSettings& national);

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_SELECTION_TEXT_H_
