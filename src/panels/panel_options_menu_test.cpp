// The panel options menu driven by keys: each choice against the header
// bytes it changes, the refusals once the panel holds records, and the
// keys that leave.

#include "panels/panel_options_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/screen_text.h"
#include "console/status_line.h"
#include "platform/memory_env.h"
#include "records/definition_editor.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

constexpr KeyWord kEsc = Keyboard::kEscWord;
constexpr KeyWord kEnter = 0x1C0D;
constexpr KeyWord kAnyKey = 0x3920;  // the space bar
constexpr size_t kColourSlot1At = 9;
constexpr size_t kFlagsAt = 21;
constexpr size_t kColourSlot2At = 22;

// Short text t is "text t", screen n is "screen n"; the screens shown are
// kept in order.
class RecordingTexts final : public MessageSource {
 public:
  bool loaded() const override { return true; }
  std::vector<uint8_t> short_text(int t) override {
    texts.push_back(t);
    return run("text " + std::to_string(t));
  }
  std::vector<uint8_t> screen(int n) override {
    screens.push_back(n);
    return run("screen " + std::to_string(n));
  }
  std::vector<uint8_t> list_text(int, int) override { return {}; }
  std::vector<int> texts;
  std::vector<int> screens;

 private:
  static std::vector<uint8_t> run(const std::string& s) {
    std::vector<uint8_t> stream{static_cast<uint8_t>(s.size())};
    stream.insert(stream.end(), s.begin(), s.end());
    stream.push_back(0);
    return stream;
  }
};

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
    messages_.set_source(&texts_);
    check_.set_handler([] { throw std::runtime_error("the keys ran out"); });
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
  testing::FakeConsole& console() { return env_.fake(); }

  MemoryEnv memory_;
  testing::ConsoleEnv env_{memory_};
  Screen screen_{env_.console()};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, env_.console()};
  Windows windows_{screen_, output_, status_};
  BreakCheck check_{env_.break_flag()};
  Keyboard keyboard_{env_.console(), screen_, status_, output_, check_};
  ScreenText text_{screen_};
  Messages messages_{screen_, windows_, keyboard_, text_};
  RecordingTexts texts_;
  CallLog groups_;
  PanelOptionsMenu menu_{{screen_, windows_, keyboard_, messages_, groups_}};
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
  EXPECT_EQ(texts_.screens, std::vector<int>{PanelOptionsMenu::kMenuScreen});
  EXPECT_EQ(texts_.texts, (std::vector<int>{196, 197, 312}));
}

TEST_F(PanelOptionsMenuTest, ColoursAreSetByLetters) {
  const uint8_t slot2 = byte(kColourSlot2At);
  // Slot 1: background "b" (1), foreground "O" (14); a key outside
  // "A".."P" is passed over. Then "0" ends the dialog.
  EXPECT_TRUE(run("21bzO0"));
  EXPECT_EQ(byte(kColourSlot1At), 0x1E);
  EXPECT_EQ(byte(kColourSlot2At), slot2);
  EXPECT_EQ(texts_.screens[1], PanelOptionsMenu::kColourScreen);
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
  EXPECT_NE(std::find(texts_.texts.begin(), texts_.texts.end(), 261),
            texts_.texts.end());

  // With records the window and the record lengths are refused.
  texts_.screens.clear();
  console().push_text("1");
  console().push_key(kAnyKey);
  console().push_text("7");
  console().push_key(kAnyKey);
  console().push_key(kEsc);
  EXPECT_FALSE(menu_.run(panel_, true));
  EXPECT_EQ(panel_.data(), before);
  EXPECT_TRUE(groups_.calls.empty());
  EXPECT_EQ(std::count(texts_.screens.begin(), texts_.screens.end(),
                       PanelOptionsMenu::kHasRecordsScreen),
            2);

  // Without records, choice 1 runs the window function.
  run("1");
  EXPECT_EQ(groups_.calls, (std::vector<std::pair<int, int>>{{7, 3}}));
}

}  // namespace
}  // namespace zq
