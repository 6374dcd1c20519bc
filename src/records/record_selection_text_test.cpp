/*
 * Checks that text typed as a selection condition is parsed, shown in the field's own form and
 * parsed back to an equal condition. One panel with four fields serves a table of typed texts;
 * each row goes through parse_condition, condition_text and parse_condition again, unless it
 * yields no condition.
 */
#include "records/record_selection_text.h"

#include <gtest/gtest.h>

#include "records/definition_editor.h"

namespace zq {
namespace {

using T = SelectionCondition::Test;

TEST(SelectionTextTest, TypedConditionsAndBack) {
  NationalSettings national;
  PanelDefinition panel = PanelDefinition::new_panel(1, 0);
  // The table names fields by the numbers these calls return, so a wrong number stops the test
  // here.
  ASSERT_EQ(add_field_from_picture(panel, "U8", 0, 0, false, national), 1);
  ASSERT_EQ(add_field_from_picture(panel, "G-ZZZ9.99", 0, 1, false, national), 2);
  ASSERT_EQ(add_field_from_picture(panel, "DDMYZ9.99.99", 0, 2, false, national), 3);
  ASSERT_EQ(add_field_from_picture(panel, "A40A3", 0, 3, false, national),
            4);  // long text
  const struct {
    int field;
    const char* typed;
    bool valid;
    T test;
    // Blank input is valid without a condition, bad input invalid without one, so `valid` and
    // `shown` are checked separately.
    const char* shown;  // "" when no condition
  } cases[] = {
      {1, "", true, T::kEqual, ""},
      {1, "   ", true, T::kEqual, ""},
      {1, "smith", true, T::kEqual, "SMITH"},  // as the picture stores it
      {1, " a .. m ", true, T::kRange, "A..M"},
      {1, "*mi", true, T::kContains, "*mi"},
      {1, "*mi*", true, T::kContains, "*mi"},
      {1, "*", false, T::kEqual, ""},
      {1, "toolongtext", false, T::kEqual, ""},
      {2, "12.5", true, T::kEqual, "12.50"},
      {2, "-1..2", true, T::kRange, "-1.00..2.00"},
      {2, "abc", false, T::kEqual, ""},
      {2, "1..", false, T::kEqual, ""},
      {2, "*1", false, T::kEqual, ""},  // numbers contain no texts
      {3, "1.6.24", true, T::kEqual, "1.06.24"},
      {3, "1.1.24..31.12.24", true, T::kRange, "1.01.24..31.12.24"},
      {3, "31.2.24", false, T::kEqual, ""},
      {4, "x", false, T::kEqual, ""},
  };
  for (const auto& c : cases) {
    const FieldEntry f = *panel.field(c.field);
    const ParsedCondition p = parse_condition(panel, f, c.typed, national);
    EXPECT_EQ(p.valid, c.valid) << c.typed;
    EXPECT_EQ(p.condition.has_value(), *c.shown != 0) << c.typed;
    if (!p.condition) continue;
    EXPECT_EQ(p.condition->test, c.test) << c.typed;
    EXPECT_EQ(condition_text(panel, f, *p.condition, national), c.shown) << c.typed;
    // What is shown reads back as the same condition.
    const ParsedCondition again = parse_condition(panel, f, c.shown, national);
    // The shown text is read here, not the typed one: "*mi*" is shown as "*mi" and must still give
    // the condition first parsed.
    ASSERT_TRUE(again.condition) << c.shown;
    EXPECT_EQ(*again.condition, *p.condition) << c.shown;
  }
}

}  // namespace
}  // namespace zq
