/*
 * Checks the merging of an edited record with the stored one, and the set of changed fields, on a
 * small panel with text, automatically numbered and derived fields. The fixture builds the panel
 * once per test, and record() makes the images that each test passes in as stored, unedited and
 * working copies. Expected results are compared as whole records, so a stray change in another
 * field fails too.
 */
#include "records/record_merge.h"

#include <gtest/gtest.h>

#include "records/definition_editor.h"
#include "records/field_value.h"

namespace zq {
namespace {

// Fields: 1 code, 2 name, 3 town, 4 an automatic number, 5 derived.
class MergeTest : public ::testing::Test {
 protected:
  // The order of these calls gives the fields their numbers, which record() and the tests rely on.
  // The automatic numbering is set afterwards, since field 4 must exist first.
  MergeTest() {
    add_field_from_picture(panel_, "U6", 0, 0, false, national_);
    add_field_from_picture(panel_, "A10", 0, 1, false, national_);
    add_field_from_picture(panel_, "A10", 0, 2, false, national_);
    add_field_from_picture(panel_, "G9999", 0, 3, false, national_);
    add_field_from_picture(panel_, "G9999", 0, 4, true, national_);
    set_field_options(panel_, 4, 0, 0, FieldEntry::kAutoNumbered, 0);
  }
  // A record from the values of fields 1..4 ("" for none).
  std::vector<uint8_t> record(const std::string& code, const std::string& name,
                              const std::string& town, int number) {
    // Starts from an empty record so that bytes no field sets are alike in all images. Field 5 is
    // derived and gets no value.
    std::vector<uint8_t> r = empty_record(panel_);
    set_field_text(*panel_.field(1), r, code);
    set_field_text(*panel_.field(2), r, name);
    set_field_text(*panel_.field(3), r, town);
    set_field_integer(*panel_.field(4), r, number);
    return r;
  }
  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(MergeTest, FieldsStoredMeanwhileWinOverTypedOnes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stored, working, merged;
  };
  const std::vector<uint8_t> unedited = record("A", "old", "here", 7);
  // In the last case all three numbers differ: 7 unedited, 9 stored, 8 typed. The stored 9 must
  // win.
  const Case cases[] = {
      {"nobody else changed it", unedited, record("A", "new", "here", 7), record("A", "new", "here", 7)},
      {"different fields: both kept", record("A", "old", "there", 7), record("A", "new", "here", 7),
       record("A", "new", "there", 7)},
      {"the same field: the stored value", record("A", "theirs", "here", 7),
       record("A", "mine", "here", 7), record("A", "theirs", "here", 7)},
      {"an automatic number is always the stored one", record("A", "old", "here", 9),
       record("A", "old", "here", 8), record("A", "old", "here", 9)},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, because the merge writes into both.
    std::vector<uint8_t> u = unedited, w = c.working;
    EXPECT_TRUE(merge_stored_record(panel_, c.stored, u, w)) << c.what;
    EXPECT_EQ(w, c.merged) << c.what;
    // The unedited copy now says what is stored, so that the changed set
    // holds only what this station changes.
    EXPECT_EQ(u, c.stored) << c.what;
  }
}

TEST_F(MergeTest, RefusingConflictsLeavesBothCopies) {
  std::vector<uint8_t> u = record("A", "old", "here", 7);
  std::vector<uint8_t> w = record("A", "mine", "here", 7);
  const std::vector<uint8_t> u0 = u, w0 = w;
  // The name is "old" unedited, "theirs" stored and "mine" typed, so both sides changed it and the
  // merge must refuse.
  EXPECT_FALSE(merge_stored_record(panel_, record("A", "theirs", "here", 7), u, w, true));
  // The merge further down starts from these same copies, so they must be untouched for it to mean
  // anything.
  EXPECT_EQ(u, u0);
  EXPECT_EQ(w, w0);
  // Another field changed meanwhile is no conflict.
  EXPECT_TRUE(merge_stored_record(panel_, record("A", "old", "there", 7), u, w, true));
  // The town comes from the stored record, the typed name stays.
  EXPECT_EQ(w, record("A", "mine", "there", 7));
}

TEST_F(MergeTest, TheChangedSetIsExact) {
  const std::vector<uint8_t> unedited = record("A", "old", "here", 7);
  // Two differences from the unedited copy: the name, which counts, and the number, 8 for 7, which
  // must not.
  std::vector<uint8_t> working = record("A", "new", "here", 8);
  const FieldSet changed = changed_fields(panel_, unedited, working);
  EXPECT_FALSE(changed.test(1));
  EXPECT_TRUE(changed.test(2)) << "a differing byte";
  EXPECT_FALSE(changed.test(3));
  EXPECT_FALSE(changed.test(4)) << "an automatic number is not counted";
  EXPECT_EQ(field_integer(*panel_.field(4), working), 7) << "it goes back to its unedited value";
  EXPECT_TRUE(changed.test(5)) << "a derived field always counts as changed";
}

}  // namespace
}  // namespace zq
