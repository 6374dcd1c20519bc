/*
 * Checks the menu editor against the bytes it leaves in the structure file, not just against what
 * the store reads back. The fixture builds an empty structure file in a memory environment, and
 * its helpers read the header and the entries of the first menu straight from the cache. The tests
 * change a menu step by step, taking over the number returned by the editor, and compare whole
 * entries after a step. A check of the entire object store then shows whether objects were freed,
 * kept or damaged.
 */
#include "menus/menu_editor.h"

#include <gtest/gtest.h>

#include "platform/memory_env.h"
#include "storage/object_store_check.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

class MenuEditorTest : public ::testing::Test {
 protected:
  // The order matters: the file is registered, opened and initialized before an object can be
  // stored in it.
  MenuEditorTest() {
    storage_.files().register_file(kStructureFileNumber, "/db.str", 32);
    EXPECT_TRUE(storage_.files().open(kStructureFileNumber));
    structure().initialize();
    // The root table is the first object stored. Its zeros mean empty roots, which is why element
    // 1 of root 1 reads as 0 before a menu is made.
    structure().store(Bytes(ObjectStore::kRootTableBytes, 0));
  }
  ObjectStore& structure() { return storage_.structure_store(); }
  // `n` bytes at offset `offset` of the first menu's data, read from the
  // file itself (the data follows the object's size word).
  Bytes stored(uint32_t offset, size_t n) {
    Bytes b(n);
    // Looked up anew on each call, so the bytes come from the menu the root leads to now, even if
    // a change has moved it.
    const uint32_t p = structure().array_get(1, 1);
    storage_.cache().read_bytes(structure().file(),
                                ObjectStore::definition_position(p, 2 + offset), b);
    return b;
  }
  Bytes stored_entry(int n) {
    // Entries of 16 bytes follow the 8-byte header and are numbered from 1: entry 3 starts at 8 +
    // 2 * 16 = 40.
    return stored(8 + static_cast<uint32_t>(n - 1) * 16, 16);
  }
  Bytes stored_header() { return stored(0, 8); }
  static MenuEntry panel_entry(uint8_t panel, std::string key,
                               std::string password = {}) {
    MenuEntry e;
    e.type = MenuEntryType::kOpenPanel;
    e.panel = panel;
    e.index = 1;
    e.mode_bits = 2;
    // The copies are not bounded: a key may have at most 4 characters and a password at most 8.
    std::copy(key.begin(), key.end(), e.key.begin());
    std::copy(password.begin(), password.end(), e.password.begin());
    return e;
  }

  MemoryEnv env_;
  RecordingNotices notices_;
  Storage storage_{env_, notices_};
  // Built from storage_, so these two members must stay declared after it.
  MenuStore store_{structure()};
  MenuEditor editor_{store_, structure()};
};

TEST_F(MenuEditorTest, EntriesCreatedChangedReorderedAndDeletedAreStoredInTheLayout) {
  EXPECT_EQ(structure().array_get(1, 1), 0u);
  uint32_t menu = editor_.first_menu();
  EXPECT_EQ(structure().array_get(1, 1), menu) << "element 1 of root 1";
  // 1608 is the header's 8 bytes plus 100 entries of 16.
  EXPECT_EQ(structure().object_size(menu), 1608);
  EXPECT_EQ(stored_header(), (Bytes{1, 0, 1, 0, 0, 0, 0, 0}));

  // Created: a panel entry with a password, a submenu, the standard work.
  const uint32_t sub = editor_.new_menu();
  menu = editor_.set_entry(menu, 1, panel_entry(2, "AB", "pw"));
  MenuEntry submenu;
  submenu.type = MenuEntryType::kSubmenu;
  submenu.object = sub;
  menu = editor_.set_entry(menu, 2, submenu);
  MenuEntry standard;
  standard.type = MenuEntryType::kStandardPanelWork;
  menu = editor_.set_entry(menu, 3, standard);
  EXPECT_EQ(stored_entry(1),
            (Bytes{1, 2, 1, 2, 'A', 'B', 0, 0, 'p', 'w', 0, 0, 0, 0, 0, 0}));
  // The submenu's object number takes three bytes after the type, the lowest first.
  EXPECT_EQ(
      stored_entry(2),
      (Bytes{5, static_cast<uint8_t>(sub), static_cast<uint8_t>(sub >> 8),
             static_cast<uint8_t>(sub >> 16), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(stored_entry(3), (Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Changed: the key and the panel of entry 1.
  menu = editor_.set_entry(menu, 1, panel_entry(4, "XYZW", "pw"));
  EXPECT_EQ(stored_entry(1),
            (Bytes{1, 4, 1, 2, 'X', 'Y', 'Z', 'W', 'p', 'w', 0, 0, 0, 0, 0, 0}));

  // Reordered: entry 3 to the front; 1 and 2 move down one place.
  menu = editor_.move_entry(menu, 3, 1);
  EXPECT_EQ(stored_entry(1)[0], 3);
  EXPECT_EQ(stored_entry(2)[1], 4) << "the panel entry";
  EXPECT_EQ(stored_entry(3)[0], 5) << "the submenu";
  menu = editor_.move_entry(menu, 1, 3);
  EXPECT_EQ(stored_entry(1)[1], 4);
  EXPECT_EQ(stored_entry(2)[0], 5);
  EXPECT_EQ(stored_entry(3)[0], 3);

  // Deleted: the whole 16 bytes are cleared, the others stay.
  menu = editor_.delete_entry(menu, 2);
  EXPECT_EQ(stored_entry(2), Bytes(16, 0));
  // Deleting leaves a gap: entry 3 keeps its number and does not move up.
  EXPECT_EQ(stored_entry(3)[0], 3);

  // The header: a screen text and the input position (row 20, column 5).
  menu = editor_.set_screen_text(menu, Bytes{3, 'M', 'e', 'n', 0});
  menu = editor_.set_input_position(menu, 20, 5);
  const Bytes header = stored_header();
  // The column is stored before the row, although the call takes the row first.
  EXPECT_EQ(header[6], 5);
  EXPECT_EQ(header[7], 20);
  // The text's object number fills bytes 3 to 5. Its value depends on where the store put it, so
  // the test asks just that it is not 0.
  EXPECT_NE(header[3] | header[4] | header[5], 0);
  EXPECT_TRUE(store_.has_first_menu());
  EXPECT_EQ(store_.load(menu).entry(1), panel_entry(4, "XYZW", "pw"));
  for (const std::string& p : check_object_store(structure()).problems)
    ADD_FAILURE() << p;
}

TEST_F(MenuEditorTest, ACommandTextGoesWithItsEntryASubmenuStays) {
  uint32_t menu = editor_.first_menu();
  const uint32_t sub = editor_.new_menu();
  MenuEntry program;
  program.type = MenuEntryType::kOutsideProgram;
  program.object = structure().store(Bytes{2, 'l', 's'});
  MenuEntry submenu;
  submenu.type = MenuEntryType::kSubmenu;
  submenu.object = sub;
  menu = editor_.set_entry(menu, 1, program);
  menu = editor_.set_entry(menu, 2, submenu);
  // The same entry stored again keeps its text.
  menu = editor_.set_entry(menu, 1, program);
  // Storing an entry frees the command text of the one it replaces, unless both name the same
  // object; otherwise the entry would lead to a freed text.
  EXPECT_EQ(check_object_store(structure()).objects.count(program.object), 1u);
  menu = editor_.set_entry(menu, 1, panel_entry(2, "A"));
  EXPECT_EQ(check_object_store(structure()).objects.count(program.object), 0u)
      << "the replaced entry's command text is freed";
  menu = editor_.delete_entry(menu, 2);
  EXPECT_EQ(check_object_store(structure()).objects.count(sub), 1u)
      << "another entry may still lead to the submenu";
}

TEST_F(MenuEditorTest, AMenuWithoutScreenTextOrOneThatIsDamagedIsNoFirstMenu) {
  EXPECT_FALSE(store_.has_first_menu());
  const uint32_t menu = editor_.first_menu();
  EXPECT_FALSE(store_.has_first_menu()) << "no screen text yet";
  editor_.set_screen_text(menu, Bytes{1, 'M', 0});
  EXPECT_TRUE(store_.has_first_menu());
  // A menu object whose entry has type 12 is error 187 when loaded.
  Bytes bad = UserMenu{}.encode();
  // Byte 8 is the first one after the header, the type of entry 1.
  bad[8] = 12;
  const uint32_t p = structure().store(bad);
  try {
    store_.load(p);
    // Reached when load() accepts the damaged menu. Without it the test would pass with no
    // exception at all.
    ADD_FAILURE() << "loaded";
  } catch (const ErrorAbort& e) {
    EXPECT_EQ(e.number(), 187);
    EXPECT_NE(e.notice().find("entry 1 has type 12"), std::string::npos) << e.notice();
  }
}

}  // namespace
}  // namespace zq
