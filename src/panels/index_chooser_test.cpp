// Choosing an index of a panel by keys: the rows show each index with its
// key fields, the cursor moves over them, Enter chooses, Esc none.

#include "panels/index_chooser.h"

#include <gtest/gtest.h>

#include "panels/panel_test_util.h"

namespace zq {
namespace {

constexpr KeyWord kEsc = Keyboard::kEscWord;
constexpr KeyWord kEnter = 0x1C0D;
constexpr KeyWord kDown = 0x5000;
constexpr KeyWord kEnd = 0x4F00;
constexpr KeyWord kF6 = 0x4000;

class IndexChooserTest : public ::testing::Test {
 protected:
  IndexChooserTest() {
    // The gap at 2 tells an index number from a list position: one step down must give 3, not 2.
    // Index 3 has two key fields so that the comma separator is exercised.
    for (uint8_t n : {1, 3, 4}) {
      PanelIndex index;
      index.number = n;
      index.key_fields = n == 3 ? std::vector<uint8_t>{2, 5} : std::vector<uint8_t>{n};
      panel_.put_index(index);
    }
  }
  // All keys are queued first because choose() returns only on a choosing or leaving key, so each
  // list must end with one. The empty queue afterwards shows that no earlier key ended the loop.
  int choose(const std::vector<KeyWord>& keys) {
    for (KeyWord k : keys) console_.fake().push_key(k);
    const int chosen = chooser_.choose(panel_, 198);
    EXPECT_EQ(console_.fake().keys_left(), 0u);
    return chosen;
  }

  testing::TestConsole console_;
  PanelDefinition panel_ = PanelDefinition::new_panel(2, 0);
  // Declared after console_, whose members it refers to, since members are initialized in
  // declaration order.
  IndexChooser chooser_{
      {console_.screen, console_.windows, console_.keyboard, console_.messages}};
};

TEST_F(IndexChooserTest, TheRowsShowTheIndexesAndTheKeysChooseOne) {
  struct Case {
    const char* what;
    std::vector<KeyWord> keys;
    int chosen;
  };
  const Case cases[] = {
      {"Enter on the first", {kEnter}, 1},
      {"one down", {kDown, kEnter}, 3},
      {"the last, and Down stops there", {kEnd, kDown, kEnter}, 4},
      {"Esc", {kDown, kEsc}, 0},
      {"another command beeps and stays", {kF6, kDown, kEnter}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(choose(c.keys), c.chosen) << c.what;
  // Closing the prompt leaves the list rows on the screen, so they can be read after the return.
  choose({kEsc});
  EXPECT_EQ(console_.row(IndexChooser::kFirstRow), "  <37> 1   <40> 1");
  EXPECT_EQ(console_.row(IndexChooser::kFirstRow + 1), "  <37> 3   <40> 2, 5");
  EXPECT_EQ(console_.row(IndexChooser::kFirstRow + 2), "  <37> 4   <40> 4");
}

TEST_F(IndexChooserTest, APanelWithoutIndexesChoosesNoneAndAsksNothing) {
  // No key is queued: the call must return before reading one.
  EXPECT_EQ(chooser_.choose(PanelDefinition::new_panel(3, 0), 198), 0);
}

}  // namespace
}  // namespace zq
