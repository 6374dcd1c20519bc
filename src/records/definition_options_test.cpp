/*
 * Checks that each menu option changes exactly the byte it should, on a small panel built afresh
 * for each test. The first test runs a chain of changes over one panel and compares the whole
 * block before and after each step. The others cover the choice of menu, the laid-out flag, the
 * moving of fields, and values that must be refused or cut.
 */
#include "records/definition_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "records/definition_editor.h"

namespace zq {
namespace {

// A panel of a text (field 1), a number with decimals (field 2, a 4-byte
// integer: value type 4) and a link marker (field 3) to panel 2.
class DefinitionOptionsTest : public ::testing::Test {
 protected:
  // The expected field numbers 1, 2 and 3 are asserted because the tests address the fields by
  // them. The link is set last, as its key is field 1 and its marker is field 3, which must both
  // exist by then.
  void SetUp() override {
    ASSERT_EQ(add_field_from_picture(panel_, "A10", 0, 0, false, national_), 1);
    ASSERT_EQ(add_field_from_picture(panel_, "G-ZZ9.99", 0, 1, false, national_), 2);
    ASSERT_EQ(add_field_from_picture(panel_, "A1", 0, 2, true, national_), 3);
    LinkDefinition link;
    link.target_panel = 2;
    link.key_fields = {1};
    set_link(panel_, 3, link);
    ASSERT_EQ(panel_.field(3)->kind(), kLinkMarker);
  }
  // Block offsets of the bytes the options change.
  size_t entry_byte(int field, int byte) {
    // The header holds the offset of the field table, and the entry's index gives its place there.
    // Both are read anew on each call, so the result is right even after a change has moved the
    // table.
    return panel_.u16(PanelDefinition::kFieldTableAt) +
           static_cast<size_t>(panel_.field(field)->index) * FieldEntry::kBytes + byte;
  }
  size_t link_options_byte(int field) {
    const FieldEntry e = *panel_.field(field);
    const auto p = panel_.property(e, kLinkProperty);
    // The property view points into the panel's own block, so subtracting the start of the block
    // turns the address into an offset. Byte 3 of the property holds the options.
    return static_cast<size_t>(p->data() + 3 - panel_.bytes().data());
  }

  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(DefinitionOptionsTest, EachOptionChangesItsByte) {
  // `at` is a function and not a number because an offset worked out before `apply` may be out of
  // date after it.
  struct Case {
    const char* option;
    std::function<void()> apply;
    std::function<size_t()> at;
    uint8_t before;
    uint8_t after;
  };
  // Header bytes do not move, so this wraps a constant offset in the same form as the computed
  // ones.
  auto header = [](uint32_t at) { return [at] { return size_t{at}; }; };
  // The order matters: cases on the same byte form a chain in which each `before` is the `after`
  // of the previous one. Header byte 21, for example, goes 0x00, 0x01, 0x09, 0x8B, 0x89 and back
  // to 0x09, which also shows that the typing cycle leaves the two toggled flags alone.
  const Case cases[] = {
      {"colour slot 1: A on P", [&] { set_colour_slot(panel_, 1, 'A', 'P'); },
       header(9), 0x07, 0x0F},
      {"colour slot 2: p on a", [&] { set_colour_slot(panel_, 2, 'p', 'a'); },
       header(22), 0x0F, 0xF0},
      {"colour slot 3: background only",
       [&] { set_colour_slot(panel_, 3, 'B', '\x1b'); }, header(23), 0x70, 0x10},
      {"store on the last field", [&] { toggle_panel_flag(panel_, 0x01); }, header(21),
       0x00, 0x01},
      {"index key line", [&] { toggle_panel_flag(panel_, 0x08); }, header(21), 0x01,
       0x09},
      {"typing: new record", [&] { cycle_typing_option(panel_); }, header(21), 0x09,
       0x8B},
      {"typing: ask", [&] { cycle_typing_option(panel_); }, header(21), 0x8B, 0x89},
      {"typing: edit", [&] { cycle_typing_option(panel_); }, header(21), 0x89, 0x09},
      {"calculation timing 1", [&] { cycle_calculation_timing(panel_, 2); },
       [&] { return entry_byte(2, 2); }, 0x00, 0x01},
      {"calculation timing 2, 3, 0",
       [&] {
         // Starting from 1, three steps pass through 2 and 3 and wrap to 0.
         for (int i = 0; i < 3; ++i) cycle_calculation_timing(panel_, 2);
       },
       [&] { return entry_byte(2, 2); }, 0x01, 0x00},
      {"validation timing 4", [&] { cycle_validation_timing(panel_, 2); },
       [&] { return entry_byte(2, 2); }, 0x00, 0x04},
      {"validation timing 8", [&] { cycle_validation_timing(panel_, 2); },
       [&] { return entry_byte(2, 2); }, 0x04, 0x08},
      {"validation timing 0", [&] { cycle_validation_timing(panel_, 2); },
       [&] { return entry_byte(2, 2); }, 0x08, 0x00},
      {"note on", [&] { set_field_note(panel_, 1, "Surname"); },
       [&] { return entry_byte(1, 2); }, 0x00, 0x10},
      {"note off", [&] { set_field_note(panel_, 1, ""); },
       [&] { return entry_byte(1, 2); }, 0x10, 0x00},
      {"hidden", [&] { toggle_hidden(panel_, 3); }, [&] { return entry_byte(3, 2); },
       0x00, 0x40},
      {"link order 0x20", [&] { cycle_link_order(panel_, 3); },
       [&] { return link_options_byte(3); }, 0x00, 0x20},
      {"link order 0x60", [&] { cycle_link_order(panel_, 3); },
       [&] { return link_options_byte(3); }, 0x20, 0x60},
      {"link style 2", [&] { set_link_style_by_digit(panel_, 3, 4); },
       [&] { return link_options_byte(3); }, 0x60, 0x62},
      {"link style 4 from 2", [&] { set_link_style_by_digit(panel_, 3, 4); },
       [&] { return link_options_byte(3); }, 0x62, 0x64},
      {"link style 3", [&] { set_link_style_by_digit(panel_, 3, 6); },
       [&] { return link_options_byte(3); }, 0x64, 0x63},
      {"link style 1", [&] { set_link_style_by_digit(panel_, 3, 5); },
       [&] { return link_options_byte(3); }, 0x63, 0x61},
      {"link style 0, order back to none",
       [&] {
         // Digit 3 takes 0x61 to 0x60, and the order step then takes 0x60 to none, leaving 0x00.
         set_link_style_by_digit(panel_, 3, 3);
         cycle_link_order(panel_, 3);
       },
       [&] { return link_options_byte(3); }, 0x61, 0x00},
  };
  // These give the colour bytes the `before` values of the first three cases. The cases above only
  // hold functions, so nothing has been applied yet.
  panel_.set_u8(PanelDefinition::kTextAttributeAt, 0x07);
  panel_.set_u8(PanelDefinition::kFieldAttributeAt, 0x0F);
  panel_.set_u8(PanelDefinition::kHighlightAttributeAt, 0x70);
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = panel_.data();
    // An assertion that ends the test is used since a wrong byte here would make the later cases
    // in the chain fail as well.
    ASSERT_EQ(before[c.at()], c.before) << c.option;
    c.apply();
    const std::vector<uint8_t> after = panel_.data();
    // The offset is asked for again, as adding or removing a note can shift what lies behind it.
    const size_t at = c.at();
    ASSERT_EQ(after[at], c.after) << c.option;
    // Nothing else moves when the block keeps its size.
    if (after.size() == before.size()) {
      for (size_t i = 0; i < after.size(); ++i) {
        if (i != at) {
          ASSERT_EQ(after[i], before[i]) << c.option << ", byte " << i;
        }
      }
    }
    ASSERT_TRUE(panel_.problems().empty()) << c.option;
  }
}

TEST_F(DefinitionOptionsTest, MenusLaidOutAndFieldOrder) {
  EXPECT_EQ(field_options_menu(*panel_.field(1)).message, 78);
  EXPECT_EQ(field_options_menu(*panel_.field(2)).message, 76);
  EXPECT_EQ(field_options_menu(*panel_.field(2)).choices, 10);
  EXPECT_EQ(field_options_menu(*panel_.field(3)).message, 80);
  // The flag is set on a copy of the entry, so the panel itself keeps its plain number field for
  // the checks below.
  FieldEntry numbered = *panel_.field(2);
  numbered.flags |= FieldEntry::kAutoNumbered;
  EXPECT_EQ(field_options_menu(numbered).message, 260);

  EXPECT_TRUE(laid_out_test(panel_));
  EXPECT_TRUE(panel_.flags() & PanelDefinition::kLaidOut);
  PanelDefinition empty = PanelDefinition::new_panel(2, 0);
  // The flag is set beforehand so that the test shows it being cleared and not just left unset.
  empty.set_flags(PanelDefinition::kLaidOut);
  EXPECT_FALSE(laid_out_test(empty));
  EXPECT_FALSE(empty.flags() & PanelDefinition::kLaidOut);

  // The number moves first: the text follows it in the record.
  ASSERT_TRUE(move_field(panel_, 2, 1));
  EXPECT_EQ(panel_.field_at(0)->number, 2);
  // The number takes 4 bytes, so once it comes first the text starts at offset 4.
  EXPECT_EQ(panel_.field(2)->record_offset, 0);
  EXPECT_EQ(panel_.field(1)->record_offset, 4);
  // The text's picture must still be found after its entry has changed places in the table.
  EXPECT_EQ(panel_.picture(*panel_.field(1)), "A10");
  // The panel has three fields, so position 4 names none.
  EXPECT_FALSE(move_field(panel_, 1, 4));
  EXPECT_TRUE(panel_.problems().empty());
}

TEST_F(DefinitionOptionsTest, RefusedValuesChangeNothing) {
  const std::vector<uint8_t> before = panel_.data();
  EXPECT_FALSE(set_colour_slot(panel_, 4, 'A', 'B'));
  EXPECT_FALSE(set_small_number(panel_, 1, 5)) << "a text field";
  // Comparing the whole block shows that neither refusal wrote anything.
  EXPECT_EQ(panel_.data(), before);
  // This date picture gives a 2-byte field, the one kind that set_small_number accepts, as the
  // menu number 332 confirms.
  ASSERT_EQ(add_field_from_picture(panel_, "DMDYZ9/99/99", 0, 3, false, national_), 4);
  EXPECT_EQ(field_options_menu(*panel_.field(4)).message, 332);
  EXPECT_TRUE(set_small_number(panel_, 4, 99));
  EXPECT_FALSE(set_small_number(panel_, 4, 100));
  // The refused 100 must leave the earlier 99 in place.
  EXPECT_EQ((*panel_.property(*panel_.field(4), kSmallNumberProperty))[0], 99);
  set_field_note(panel_, 1, std::string(100, 'n'));
  EXPECT_EQ(panel_.property(*panel_.field(1), kTextProperty)->size(), 78u);
}

}  // namespace
}  // namespace zq
