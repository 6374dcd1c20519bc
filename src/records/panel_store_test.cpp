/*
 * Runs the panel store on a structure file held in memory. The fixture writes a new, empty
 * structure for each test, and the tests then create, edit, save and remove panels through the
 * store while element() looks at the raw panel list beneath it. The damage test goes round the
 * store: it overwrites a saved definition's bytes in place, drops what was kept in memory and
 * reads again, so that the checks on reading are what it meets.
 */
#include "records/panel_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/control.h"
#include "platform/memory_env.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

class PanelStoreTest : public ::testing::Test {
 protected:
  // The file has to be registered and open before the new structure can be written into it.
  PanelStoreTest() {
    storage_.files().register_file(kStructureFileNumber, "SHOP.STR", 32);
    EXPECT_TRUE(storage_.files().open(kStructureFileNumber));
    write_new_structure(storage_.structure_store(), NewDatabaseTables{});
  }
  // Reads the list element itself, because numbers() leaves out deleted and cleared panels alike
  // and cannot tell the two apart.
  uint32_t element(int n) {
    return storage_.structure_store().array_get(n, PanelStore::kPanelListRoot);
  }

  // Members are built in this order and each takes the ones above it, so panels_ has to stay last.
  MemoryEnv env_;
  QuietNotices notices_{env_};
  Storage storage_{env_, notices_};
  PanelStore panels_{storage_};
};

TEST_F(PanelStoreTest, DeletingKeepsNumbersAndTheFreedNumberIsReused) {
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(panels_.create("P" + std::to_string(i) + ".DAT"), i);
  // Removing a panel from the middle leaves a marker in its element, so 4 and 5 keep their numbers
  // and the next create takes 3, not 6.
  panels_.remove(3);
  EXPECT_EQ(element(3), ObjectStore::kDeletedElement);
  EXPECT_EQ(panels_.numbers(), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(panels_.data_file_name(*panels_.definition(4)), "P4.DAT");
  EXPECT_EQ(panels_.create("NEW.DAT"), 3);
  EXPECT_EQ(panels_.title(3), "NEW.DAT");

  // Deleting the last panel clears it and the markers before it.
  panels_.remove(4);
  panels_.remove(5);
  EXPECT_EQ(element(5), 0u);
  EXPECT_EQ(element(4), 0u);
  EXPECT_EQ(panels_.numbers(), (std::vector<int>{1, 2, 3}));
}

TEST_F(PanelStoreTest, SelectSaveAndMissingPanels) {
  const int n = panels_.create("A.DAT");
  const PanelDefinition& selected = panels_.select(n);
  // A panel without fields has the minimum record length of 10; with one text field of 30 the laid
  // out length becomes 30.
  EXPECT_EQ(selected.record_length(), 10);
  // The selected definition is const, so the edit is made on a copy and reaches the store through
  // save.
  PanelDefinition edited = selected;
  FieldEntry field;
  field.number = 1;
  field.length = 30;
  edited.add_field(field, 2, 2);
  edited.lay_out_record();
  panels_.save(edited);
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
  // A full list is reported by the number 0, not by an exception.
  EXPECT_EQ(panels_.create("P.DAT"), 0);
}

// A definition damaged in the structure file is refused where it is read,
// by the program's selection and by every other reader, with the panel and
// the fault named; nothing downstream sees it.
TEST_F(PanelStoreTest, ADamagedDefinitionIsError187NamingThePlace) {
  const int n = panels_.create("A.DAT");
  PanelDefinition sound = *panels_.definition(n);
  FieldEntry text;
  text.number = 1;
  text.length = 30;
  sound.add_field(text, 2, 2);
  FieldEntry number;
  number.number = 2;
  number.options = kInt32Class;
  sound.add_field(number, 2, 3);
  sound.lay_out_record();
  PanelIndex index;
  index.number = 1;
  index.key_fields = {1};
  sound.put_index(index);
  panels_.save(sound);
  // 30 bytes of text and 4 of integer, which puts field 2 at byte 30. The fault texts below depend
  // on this length.
  ASSERT_EQ(sound.record_length(), 34);

  struct Case {
    const char* fault;
    std::function<void(PanelDefinition&)> damage;
  };
  const Case cases[] = {
      {"field 1 is a text of width 0",
       [](PanelDefinition& d) {
         FieldEntry e = *d.field(1);
         e.length = 0;
         d.put_field(e);
       }},
      {"field 2 has no descriptor",
       [](PanelDefinition& d) {
         FieldEntry e = *d.field(2);
         e.descriptor_offset = 0;
         d.put_field(e);
       }},
      {"field 2 has no descriptor",  // an offset past the block
       [](PanelDefinition& d) {
         FieldEntry e = *d.field(2);
         e.descriptor_offset = 0xFFF0;
         d.put_field(e);
       }},
      {"field 1 lies off the screen, at column 201, row 11",
       [](PanelDefinition& d) {
         FieldDescriptor x = *d.descriptor(*d.field(1));
         // The fault text counts columns from 1, so 200 is reported as 201. Rows are reported 9
         // higher than stored: field 1's row 2 reads as 11.
         x.col = 200;
         d.put_descriptor(*d.field(1), x);
       }},
      {"field 2 lies off the screen, at column 3, row 264",
       [](PanelDefinition& d) {
         FieldDescriptor x = *d.descriptor(*d.field(2));
         // Reported as 255 + 9 = 264.
         x.row = 255;
         d.put_descriptor(*d.field(2), x);
       }},
      {"field 2 ends at byte 44, past the record length 34",
       [](PanelDefinition& d) {
         FieldEntry e = *d.field(2);
         // The 4-byte integer would then end at 40 + 4 = 44.
         e.record_offset = 40;
         d.put_field(e);
       }},
      {"field 2 has storage class 20",
       [](PanelDefinition& d) {
         FieldEntry e = *d.field(2);
         e.options = 20;
         d.put_field(e);
       }},
      {"the definition says it is panel 0",
       [](PanelDefinition& d) { d.set_u8(PanelDefinition::kNumberAt, 0); }},
      {"index item 1 cannot be read",  // more key fields than the item holds
       [](PanelDefinition& d) { d.index_list_bytes()[6] = 200; }},
      {"index item 1 cannot be read",  // longer than the list
       [](PanelDefinition& d) { d.index_list_bytes()[0] = 254; }},
      {"the index list has no end",  // the field table starts on its end byte
       [](PanelDefinition& d) {
         d.set_u16(PanelDefinition::kFieldTableAt, d.u16(PanelDefinition::kFieldTableAt) - 1);
       }},
      {"record length 0 is below 10",
       [](PanelDefinition& d) { d.set_u16(PanelDefinition::kRecordLengthAt, 0); }},
      {"the index list, field table and descriptor area are out of order",
       [](PanelDefinition& d) {
         d.set_u16(PanelDefinition::kDescriptorAreaAt, 0xFFFF);
       }},
  };
  // Taken once, since each case overwrites the same object and the list element does not change.
  const uint32_t pointer = element(n);
  for (const Case& c : cases) {
    // Each case starts from the sound definition, so it carries one fault only.
    PanelDefinition damaged = sound;
    c.damage(damaged);
    // In place, behind the object's own size word.
    storage_.structure_store().write(std::span<const uint8_t>(damaged.bytes()).subspan(2), pointer);
    // Without dropping what earlier reads kept, the reads below could miss the damaged bytes.
    panels_.forget();
    storage_.panels().clear(0);
    // definition() fails first, so the select() after it also shows that a failed read leaves
    // nothing behind that a later one would accept.
    for (const bool selecting : {false, true}) {
      try {
        if (selecting) {
          panels_.select(n);
        } else {
          (void)panels_.definition(n);
        }
        ADD_FAILURE() << c.fault << ": read without complaint";
      } catch (const ErrorAbort& e) {
        EXPECT_EQ(e.number(), 187) << c.fault;
        EXPECT_EQ(e.notice(), std::string("SHOP.STR panel 1: ") + c.fault);
      }
    }
  }
  // A panel list element naming no object reads as a definition that
  // cannot be read, not as a missing panel.
  storage_.structure_store().array_set(
      storage_.files().at(kStructureFileNumber).count + 40, n,
      PanelStore::kPanelListRoot);
  // The element now points 40 past the structure file's count, where no object can be.
  storage_.panels().clear(0);
  try {
    (void)panels_.definition(n);
    ADD_FAILURE() << "a placeholder read as a definition";
  } catch (const ErrorAbort& e) {
    EXPECT_EQ(e.notice(), "SHOP.STR panel 1: its definition cannot be read");
  }
}

}  // namespace
}  // namespace zq
