/*
 * Tests the editing functions on a small panel held in memory, reading the results back through
 * the panel itself. They cover the storage chosen for each picture, which picture changes are
 * refused once records exist, the numbering and emptying of indexes, and the panel's posting flag.
 * The expected record lengths are sums of field sizes, so they also check that the layout is
 * redone.
 */
#include "records/definition_editor.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

// The framework builds a new fixture for each test, so every test starts from a fresh panel and
// its first field gets number 1.
class EditorTest : public ::testing::Test {
 protected:
  int add(std::string_view picture, int col = 0, int row = 0, bool derived = false) {
    return add_field_from_picture(panel_, picture, col, row, derived, national_);
  }
  // Returns a copy, and the field must exist because the optional is not checked.
  FieldEntry field(int n) { return *panel_.field(n); }

  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(EditorTest, StorageFollowsThePicture) {
  struct Case {
    const char* picture;
    uint8_t storage_class;
    uint8_t length;
    bool modifier;
  };
  const Case cases[] = {
      {"A30", kTextClass, 30, false},
      {"A40A5", kInt24Class, 0, false},          // long text: a reference
      {"DMDYZ9/99/99", kInt16Class, 0, true},    // date
      {"THMSZ9:99", kInt32Class, 0, true},       // time
      {"G999999999", kInt32Class, 9, true},      // 9 digit positions
      {"G9999999999", kDecimalClass, 10, true},  // 10 need a decimal
      {"G-ZZZ9.99", kInt32Class, 2, false},
      {"G-ZZZZZZZZZ9.99", kDecimalClass, 2, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    // Each field gets its own row, starting in column 0, so that only its size decides whether it
    // fits.
    const int n = add(c.picture, 0, row++);
    // An assertion that ends the test, because field(n) below needs a field that was really made.
    ASSERT_GT(n, 0) << c.picture;
    EXPECT_EQ(field(n).storage_class(), c.storage_class) << c.picture;
    EXPECT_EQ(field(n).length, c.length) << c.picture;
    EXPECT_EQ((field(n).flags & FieldEntry::kTypeModifier) != 0, c.modifier)
        << c.picture;
    EXPECT_EQ(panel_.picture(field(n)), c.picture);
  }
  // One term for each case in order, 63 bytes in all: the text takes its width, the reference 3,
  // the date 2, 4-byte integers 4 and decimals 8.
  EXPECT_EQ(panel_.record_length(), 30 + 3 + 2 + 4 + 4 + 8 + 4 + 8);
  EXPECT_TRUE(panel_.problems().empty());
  EXPECT_EQ(add("A90"), -kPictureOutsideWindowScreen) << "wider than the window";
  EXPECT_EQ(add("X12"), -kPictureOutsideWindowScreen) << "unusable";
}

TEST_F(EditorTest, PictureChangesWithAndWithoutRecords) {
  const int text = add("A10", 0, 0);
  const int number = add("G999", 0, 1);
  const int derived = add("G999", 0, 2, true);
  // With records: the storage must stay.
  EXPECT_EQ(change_picture(panel_, text, "A12", true, national_),
            kPictureChangeRefusedScreen);
  EXPECT_EQ(change_picture(panel_, text, "G99", true, national_),
            kPictureChangeRefusedScreen);
  // Another letter with the same width leaves the stored bytes as they are, so it is allowed.
  EXPECT_EQ(change_picture(panel_, text, "U10", true, national_), 0);
  EXPECT_EQ(change_picture(panel_, number, "G99999", true, national_), 0);
  EXPECT_EQ(field(number).length, 5);
  // The tenth digit position would turn the 4-byte integer into an 8-byte decimal.
  EXPECT_EQ(change_picture(panel_, number, "G9999999999", true, national_),
            kPictureChangeRefusedScreen);
  // The picture itself would be accepted here; the refusal comes from the change of kind alone.
  EXPECT_EQ(change_picture(panel_, number, "G999", true, national_, true),
            kStoredToDerivedRefusedScreen);
  EXPECT_EQ(change_picture(panel_, derived, "G999", true, national_, false),
            kDerivedToStoredRefusedScreen);
  EXPECT_EQ(change_picture(panel_, text, "A90", false, national_),
            kPictureOutsideWindowScreen);
  // Without records anything goes and the layout follows.
  EXPECT_EQ(change_picture(panel_, text, "A20", false, national_), 0);
  EXPECT_EQ(change_picture(panel_, number, "G9999999999", false, national_), 0);
  EXPECT_EQ(field(number).storage_class(), kDecimalClass);
  // The text now fills bytes 0 to 19, so the number starts at 20, and its 8 bytes bring the record
  // to 28. The derived field adds nothing.
  EXPECT_EQ(field(number).record_offset, 20);
  EXPECT_EQ(panel_.record_length(), 28);
}

TEST_F(EditorTest, IndexNumbersAndEmptying) {
  const int f = add("A10");
  EXPECT_EQ(add_index(panel_, {static_cast<uint8_t>(f)}), 1);
  EXPECT_EQ(add_index(panel_, {static_cast<uint8_t>(f)}), 2);
  EXPECT_EQ(add_index(panel_, {static_cast<uint8_t>(f)}), 3);
  PanelIndex two = *panel_.index(2);
  two.root = 77;
  panel_.put_index(two);
  delete_index(panel_, 2);
  EXPECT_FALSE(panel_.index(2));
  // The gap left by the deleted index is filled before number 4 is used.
  EXPECT_EQ(add_index(panel_, {static_cast<uint8_t>(f)}), 2);

  const int g = add("A5", 0, 1);
  PanelIndex one = *panel_.index(1);
  one.root = 9;
  one.flags = PanelIndex::kMaintained;
  panel_.put_index(one);
  set_index_keys(panel_, 1, {static_cast<uint8_t>(g)}, true);
  EXPECT_EQ(panel_.index(1)->root, 0u);
  // Compared for equality, so this also shows that the maintained flag is gone.
  EXPECT_EQ(panel_.index(1)->flags, PanelIndex::kToBuild);
  EXPECT_TRUE(panel_.flags() & PanelDefinition::kIndexesChanged);
  // Nine fields are given and eight are kept. Most of these numbers name no field of the panel,
  // which the function does not check.
  set_index_conditions(panel_, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(panel_.index(1)->condition_fields.size(), 8u);
  EXPECT_TRUE(panel_.index(1)->flags & PanelIndex::kConditional);
}

TEST_F(EditorTest, NoIndexPast199) {
  const uint8_t f = static_cast<uint8_t>(add("A10"));
  for (int n = 1; n <= 199; ++n) ASSERT_EQ(add_index(panel_, {f}), n);
  // The whole definition is kept for comparison, to show that the refused call changes nothing.
  const std::vector<uint8_t> before = panel_.data();
  EXPECT_EQ(add_index(panel_, {f}), 0);
  EXPECT_EQ(panel_.data(), before);
  // Removing one from the middle shows that the limit is on numbers in use, not on how many were
  // ever given out.
  delete_index(panel_, 150);
  EXPECT_EQ(add_index(panel_, {f}), 150);
  EXPECT_EQ(panel_.indexes().size(), 199u);
}

TEST_F(EditorTest, PostingTargetsKeepThePanelFlag) {
  const int amount = add("G-ZZZ9.99");
  const int other = add("G-ZZZ9.99", 0, 1);
  // The arguments after the field are mode, link field and target field; they are stored as given,
  // though the panel has no fields 3 to 5.
  add_posting_target(panel_, amount, 0, 3, 4);
  add_posting_target(panel_, other, 1, 3, 5);
  EXPECT_TRUE(panel_.flags() & PanelDefinition::kHasPosting);
  EXPECT_EQ(panel_.property(field(amount), kPostingProperty)->size(), 3u);
  // This was the field's only target, so its posting bit goes, while the panel flag has to stay
  // for the other field.
  remove_last_posting_target(panel_, amount);
  EXPECT_FALSE(field(amount).is_posting());
  EXPECT_TRUE(panel_.flags() & PanelDefinition::kHasPosting)
      << "another field still posts";
  remove_last_posting_target(panel_, other);
  EXPECT_FALSE(panel_.flags() & PanelDefinition::kHasPosting);
}

}  // namespace
}  // namespace zq
