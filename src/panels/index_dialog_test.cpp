// The index definitions dialog driven by keys: new, changed and deleted
// indexes against the index list and panel flags they leave, the typed
// field lists it takes, and what it refuses.

#include "panels/index_dialog.h"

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

class IndexDialogTest : public ::testing::Test {
 protected:
  IndexDialogTest() {
    EXPECT_EQ(add_field_from_picture(panel_, "A10", 0, 0, false, national_), 1);
    EXPECT_EQ(add_field_from_picture(panel_, "G99", 0, 1, false, national_), 2);
  }

  // Plays `keys` ('\n' Enter) and Esc at the end; whether it changed.
  bool run(const std::string& keys, bool has_records = false) {
    for (const char c : keys) {
      if (c == '\n') {
        console().push_key(kEnter);
      } else {
        console().push_text(std::string(1, c));
      }
    }
    console().push_key(kEsc);
    const bool changed = dialog_.run(panel_, has_records);
    EXPECT_EQ(console().keys_left(), 0u) << keys;
    return changed;
  }
  // The index list as "number:keys/conditions" items.
  std::string indexes() const {
    std::string out;
    for (const PanelIndex& i : panel_.indexes()) {
      if (!out.empty()) out += ' ';
      out += std::to_string(i.number) + ":";
      for (uint8_t k : i.key_fields) out += std::to_string(k);
      out += "/";
      for (uint8_t k : i.condition_fields) out += std::to_string(k);
    }
    return out;
  }
  testing::FakeConsole& console() { return console_.fake(); }

  testing::TestConsole console_;
  std::vector<int>& screens_ = console_.texts.screens;
  Dialogs dialogs_{console_.screen, console_.windows, console_.keyboard,
                   console_.messages};
  IndexDialog dialog_{{console_.screen, console_.windows, console_.keyboard,
                       console_.messages, dialogs_}};
  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(IndexDialogTest, ChoicesLeaveTheIndexListTheyName) {
  struct Case {
    const char* keys;
    const char* after;  // from no index
  };
  const Case cases[] = {
      {"12\n", "1:2/"},
      {"11 2\n12,1\n", "1:12/ 2:21/"},
      {"12\n21\n1\n", "1:1/"},
      {"12\n31\n1 2\n", "1:2/12"},
      // Index 2 of three deleted: the next new one takes its number.
      {"11\n12\n11 2\n42\n12 1\n", "1:1/ 2:21/ 3:12/"},
      // Refused lists and numbers change nothing.
      {"13\n", ""},
      {"1\n", ""},
      {"1x\n", ""},
      {"11\n29\n", "1:1/"},
      {"11\n31\n1 2 1 2 1 2 1 2 1\n", "1:1/"},
  };
  const PanelDefinition empty = panel_;
  for (const Case& c : cases) {
    panel_ = empty;
    run(c.keys);
    EXPECT_EQ(indexes(), c.after) << c.keys;
  }
}

TEST_F(IndexDialogTest, ChangedKeysOrConditionsEmptyTheIndexForRebuilding) {
  ASSERT_EQ(add_index(panel_, {1}), 1);
  PanelIndex built = *panel_.index(1);
  built.root = 4096;
  built.flags = PanelIndex::kMaintained;
  const PanelDefinition start = [&] {
    PanelDefinition p = panel_;
    p.put_index(built);
    return p;
  }();
  struct Case {
    const char* keys;
    bool has_records;
    uint8_t index_flags;
    bool panel_rebuild;  // panel flag 0x04
  };
  const Case cases[] = {
      {"21\n2\n", true, PanelIndex::kToBuild, true},
      {"21\n2\n", false, 0, false},
      {"31\n2\n", true, PanelIndex::kToBuild | PanelIndex::kConditional, true},
  };
  for (const Case& c : cases) {
    panel_ = start;
    EXPECT_TRUE(run(c.keys, c.has_records)) << c.keys;
    const PanelIndex after = *panel_.index(1);
    EXPECT_EQ(after.root, 0u) << c.keys;
    EXPECT_EQ(after.flags, c.index_flags) << c.keys;
    EXPECT_EQ((panel_.flags() & PanelDefinition::kIndexesChanged) != 0, c.panel_rebuild)
        << c.keys;
  }
  // The same keys typed again: nothing changes, the tree stays.
  panel_ = start;
  EXPECT_FALSE(run("21\n1\n", true));
  EXPECT_EQ(panel_.index(1)->root, 4096u);
}

TEST_F(IndexDialogTest, APanelWithoutFieldsIsRefused) {
  PanelDefinition bare = PanelDefinition::new_panel(2, 0);
  console().push_text(" ");
  EXPECT_FALSE(dialog_.run(bare, false));
  EXPECT_EQ(screens_, std::vector<int>{IndexDialog::kNoFieldsScreen});
  EXPECT_TRUE(bare.indexes().empty());
}

}  // namespace
}  // namespace zq
