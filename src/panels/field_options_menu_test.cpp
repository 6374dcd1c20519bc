// The field options menu driven by keys: each choice against the bytes
// of the definition it changes (entry byte 2, properties 6 and 13), the
// menu each kind of field gets, and the choices not offered.

#include "panels/field_options_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/dialogs.h"
#include "panels/panel_test_util.h"
#include "records/definition_editor.h"

namespace zq {
namespace {

constexpr KeyWord kEsc = Keyboard::kEscWord;
constexpr KeyWord kEnter = 0x1C0D;
constexpr KeyWord kBackspace = 0x0E08;

class FieldOptionsMenuTest : public ::testing::Test {
 protected:
  FieldOptionsMenuTest() {
    EXPECT_EQ(add_field_from_picture(panel_, "A10", 0, 0, false, national_), 1);
    EXPECT_EQ(add_field_from_picture(panel_, "D99/99/99", 0, 1, false, national_), 2);
  }

  // Plays `keys` ('\n' Enter, '\b' Backspace) on the menu of `field`, Esc
  // at the end; returns whether it reported a change.
  bool run(int field, const std::string& keys) {
    for (const char c : keys) {
      if (c == '\n') {
        console().push_key(kEnter);
      } else if (c == '\b') {
        console().push_key(kBackspace);
      } else {
        console().push_text(std::string(1, c));
      }
    }
    console().push_key(kEsc);
    const bool changed = menu_.run(panel_, field);
    EXPECT_EQ(console().keys_left(), 0u) << keys;
    return changed;
  }
  uint8_t flags(int field) const { return panel_.field(field)->flags; }
  std::string property(int field, uint8_t tag) const {
    const std::optional<std::span<const uint8_t>> p =
        panel_.property(*panel_.field(field), tag);
    return p ? std::string(p->begin(), p->end()) : std::string("(none)");
  }
  testing::FakeConsole& console() { return console_.fake(); }

  testing::TestConsole console_;
  std::vector<int>& screens_ = console_.texts.screens;
  Dialogs dialogs_{console_.screen, console_.windows, console_.keyboard,
                   console_.messages};
  FieldOptionsMenu menu_{
      {console_.windows, console_.keyboard, console_.messages, dialogs_}};
  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(FieldOptionsMenuTest, TimingChoicesCycleTheirBitsAndNothingElse) {
  struct Case {
    const char* keys;
    uint8_t bits;  // of entry byte 2, bits 0-3, starting from none
  };
  const Case cases[] = {
      {"4", 0x01}, {"44", 0x02}, {"444", 0x03}, {"4444", 0x00},
      {"6", 0x04}, {"66", 0x08}, {"666", 0x00}, {"46", 0x05},
  };
  for (const Case& c : cases) {
    FieldEntry e = *panel_.field(1);
    e.flags = static_cast<uint8_t>(e.flags & ~0x0F);
    panel_.put_field(e);
    const std::vector<uint8_t> before = panel_.data();
    EXPECT_TRUE(run(1, c.keys)) << c.keys;
    EXPECT_EQ(flags(1) & 0x0F, c.bits) << c.keys;
    // Only byte 2 of the entry changed.
    std::vector<uint8_t> after = panel_.data();
    ASSERT_EQ(after.size(), before.size()) << c.keys;
    size_t differing = 0;
    for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
    EXPECT_LE(differing, 1u) << c.keys;
  }
}

TEST_F(FieldOptionsMenuTest, TheDescriptionSetsProperty6AndItsFlag) {
  EXPECT_TRUE(run(1, "7Name of the item\n"));
  EXPECT_EQ(property(1, kTextProperty), "Name of the item");
  EXPECT_TRUE(flags(1) & FieldEntry::kHasProperty6);
  // Rubbed out (a blank typed clears the line, then itself): the
  // property goes, and its flag.
  EXPECT_TRUE(run(1, "7 \b\n"));
  EXPECT_EQ(property(1, kTextProperty), "(none)");
  EXPECT_FALSE(flags(1) & FieldEntry::kHasProperty6);
  // Esc on the line changes nothing.
  const std::vector<uint8_t> before = panel_.data();
  console().push_text("7abc");
  console().push_key(kEsc);
  EXPECT_FALSE(run(1, ""));
  EXPECT_EQ(panel_.data(), before);
}

TEST_F(FieldOptionsMenuTest, ADateTakesItsYearWindowAndATextHasNoChoice8) {
  EXPECT_TRUE(run(2, "850\n"));
  ASSERT_EQ(property(2, kSmallNumberProperty).size(), 1u);
  EXPECT_EQ(property(2, kSmallNumberProperty)[0], 50);
  // Out of range or not a number: nothing.
  for (const char* typed : {"8100\n", "8x\n"}) {
    const std::vector<uint8_t> before = panel_.data();
    EXPECT_FALSE(run(2, typed)) << typed;
    EXPECT_EQ(panel_.data(), before) << typed;
  }
  // A text field's menu has 8 choices (0..7): 8 is passed over.
  screens_.clear();
  const std::vector<uint8_t> before = panel_.data();
  EXPECT_FALSE(run(1, "8"));
  EXPECT_EQ(panel_.data(), before);
  EXPECT_EQ(screens_, (std::vector<int>{78, 78})) << "the menu shown again";
}

}  // namespace
}  // namespace zq
