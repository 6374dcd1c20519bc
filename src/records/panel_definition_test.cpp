/*
 * Builds panel definitions in memory from the new-panel template, edits them and checks that the
 * block stays consistent, with no file involved. The small helpers make field entries and counted
 * strings, add_field puts the entries into the block, and results are mostly read back by field
 * number. That way a check also exercises the offsets stored in the block, since a descriptor is
 * found through its entry and the start of the descriptor area. problems() serves as the overall
 * test of a block: empty after valid edits, filled after deliberate damage.
 */
#include "records/panel_definition.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

FieldEntry text_field(uint8_t number, uint8_t length) {
  FieldEntry e;
  e.number = number;
  e.options = kPlainField | kTextClass;
  e.length = length;
  return e;
}

// No length is set, because the width of these fields comes from their value class: kInt24Class
// takes 3 record bytes and kDecimalClass 8, as the layout test shows.
FieldEntry typed_field(uint8_t number, uint8_t options) {
  FieldEntry e;
  e.number = number;
  e.options = options;
  return e;
}

// Puts the length byte before the text, so "A10" becomes the 4 bytes 3, 'A', '1', '0'. The text
// must not exceed 255 characters, the most that byte can count.
std::vector<uint8_t> counted(const std::string& s) {
  std::vector<uint8_t> out(s.size() + 1);
  out[0] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), out.begin() + 1);
  return out;
}

TEST(PanelDefinition, TemplateOfANewPanel) {
  PanelDefinition d = PanelDefinition::new_panel(3, 0x123);
  // A 41-byte object, held behind its size word.
  EXPECT_EQ(d.bytes().size(), 43u);
  EXPECT_EQ(d.u16(0), 41);
  EXPECT_EQ(d.number(), 3);
  EXPECT_EQ(d.record_length(), 10);
  EXPECT_EQ(d.data_file_name(), 0x123u);
  EXPECT_EQ(d.field_count(), 0);
  EXPECT_TRUE(d.indexes().empty());
  EXPECT_TRUE(d.problems().empty());
}

TEST(PanelDefinition, RecordLayoutSkipsDerivedFieldsAndLinkMarkers) {
  PanelDefinition d = PanelDefinition::new_panel(1, 0);
  // A derived field and a link marker take no room in the record, so laying out these two alone
  // leaves the minimum length.
  d.add_field(typed_field(1, kDerivedField | kDecimalClass), 0, 0);
  d.add_field(typed_field(2, kLinkMarker), 5, 0);
  d.lay_out_record();
  EXPECT_EQ(d.record_length(), 10) << "nothing stored, still 10 bytes";

  // Offsets follow table order: the text fills bytes 0 to 19, the 3-byte integer 20 to 22 and the
  // 8-byte decimal 23 to 30, which makes the record 31 bytes long. A linked field is stored like a
  // plain one.
  d.add_field(text_field(3, 20), 0, 1);
  d.add_field(typed_field(4, kPlainField | kInt24Class), 0, 2);
  d.add_field(typed_field(5, kLinkedField | kDecimalClass), 0, 3);
  d.lay_out_record();
  EXPECT_EQ(d.field(3)->record_offset, 0);
  EXPECT_EQ(d.field(4)->record_offset, 20);
  EXPECT_EQ(d.field(5)->record_offset, 23);
  EXPECT_EQ(d.record_length(), 31);
  EXPECT_EQ(d.field(4)->size(), 3);
  EXPECT_EQ(d.field(5)->value_type(), 8);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(d.problems().empty()) << d.problems().front();
}

TEST(PanelDefinition, PropertiesKeepEveryOffsetRight) {
  PanelDefinition d = PanelDefinition::new_panel(1, 0);
  d.add_field(text_field(1, 10), 2, 1);
  d.add_field(text_field(2, 10), 2, 2);
  d.add_field(text_field(3, 10), 2, 3);
  const uint16_t second_before = d.field(2)->descriptor_offset;
  const uint16_t third_before = d.field(3)->descriptor_offset;
  const std::vector<uint8_t> picture = counted("A10");
  d.set_property(1, kPictureProperty, picture);
  // An item costs a tag byte and a length byte besides its data. The counted "A10" has 4 bytes, so
  // both later descriptors move by 6.
  EXPECT_EQ(d.field(2)->descriptor_offset, second_before + picture.size() + 2);
  EXPECT_EQ(d.field(3)->descriptor_offset, third_before + picture.size() + 2);
  EXPECT_EQ(d.picture(*d.field(1)), "A10");
  EXPECT_EQ(d.descriptor(*d.field(2))->row, 2) << "the later descriptor is still found";

  d.set_property(2, kPictureProperty, counted("A5"));
  // The first picture item takes 5 bytes and its replacement 9, so field 3's descriptor has to
  // move by the difference as well.
  d.set_property(2, kPictureProperty, counted("A12345"));  // replaced, longer
  EXPECT_EQ(d.picture(*d.field(2)), "A12345");
  EXPECT_EQ(d.descriptor(*d.field(3))->row, 3);
  d.set_property(2, kDescriptionProperty, counted("about two"));
  // The picture is taken out while another item stays in the same descriptor, which shows that the
  // rest of the property list survives the removal.
  d.remove_property(2, kPictureProperty);
  EXPECT_EQ(d.picture(*d.field(2)), "");
  EXPECT_EQ(d.properties(*d.field(2)).size(), 1u);
  EXPECT_EQ(d.descriptor(*d.field(3))->row, 3);
  EXPECT_EQ(d.u16(0) + 2u, d.bytes().size())
      << "the size word counts the bytes after it";

  // A descriptor holds 255 bytes at most: what would overflow is refused
  // and nothing moves.
  const std::vector<uint8_t> before(d.bytes().begin(), d.bytes().end());
  // Field 2's descriptor now has 24 bytes: 11 fixed, 12 for the description item and 1 end byte.
  // Replacing the description would give 12 + 252 = 264 bytes, and adding the 240-byte property 24
  // + 242 = 266. The 200-byte one fits with 226.
  EXPECT_FALSE(d.set_property(2, kDescriptionProperty, std::vector<uint8_t>(250, 'x')));
  EXPECT_FALSE(d.set_property(2, kSearchTextProperty, std::vector<uint8_t>(240, 1)));
  EXPECT_EQ(std::vector<uint8_t>(d.bytes().begin(), d.bytes().end()), before);
  EXPECT_TRUE(d.set_property(2, kSearchTextProperty, std::vector<uint8_t>(200, 1)));

  // Field 1's descriptor lies before the other two, so taking it out must pull their offsets back.
  d.remove_field(1);
  EXPECT_FALSE(d.field(1));
  EXPECT_EQ(d.descriptor(*d.field(3))->row, 3);
  d.lay_out_record();
  EXPECT_TRUE(d.problems().empty()) << d.problems().front();
}

// Nothing reserves offset 0 of the descriptor area: a definition whose
// first descriptor starts there (as other writers lay them out) shows that
// field, and later descriptors still move when it grows.
TEST(PanelDefinition, ADescriptorAtOffsetZeroOfTheAreaIsReal) {
  PanelDefinition made = PanelDefinition::new_panel(1, 0);
  made.add_field(text_field(1, 10), 5, 0);
  made.add_field(text_field(2, 5), 5, 1);
  ASSERT_TRUE(made.set_property(1, kPictureProperty, counted("A10")));
  made.lay_out_record();
  // The same definition without the template's zero bytes before the
  // first descriptor.
  const uint32_t area = made.u16(PanelDefinition::kDescriptorAreaAt);
  const uint16_t gap = made.field(1)->descriptor_offset;
  ASSERT_GT(gap, 0);
  std::vector<uint8_t> bytes(made.bytes().begin(), made.bytes().end());
  // Erasing the gap by hand leaves the size word and both descriptor offsets too large by its
  // length. The lines below correct them; without that the block would count as damaged.
  bytes.erase(bytes.begin() + area, bytes.begin() + area + gap);
  PanelDefinition d(bytes);
  d.set_u16(PanelDefinition::kLengthAt, static_cast<uint16_t>(bytes.size() - 2));
  for (int n : {1, 2}) {
    // field() returns a copy, so the changed entry has to be written back with put_field.
    FieldEntry e = *d.field(n);
    e.descriptor_offset = static_cast<uint16_t>(e.descriptor_offset - gap);
    d.put_field(e);
  }
  ASSERT_EQ(d.field(1)->descriptor_offset, 0);
  EXPECT_TRUE(d.problems().empty()) << d.problems().front();
  ASSERT_TRUE(d.descriptor(*d.field(1)));
  EXPECT_EQ(d.descriptor(*d.field(1))->col, 5);
  EXPECT_EQ(d.picture(*d.field(1)), "A10");

  const uint16_t second = d.field(2)->descriptor_offset;
  ASSERT_TRUE(d.set_property(1, kDescriptionProperty, counted("notes")));
  EXPECT_EQ(d.field(1)->descriptor_offset, 0);
  // The counted "notes" has 6 bytes and its item 8. Field 1 must stay at offset 0 while field 2
  // moves.
  EXPECT_EQ(d.field(2)->descriptor_offset, second + 8) << "moved by the new item";
  EXPECT_EQ(d.descriptor(*d.field(2))->row, 1);
  EXPECT_TRUE(d.problems().empty()) << d.problems().front();
}

TEST(PanelDefinition, IndexesAndTheirNumbers) {
  PanelDefinition d = PanelDefinition::new_panel(1, 0);
  d.add_field(text_field(1, 10), 0, 0);
  const uint16_t descriptor = d.field(1)->descriptor_offset;
  PanelIndex a;
  a.number = 2;
  a.key_fields = {1};
  d.put_index(a);
  PanelIndex b = a;
  // The second index gets the lower number although it is added later, so the order checked below
  // cannot come from the order of insertion.
  b.number = 1;
  b.condition_fields = {1};
  d.put_index(b);
  ASSERT_EQ(d.indexes().size(), 2u);
  EXPECT_EQ(d.indexes()[0].number, 1) << "kept in number order";
  EXPECT_EQ(d.index(0)->number, 1) << "0 is the first index";
  EXPECT_EQ(d.index(2)->key_fields, std::vector<uint8_t>{1});
  EXPECT_EQ(d.free_index_number(), 3);
  // The index list lies ahead of the descriptor area, so adding indexes shifts the area within the
  // block but leaves offsets counted from its start unchanged.
  EXPECT_EQ(d.field(1)->descriptor_offset, descriptor) << "descriptor offsets are area-relative";
  // Without properties a descriptor is its 11 fixed bytes and the 0 byte that ends the empty list.
  EXPECT_EQ(d.descriptor(*d.field(1))->length, 12);
  d.remove_index(1);
  // Numbers 1 and 2 were taken before, which gave 3; the gap left by index 1 is now filled first.
  EXPECT_EQ(d.free_index_number(), 1);
  EXPECT_TRUE(d.problems().empty());
}

TEST(PanelDefinition, NavigationLinks) {
  PanelDefinition one = PanelDefinition::new_panel(1, 0);
  one.add_field(text_field(7, 5), 10, 4);
  // With a single visible field all four links lead back to the field itself.
  one.link_navigation();
  FieldDescriptor d = *one.descriptor(*one.field(7));
  EXPECT_EQ(std::vector<int>({d.previous, d.next, d.above, d.below}), std::vector<int>(4, 7));

  //   row 0:  1 (col 0)        2 (col 20)
  //   row 2:  3 (col 5)   4 (col 15)   5 (col 30)
  //   hidden 6 at row 1
  PanelDefinition p = PanelDefinition::new_panel(1, 0);
  // The fields are added out of screen order, so the links can only come out right if they follow
  // position and not table order.
  p.add_field(text_field(4, 5), 15, 2);
  p.add_field(text_field(1, 5), 0, 0);
  p.add_field(text_field(5, 5), 30, 2);
  FieldEntry hidden = text_field(6, 5);
  // The flag is set before add_field, which takes the entry by value.
  hidden.flags = FieldEntry::kHidden;
  p.add_field(hidden, 0, 1);
  p.add_field(text_field(2, 5), 20, 0);
  p.add_field(text_field(3, 5), 5, 2);
  p.link_navigation();
  auto links = [&](int n) {
    FieldDescriptor x = *p.descriptor(*p.field(n));
    return std::vector<int>{x.previous, x.next, x.above, x.below};
  };
  // previous, next, above, below
  EXPECT_EQ(links(1), (std::vector<int>{5, 2, 5, 3}));  // nothing left of col 0 above: 5
  // Below is the nearest field not left of the column: from column 20 that passes over columns 5
  // and 15 and lands on field 5 at column 30.
  EXPECT_EQ(links(2), (std::vector<int>{1, 3, 4, 5}));  // above: nearest not right of col 20
  EXPECT_EQ(links(4), (std::vector<int>{3, 5, 1, 2}));  // below wraps to row 0
  EXPECT_EQ(links(3), (std::vector<int>{2, 4, 1, 2}));
  EXPECT_EQ(links(6), (std::vector<int>{1, 1, 1, 1})) << "hidden fields are not in the chain";
}

TEST(PanelDefinition, DamageIsReportedNotFollowed) {
  PanelDefinition good = PanelDefinition::new_panel(1, 0);
  good.add_field(text_field(1, 10), 0, 0);
  good.add_field(text_field(2, 10), 0, 1);
  good.set_property(1, kPictureProperty, counted("A10"));
  good.lay_out_record();
  ASSERT_TRUE(good.problems().empty());

  std::vector<uint8_t> bytes(good.bytes().begin(), good.bytes().end());
  const uint32_t area = good.u16(PanelDefinition::kDescriptorAreaAt);
  // The first byte of a descriptor is its length. Field 1 has 11 fixed bytes, a 6-byte picture
  // item and the end byte, 18 in all, so the damage makes it claim 21.
  bytes[area + good.field(1)->descriptor_offset] += 3;  // a wrong descriptor length
  PanelDefinition damaged(bytes);
  std::vector<std::string> p = damaged.problems();
  // Exactly one problem is expected: field 2 is found through its own entry, so the wrong length
  // before it does not spread.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0], "field 1: descriptor length 21 does not end its properties");

  // Thirty bytes end inside the 38-byte header, so the field table lies wholly outside the block
  // and reads as empty.
  std::vector<uint8_t> cut(good.bytes().begin(), good.bytes().begin() + 30);
  EXPECT_FALSE(PanelDefinition(cut).problems().empty());
  EXPECT_EQ(PanelDefinition(cut).field_count(), 0);
}

}  // namespace
}  // namespace zq
