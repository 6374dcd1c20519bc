/*
 * Tests how a record selection is decoded, written back, checked against its panel and matched
 * against records. The tests share one fixture, which builds a four-field panel with an index on
 * field 2, and a collation that folds lower case to capitals. Its helpers make records and date
 * values by writing through the panel's own fields, so expected values take the same path as
 * stored data. Selections come either from literal bytes or from condition structs, and where both
 * are called, the fitness check comes before the match because matching requires it.
 */
#include "records/record_selection.h"

#include <gtest/gtest.h>

#include "platform/control.h"
#include "records/definition_editor.h"
#include "records/field_value.h"

namespace zq {
namespace {

using T = SelectionCondition::Test;

// The digits are the unscaled number: number(1250, 2) is 12.50, and number(125, 1) is 12.5, the
// same value with other decimals.
PackedDecimal number(int32_t digits, int decimals = 0) {
  return decimal_from_int32(digits, decimals);
}

// A panel of a name (field 1, text), an amount with two decimals (field
// 2), a date (field 3) and a derived field (4); index 1 on the amount.
class SelectionTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test that changes the panel, as the last one does, leaves the
  // others untouched.
  void SetUp() override {
    // Every byte first maps to itself; the loop after it then overwrites only a to z, so 'a' (97)
    // becomes 65, 'A'. The other order would undo the folding.
    for (int c = 0; c < 256; ++c) collating_[c] = upper_[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c)
      collating_[c] = upper_[c] = static_cast<uint8_t>(c - 32);
    // The returned field numbers are asserted because the tests name fields by these numbers; a
    // different order of adding would make every condition point at another field.
    ASSERT_EQ(add_field_from_picture(panel_, "A12", 0, 0, false, national_), 1);
    ASSERT_EQ(add_field_from_picture(panel_, "G-ZZZ9.99", 0, 1, false, national_), 2);
    ASSERT_EQ(add_field_from_picture(panel_, "DDMYZ9.99.99", 0, 2, false, national_),
              3);
    ASSERT_EQ(add_field_from_picture(panel_, "G999", 0, 3, true, national_), 4);
    // No condition fields are set, so the index counts as holding every record, which index_range
    // demands before it offers an index.
    PanelIndex amount;
    amount.number = 1;
    amount.key_fields = {2};
    panel_.put_index(amount);
  }
  std::vector<uint8_t> record(std::string_view name, int32_t cents,
                              std::string_view date) {
    std::vector<uint8_t> r = empty_record(panel_);
    set_field_text(*panel_.field(1), r, name);
    set_field_decimal(*panel_.field(2), r, number(cents, 2));
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one. A date that is refused is still reported, with its text.
    EXPECT_TRUE(set_field_from_text(panel_, *panel_.field(3), r, date, national_))
        << date;
    return r;
  }
  // Gets the number a date is stored as by writing it to a record and reading the field back, so
  // no test has to spell out the date encoding.
  PackedDecimal day(std::string_view date) {
    std::vector<uint8_t> r = record("", 0, date);
    return field_decimal(*panel_.field(3), r);
  }

  NationalSettings national_;
  CharacterTable collating_{}, upper_{};
  // Declared after the two tables because members are initialized in order of declaration. The
  // tables are still all zero at that moment; SetUp fills them before the test body runs.
  Collation collation_{collating_, upper_};
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(SelectionTest, StoredFormReadByteByByte) {
  // Panel 1; field 1 contains "mi"; field 2 from 1.50 to 20 (packed
  // decimals 0.15 x 10^1 and 0.2 x 10^2); field 1 equal to "Smith".
  const std::vector<uint8_t> item = {
      0x01, 0x01, 0x00, 0x03,                          // format, panel, 3 conditions
      0x01, 0x03, 0x00, 0x02, 'm',  'i',               // contains "mi"
      0x02, 0x02, 0x01,                                // range of numbers
      0x41, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 1.5
      0x42, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 20
      0x01, 0x01, 0x00, 0x05, 'S',  'm',  'i',  't',  'h',  // equal "Smith"
  };
  std::string why;
  std::optional<RecordSelection> s = RecordSelection::decode(item, &why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->panel(), 1);
  ASSERT_EQ(s->conditions().size(), 3u);
  EXPECT_EQ(s->conditions()[0].test, T::kContains);
  EXPECT_EQ(std::get<std::string>(s->conditions()[0].value), "mi");
  // Compared by value, since 150 with two decimals and the stored 0.15 x 10^1 need not have the
  // same form to be equal.
  EXPECT_EQ(decimal_compare(std::get<PackedDecimal>(s->conditions()[1].value),
                            number(150, 2)),
            0);
  EXPECT_EQ(
      decimal_compare(std::get<PackedDecimal>(s->conditions()[1].high), number(20)), 0);
  EXPECT_EQ(std::get<std::string>(s->conditions()[2].value), "Smith");
  EXPECT_EQ(s->encode(), item) << "written back byte for byte";
  EXPECT_EQ(s->unfit_for(panel_), "");
  // The amount decides between these two records: 19.99 lies under the upper end of 20, while
  // 20.01 is just past it. The name passes both text conditions in either case, once case is
  // folded.
  EXPECT_TRUE(s->matches(panel_, record("SMITH", 1999, "1.1.20"), collation_));
  EXPECT_FALSE(s->matches(panel_, record("SMITH", 2001, "1.1.20"), collation_));
}

TEST_F(SelectionTest, DamagedItemsAreRefusedWithTheirPlace) {
  // Each row goes wrong at one place, so the message shows which check caught it. The panel is
  // little-endian: 0x00, 0x01 is 256, one above the limit. The contains row with a number form
  // stops before any value, so the mismatch has to be reported before the value is read.
  const struct {
    std::vector<uint8_t> item;
    const char* why;
  } cases[] = {
      {{}, "byte 0: the selection ends before its format"},
      {{0x02, 0x01, 0x00, 0x00}, "has format 2, not 1"},
      {{0x01, 0x00, 0x00, 0x00}, "names panel 0"},
      {{0x01, 0x00, 0x01, 0x00}, "names panel 256"},
      {{0x01, 0x01, 0x00}, "ends before its number of conditions"},
      {{0x01, 0x01, 0x00, 0x01}, "byte 4: the selection ends before a field number"},
      {{0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}, "names field 0"},
      {{0x01, 0x01, 0x00, 0x01, 0x01, 0x04, 0x00, 0x00}, "has test 4, not 1 to 3"},
      {{0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x02, 0x00}, "has value form 2"},
      {{0x01, 0x01, 0x00, 0x01, 0x01, 0x03, 0x01}, "tests a number for a text"},
      {{0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x05, 'a'},
       "ends inside a text value"},
      {{0x01, 0x01, 0x00, 0x01, 0x02, 0x01, 0x01, 0x41, 0x1A, 0, 0, 0, 0, 0, 0},
       "a digit above 9"},
      {{0x01, 0x01, 0x00, 0x01, 0x02, 0x02, 0x01, 0x41, 0x10, 0, 0, 0, 0, 0, 0},
       "ends inside a number value"},  // a range without its upper end
      {{0x01, 0x01, 0x00, 0x00, 0x00}, "byte 4: the selection goes on after its last"},
  };
  // Only a part of the message is looked for; rows that give the byte position pin that down as
  // well.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(RecordSelection::decode(c.item, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  // Reaching ADD_FAILURE means that nothing was thrown. The rfind from position 0 tests for a
  // prefix: the notice must open with the caller's name for the place, followed by the byte.
  try {
    RecordSelection::decode_or_abort(cases[1].item, "report 2");
    ADD_FAILURE() << "no error";
  } catch (const ErrorAbort& e) {
    EXPECT_EQ(e.number(), RecordSelection::kDamagedSelectionError);
    EXPECT_EQ(e.notice().rfind("report 2, byte 1: the selection has format 2", 0), 0u)
        << e.notice();
  }
}

TEST_F(SelectionTest, MatchesFromATable) {
  auto text = [](std::string t) { return SelectionCondition::Value(std::move(t)); };
  auto num = [](PackedDecimal d) { return SelectionCondition::Value(d); };
  // The amount is 12.50, which the rows for field 2 are measured against.
  const std::vector<uint8_t> smith = record("Smith", 1250, "15.06.21");
  const struct {
    SelectionCondition c;
    bool matches;
  } cases[] = {
      {{1, T::kEqual, text("SMITH"), {}}, true},  // case does not count
      {{1, T::kEqual, text("smith"), {}}, true},
      {{1, T::kEqual, text("Smit"), {}}, false},  // a start is not equal
      {{1, T::kEqual, text("Smithers"), {}}, false},
      {{1, T::kRange, text("S"), text("SMZ")}, true},
      {{1, T::kRange, text("smith"), text("smith")}, true},  // both ends count
      {{1, T::kRange, text("SMITHA"), text("T")},
       false},  // a text before its longer form
      {{1, T::kRange, text("A"), text("SMIT")}, false},
      {{1, T::kContains, text("MIT"), {}}, true},
      {{1, T::kContains, text("h"), {}}, true},
      {{1, T::kContains, text("ths"), {}}, false},
      {{2, T::kEqual, num(number(125, 1)), {}}, true},  // 12.5 = 12.50 by value
      {{2, T::kEqual, num(number(12)), {}}, false},
      {{2, T::kRange, num(number(9)), num(number(100))}, true},  // not "9" > "12"
      {{2, T::kRange, num(number(-5)), num(number(1250, 2))}, true},
      {{2, T::kRange, num(number(1251, 2)), num(number(20))}, false},
      {{3, T::kEqual, num(day("15.06.21")), {}}, true},
      {{3, T::kRange, num(day("1.1.21")), num(day("31.12.21"))}, true},
      {{3, T::kRange, num(day("1.7.20")), num(day("14.6.21"))},
       false},  // by day, not text
  };
  // Fitness is checked first, as matches requires it. The row number comes from the distance of c
  // to the start of the array, which is why the loop takes a reference and not a copy.
  for (const auto& c : cases) {
    const RecordSelection s(1, {c.c});
    EXPECT_EQ(s.unfit_for(panel_), "") << c.c.field;
    EXPECT_EQ(s.matches(panel_, smith, collation_), c.matches)
        << "field " << c.c.field << " test " << static_cast<int>(c.c.test) << " row "
        << (&c - cases);
    EXPECT_EQ(s.passes(panel_, smith, collation_, true), !c.matches) << "the inverse";
  }
  // Every condition must hold.
  const RecordSelection both(
      1, {{1, T::kContains, text("ith"), {}}, {2, T::kEqual, num(number(13)), {}}});
  // "ith" is found but 12.50 is not 13, so one failed condition sinks the whole selection and the
  // inverse lets the record through.
  EXPECT_FALSE(both.matches(panel_, smith, collation_));
  EXPECT_TRUE(both.passes(panel_, smith, collation_, true));
  // With no conditions there is none to fail, so an empty selection matches the record.
  EXPECT_TRUE(RecordSelection(1, {}).matches(panel_, smith, collation_));
}

TEST_F(SelectionTest, UnfitForItsPanel) {
  // The panel argument is the number the selection claims to be made for; the check always runs
  // against the fixture's panel 1.
  auto unfit = [&](SelectionCondition c, int panel = 1) {
    return RecordSelection(panel, {std::move(c)}).unfit_for(panel_);
  };
  EXPECT_EQ(unfit({1, T::kEqual, std::string("a"), {}}, 2),
            "it was made for panel 2, not panel 1");
  EXPECT_EQ(unfit({9, T::kEqual, std::string("a"), {}}), "field 9 is gone");
  // Field 4 exists but is derived, so it gets another message than the missing field 9.
  EXPECT_EQ(unfit({4, T::kEqual, number(1), {}}), "field 4 is not a stored value");
  EXPECT_EQ(unfit({2, T::kEqual, std::string("a"), {}}), "field 2 holds numbers now");
  EXPECT_EQ(unfit({1, T::kEqual, number(1), {}}), "field 1 holds texts now");
}

TEST_F(SelectionTest, TheIndexOfALeadingRange) {
  const SelectionCondition range{2, T::kRange, number(1), number(5)};
  const SelectionCondition equal{2, T::kEqual, number(1), {}};
  const SelectionCondition name{1, T::kRange, std::string("A"), std::string("B")};
  // Gives 0 when no index is offered. The selection is a temporary that ends with the statement,
  // so only the plain index number is taken from the result.
  auto index_of = [&](std::vector<SelectionCondition> cs) {
    std::optional<RecordSelection::IndexRange> r =
        RecordSelection(1, std::move(cs)).index_range(panel_);
    return r ? r->index : 0;
  };
  EXPECT_EQ(index_of({range, name}), 1);
  EXPECT_EQ(index_of({name, range}), 0) << "only a first condition counts";
  EXPECT_EQ(index_of({equal}), 0) << "not a range";
  EXPECT_EQ(index_of({}), 0);
  // An index that leaves records out cannot keep the walk to the range.
  PanelIndex conditional = *panel_.index(1);
  // The changed copy keeps number 1 and key field 2, so the same leading range that gave index 1
  // above now gives none purely because of the condition.
  conditional.condition_fields = {1};
  conditional.flags |= PanelIndex::kConditional;
  panel_.put_index(conditional);
  EXPECT_EQ(index_of({range}), 0);
}

}  // namespace
}  // namespace zq
