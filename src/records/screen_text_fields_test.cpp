#include "records/screen_text_fields.h"

#include <gtest/gtest.h>

#include "records/definition_editor.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

// Stream items written byte by byte: a run, a line break, a field marker
// (254, 4, kind 2, width, 0, field number), an attribute code.
std::vector<uint8_t> run(std::string_view s) {
  std::vector<uint8_t> out{static_cast<uint8_t>(s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}
const std::vector<uint8_t> kBreak = {255};
std::vector<uint8_t> marker(int width, int field) {
  return {254, 4, 2, static_cast<uint8_t>(width), 0, static_cast<uint8_t>(field)};
}
const std::vector<uint8_t> kBoldOn = {254, 5, 66, 1, 0, 0, 1};

std::vector<uint8_t> stream(std::initializer_list<std::vector<uint8_t>> items) {
  std::vector<uint8_t> out;
  for (const auto& i : items) out.insert(out.end(), i.begin(), i.end());
  out.push_back(0);
  return out;
}

TEST(FieldMarkerPlacesTest, MarkersStandWhereTheDrawingPutsThem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> text;
    int col, row;
  };
  // A window of 20 columns and 4 rows.
  const Case cases[] = {
      {"after a label", stream({run("Name: "), marker(8, 1)}), 6, 0},
      {"after a line break", stream({run("Top"), kBreak, run("At "), marker(8, 1)}), 3,
       1},
      {"after a run wrapped at a blank",
       stream({run("one two three four five "), marker(4, 1)}), 5, 1},
      {"on the next line when wider than the room",
       stream({run("0123456789ABCDE"), marker(8, 1)}), 0, 1},
      {"attributes take no room", stream({kBoldOn, run("ab"), kBoldOn, marker(3, 1)}),
       2, 0},
      {"a separator line's title starts 4 in", stream({run(";Title"), marker(3, 1)}), 9,
       0},
      {"a word longer than the line is cut at its edge",
       stream({run("abcdefghijklmnopqrstuvwxy"), marker(2, 1)}), 5, 1},
  };
  for (const Case& c : cases) {
    const std::vector<MarkerPlace> places = field_marker_places(c.text, 20, 4);
    ASSERT_EQ(places.size(), 1u) << c.what;
    EXPECT_EQ(places[0].field, 1) << c.what;
    EXPECT_EQ(places[0].col, c.col) << c.what;
    EXPECT_EQ(places[0].row, c.row) << c.what;
  }
}

class FieldsFromTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panel_.set_u8(PanelDefinition::kWidthAt, 30);
    panel_.set_u8(PanelDefinition::kHeightAt, 3);
    ASSERT_EQ(add_field_from_picture(panel_, "A5", 0, 0, false, national_), 1);
    ASSERT_EQ(add_field_from_picture(panel_, "G999", 0, 1, false, national_), 2);
    ASSERT_EQ(add_field_from_picture(panel_, "A4", 0, 2, false, national_), 3);
  }
  // Block offset of field n's descriptor.
  size_t descriptor(int n) {
    const FieldEntry e = *panel_.field(n);
    return panel_.u16(PanelDefinition::kDescriptorAreaAt) + e.descriptor_offset;
  }

  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(FieldsFromTextTest, FieldsTakeTheirMarkersPlacesAndLoseThoseGone) {
  // Field 2 moves to the top line after field 1; field 3 has no marker.
  const auto text = stream({run("Code "), marker(5, 1), run(" Qty "), marker(3, 2)});
  ASSERT_EQ(fields_from_text(panel_, text, national_), 0);
  EXPECT_FALSE(panel_.field(3));
  ASSERT_EQ(panel_.field_count(), 2);
  const std::span<const uint8_t> b = panel_.bytes();
  // Descriptor bytes 1-2 (column, row) and 7-10 (previous, next, above,
  // below): two fields on one row lead to each other.
  EXPECT_EQ(b[descriptor(1) + 1], 5);
  EXPECT_EQ(b[descriptor(1) + 2], 0);
  EXPECT_EQ(b[descriptor(2) + 1], 15);
  EXPECT_EQ(b[descriptor(2) + 2], 0);
  EXPECT_EQ(b[descriptor(1) + 8], 2);
  EXPECT_EQ(b[descriptor(2) + 8], 1);
  // The record: 5 text bytes and a 4-byte number, padded to 10.
  EXPECT_EQ(panel_.record_length(), 10);
  EXPECT_EQ(panel_.field(2)->record_offset, 5);
  EXPECT_EQ(panel_.u16(PanelDefinition::kLengthAt) + 2u, b.size());
  EXPECT_TRUE(panel_.problems().empty());
}

TEST_F(FieldsFromTextTest, HeldFieldsStayWithoutMarkersAndTakeNoPlace) {
  // Field 3's marker was cut and is held: it stays, where it was, though
  // field 2 now stands on its old row; field 2 held but with a marker is
  // placed as ever.
  const std::vector<int> held = {2, 3};
  const auto text = stream({marker(5, 1), kBreak, kBreak, marker(3, 2)});
  ASSERT_EQ(fields_from_text(panel_, text, national_, held), 0);
  ASSERT_TRUE(panel_.field(3));
  const std::span<const uint8_t> b = panel_.bytes();
  EXPECT_EQ(b[descriptor(3) + 2], 2) << "row as before";
  EXPECT_EQ(b[descriptor(2) + 2], 2);
  // Not held any more, it goes.
  ASSERT_EQ(fields_from_text(panel_, text, national_), 0);
  EXPECT_FALSE(panel_.field(3));
}

TEST_F(FieldsFromTextTest, RefusedPlacesChangeNothing) {
  const std::vector<uint8_t> before = panel_.data();
  struct Case {
    const char* what;
    std::vector<uint8_t> text;
  };
  const Case cases[] = {
      // Field 1 is 5 wide; its marker says 1, so field 2 lands on it.
      {"overlapping fields",
       stream({marker(1, 1), marker(3, 2), kBreak, marker(4, 3)})},
      {"a field past the right edge",
       stream({run("0123456789012345678901234567"), marker(1, 1), kBreak, marker(3, 2),
               kBreak, marker(4, 3)})},
      {"a field below the window",
       stream({marker(5, 1), kBreak, marker(3, 2), kBreak, kBreak, marker(4, 3)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fields_from_text(panel_, c.text, national_), kFieldOutsideWindowScreen)
        << c.what;
    EXPECT_EQ(panel_.data(), before) << c.what;
  }
}

TEST_F(FieldsFromTextTest, ADefinitionPastItsObjectIsRefused) {
  // Fields with descriptors of the largest size (255 bytes: the fixed 11,
  // picture 5, rectangle 4, a description of 2 + 232, the end tag) until
  // the next one would not fit; then small fields until none fits.
  const std::vector<uint8_t> description(232, 'd');
  constexpr size_t kLargest = 8 + 255;
  while (panel_.bytes().size() + kLargest <= PanelDefinition::kMaxBlockBytes) {
    const int n = add_field_from_picture(panel_, "A1", 29, 0, false, national_);
    ASSERT_GT(n, 0);
    ASSERT_TRUE(panel_.set_property(n, kDescriptionProperty, description));
  }
  const int last = add_field_from_picture(panel_, "A1", 29, 0, false, national_);
  ASSERT_GT(last, 0);
  const size_t room = PanelDefinition::kMaxBlockBytes - panel_.bytes().size();
  ASSERT_GE(room, 5u);
  std::vector<uint8_t> before = panel_.data();
  EXPECT_FALSE(panel_.set_property(last, kDescriptionProperty,
                                   std::vector<uint8_t>(room - 1, 'd')));
  EXPECT_EQ(panel_.data(), before);
  // 3 bytes are left: less than a field's entry and descriptor take.
  ASSERT_TRUE(panel_.set_property(last, kDescriptionProperty,
                                  std::vector<uint8_t>(room - 5, 'd')));
  before = panel_.data();
  EXPECT_EQ(add_field_from_picture(panel_, "A1", 29, 0, false, national_),
            -kDefinitionFullText);
  EXPECT_EQ(panel_.data(), before);
  EXPECT_LE(panel_.bytes().size(), PanelDefinition::kMaxBlockBytes);
}

}  // namespace
}  // namespace zq
