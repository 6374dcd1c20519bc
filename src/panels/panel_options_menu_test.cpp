// The panel options menu driven by keys: each choice against the header
// bytes it changes, the refusals once the panel holds records, and the
// keys that leave.

#include "panels/panel_options_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panels/panel_test_util.h"
#include "records/definition_editor.h"

namespace zq {
namespace {

constexpr KeyWord kEsc = Keyboard::kEscWord;
constexpr KeyWord kEnter = 0x1C0D;
constexpr KeyWord kAnyKey = 0x3920;  // the space bar
constexpr size_t kColourSlot1At = 9;
constexpr size_t kFlagsAt = 21;
constexpr size_t kColourSlot2At = 22;

class CallLog final : public FunctionGroups {
 public:
  int32_t call(int function, int group, std::span<const int32_t>) override {
    calls.push_back({function, group});
    return 0;
  }
  bool has(int, int) const override { return true; }
  std::vector<std::pair<int, int>> calls;
};

class PanelOptionsMenuTest : public ::testing::Test {
 protected:
  PanelOptionsMenuTest() {
    EXPECT_EQ(add_field_from_picture(panel_, "A10", 0, 0, false, national_), 1);
  }

  // Runs the menu on the keys of `keys` (a string of characters, Esc at
  // the end) and returns whether it reported a change.
  bool run(const std::string& keys, bool has_records = false) {
    console().push_text(keys);
    console().push_key(kEsc);
    const bool changed = menu_.run(panel_, has_records);
    EXPECT_EQ(console().keys_left(), 0u) << keys;
    return changed;
  }
  uint8_t byte(size_t at) const { return panel_.data()[at]; }
  testing::FakeConsole& console() { return console_.fake(); }

  testing::TestConsole console_;
  std::vector<int>& texts_ = console_.texts.texts;
  std::vector<int>& screens_ = console_.texts.screens;
  CallLog groups_;
  PanelOptionsMenu menu_{{console_.screen, console_.windows, console_.keyboard,
                          console_.messages, groups_}};
  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(PanelOptionsMenuTest, FlagChoicesChangeTheirBits) {
  struct Case {
    const char* keys;
    uint8_t flags_set;  // starting from none of the option flags
  };
  const Case cases[] = {
      {"3", 0x01}, {"4", 0x08},  {"33", 0x00},  {"34", 0x09},
      {"8", 0x82}, {"88", 0x80}, {"888", 0x00},
  };
  const uint8_t others = static_cast<uint8_t>(byte(kFlagsAt) & ~0x8B);
  for (const Case& c : cases) {
    panel_.set_flags(others);
    EXPECT_TRUE(run(c.keys)) << c.keys;
    EXPECT_EQ(byte(kFlagsAt), static_cast<uint8_t>(others | c.flags_set)) << c.keys;
  }
}

TEST_F(PanelOptionsMenuTest, TheMenuShowsTheFlagOptions) {
  panel_.set_flags(static_cast<uint8_t>(panel_.flags() | 0x01 | 0x08 | 0x80));
  run("");
  EXPECT_EQ(screens_, std::vector<int>{PanelOptionsMenu::kMenuScreen});
  EXPECT_EQ(texts_, (std::vector<int>{196, 197, 312}));
}

TEST_F(PanelOptionsMenuTest, ColoursAreSetByLetters) {
  const uint8_t slot2 = byte(kColourSlot2At);
  // Slot 1: background "b" (1), foreground "O" (14); a key outside
  // "A".."P" is passed over. Then "0" ends the dialog.
  EXPECT_TRUE(run("21bzO0"));
  EXPECT_EQ(byte(kColourSlot1At), 0x1E);
  EXPECT_EQ(byte(kColourSlot2At), slot2);
  EXPECT_EQ(screens_[1], PanelOptionsMenu::kColourScreen);
}

TEST_F(PanelOptionsMenuTest, RefusedOrViewOnlyChoicesChangeNothing) {
  const std::vector<uint8_t> before = panel_.data();
  // Keys that are no choice, then the record lengths and their key.
  console().push_text("x9");
  console().push_text("7");
  console().push_key(kAnyKey);
  console().push_key(kEnter);
  EXPECT_FALSE(menu_.run(panel_, false));
  EXPECT_EQ(panel_.data(), before);
  EXPECT_NE(std::find(texts_.begin(), texts_.end(), 261), texts_.end());

  // With records the window and the record lengths are refused.
  screens_.clear();
  console().push_text("1");
  console().push_key(kAnyKey);
  console().push_text("7");
  console().push_key(kAnyKey);
  console().push_key(kEsc);
  EXPECT_FALSE(menu_.run(panel_, true));
  EXPECT_EQ(panel_.data(), before);
  EXPECT_TRUE(groups_.calls.empty());
  EXPECT_EQ(
      std::count(screens_.begin(), screens_.end(), PanelOptionsMenu::kHasRecordsScreen),
      2);

  // Without records, choice 1 runs the window function.
  run("1");
  EXPECT_EQ(groups_.calls, (std::vector<std::pair<int, int>>{{7, 3}}));
}

TEST_F(PanelOptionsMenuTest, FieldOrderMovesAFieldAndSecondTextGoesToItsHook) {
  ASSERT_EQ(add_field_from_picture(panel_, "G99", 0, 1, false, national_), 2);
  ASSERT_EQ(add_field_from_picture(panel_, "A3", 0, 2, false, national_), 3);
  Dialogs dialogs(console_.screen, console_.windows, console_.keyboard,
                  console_.messages);
  int second_text_asked = 0;
  PanelOptionsMenu menu({console_.screen, console_.windows, console_.keyboard,
                         console_.messages, groups_,
                         [&](PanelDefinition&) {
                           ++second_text_asked;
                           return true;
                         },
                         &dialogs});
  auto order = [&] {
    std::string out;
    for (const FieldEntry& e : panel_.fields()) out += std::to_string(e.number);
    return out;
  };
  // "3 1" moves the third field first; "9 1" names no place; an empty
  // line ends the dialog.
  console().push_text("53 1");
  console().push_key(kEnter);
  console().push_text("9 1");
  console().push_key(kEnter);
  console().push_key(kEnter);
  console().push_text("6");
  console().push_key(kEsc);
  EXPECT_TRUE(menu.run(panel_, false));
  EXPECT_EQ(console().keys_left(), 0u);
  EXPECT_EQ(order(), "312");
  EXPECT_EQ(panel_.field(3)->record_offset, 0) << "the record layout follows";
  EXPECT_EQ(second_text_asked, 1);
  EXPECT_TRUE(panel_.problems().empty());
}

}  // namespace
}  // namespace zq
