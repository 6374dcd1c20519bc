// The menu editor's short description of each kind of entry.

#include "menus/menu_editor_screen.h"

#include <gtest/gtest.h>

#include "console/recording_texts_test_util.h"
#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

// Fields left out stay zero, so a case names just the values its description depends on.
MenuEntry entry(MenuEntryType type, uint8_t panel = 0, uint8_t index = 0,
                std::array<uint8_t, 4> key = {}) {
  MenuEntry e;
  e.type = type;
  e.panel = panel;
  e.index = index;
  e.key = key;
  return e;
}

TEST(MenuEditorScreenTest, EachKindOfEntryHasItsDescription) {
  MemoryEnv memory;
  testing::ConsoleEnv env{memory};
  Screen screen{env.console()};
  StatusLine status{screen, env};
  Output output{screen, status, env.console()};
  Windows windows{screen, output, status};
  BreakCheck check{env.break_flag()};
  Keyboard keyboard{env.console(), screen, status, output, check};
  ScreenText text{screen};
  Messages messages{screen, windows, keyboard, text};
  // Texts come back as their number between these marks, so "<209>" shows which short text
  // describe() asked for, whatever its wording.
  testing::RecordingTexts texts{"<", ">"};
  messages.set_source(&texts);
  Dialogs dialogs{screen, windows, keyboard, messages};
  RecordingNotices notices;
  Storage storage{memory, notices};
  MenuStore store{storage.structure_store()};
  MenuEditor editor{store, storage.structure_store()};
  // The parts are held by reference, so the objects above must outlive the screen. The nullptr
  // leaves edit_text unset, which describe() does not use.
  MenuEditorScreen menu_screen{{screen, windows, keyboard, messages, dialogs, store,
                                editor, storage.structure_store(), nullptr}};

  // The first two cases carry index 1, which must not show up for a panel opened by key; the third
  // has a key of zeros and shows the panel alone. The index appears for the typed-key type, as
  // "I:5".
  const std::pair<MenuEntry, std::string> cases[] = {
      {entry(MenuEntryType::kOpenPanel, 2, 1, {'S', 'A', 'W', 0}), "P2 SAW"},
      {entry(MenuEntryType::kOpenPanel, 12, 1, {0, 3, 0, 0}), "P12 F:3"},
      {entry(MenuEntryType::kOpenPanel, 4), "P4"},
      {entry(MenuEntryType::kOpenPanelAtTypedKey, 2, 5), "P2 I:5"},
      {entry(MenuEntryType::kRunReport), "<209>"},
      {entry(MenuEntryType::kStandardPanelWork), "<203>"},
      {entry(MenuEntryType::kReportList), "<27>"},
      {entry(MenuEntryType::kOutsideProgram), "<33>"},
      {entry(MenuEntryType::kMaintenance), "<34>"},
  };
  for (const auto& [e, description] : cases) {
    // The type's number is printed so that a failure tells which case it was.
    EXPECT_EQ(menu_screen.describe(e), description) << static_cast<int>(e.type);
  }
}

}  // namespace
}  // namespace zq
