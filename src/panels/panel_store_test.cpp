/*
 * Checks the panel store against a new structure file kept in a memory environment, so each test
 * starts with no panels. The tests go through the store's public calls, and where the numbering
 * matters they also read the panel list's array elements directly, to tell a deleted slot from an
 * empty one.
 */
#include "panels/panel_store.h"

#include <gtest/gtest.h>

#include "platform/control.h"
#include "platform/memory_env.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

class PanelStoreTest : public ::testing::Test {
 protected:
  PanelStoreTest() {
    storage_.files().register_file(kStructureFileNumber, "SHOP.STR", 32);
    EXPECT_TRUE(storage_.files().open(kStructureFileNumber));
    write_new_structure(storage_.structure_store(), NewDatabaseTables{});
  }
  uint32_t element(int n) { return storage_.structure_store().array_get(n, PanelStore::kPanelListRoot); }

  // The order of these members matters: each is built from those above it, and the constructor's
  // body then needs the finished storage to open the structure file.
  MemoryEnv env_;
  QuietNotices notices_{env_};
  Storage storage_{env_, notices_};
  PanelStore panels_{storage_};
};

TEST_F(PanelStoreTest, DeletingKeepsNumbersAndTheFreedNumberIsReused) {
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(panels_.create("P" + std::to_string(i) + ".DAT"), i);
  panels_.remove(3);
  // The marker keeps slot 3 occupied, so panels 4 and 5 keep their numbers, and the next create()
  // takes 3 instead of 6.
  EXPECT_EQ(element(3), ObjectStore::kDeletedElement);
  EXPECT_EQ(panels_.numbers(), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(panels_.data_file_name(*panels_.definition(4)), "P4.DAT");
  EXPECT_EQ(panels_.create("NEW.DAT"), 3);
  EXPECT_EQ(panels_.title(3), "NEW.DAT");

  // Deleting the last panel clears it and the markers before it.
  panels_.remove(4);
  // Panel 5 was the last one in use, so both slots 5 and 4 go back to 0; the clearing stops at
  // panel 3, which is in use again.
  panels_.remove(5);
  EXPECT_EQ(element(5), 0u);
  EXPECT_EQ(element(4), 0u);
  EXPECT_EQ(panels_.numbers(), (std::vector<int>{1, 2, 3}));
}

TEST_F(PanelStoreTest, SelectSaveAndMissingPanels) {
  const int n = panels_.create("A.DAT");
  const PanelDefinition& selected = panels_.select(n);
  EXPECT_EQ(selected.record_length(), 10);
  // The edit is made on a copy and reaches the store only through save().
  PanelDefinition edited = selected;
  FieldEntry field;
  field.number = 1;
  field.length = 30;
  edited.add_field(field, 2, 2);
  edited.lay_out_record();
  panels_.save(edited);
  // The length is 30, not 40: the 10 of a panel without fields is not added to the field's length.
  EXPECT_EQ(panels_.definition(n)->record_length(), 30);
  EXPECT_EQ(panels_.select(n).field_count(), 1);
  try {
    panels_.select(42);
    ADD_FAILURE() << "selected a missing panel";
  } catch (const ErrorAbort& e) {
    EXPECT_EQ(e.number(), 187);
  }
}

TEST_F(PanelStoreTest, NinetyNinePanelsAtMost) {
  for (int i = 1; i <= 99; ++i) ASSERT_EQ(panels_.create("P.DAT"), i);
  // The hundredth panel is refused with 0, which is no panel number, rather than with an error.
  EXPECT_EQ(panels_.create("P.DAT"), 0);
}

}  // namespace
}  // namespace zq
