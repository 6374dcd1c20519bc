/*
 * Checks how integer fields are read at each width, and what becomes of classes and pictures that
 * cannot be used. Errors are caught with abort_of and compared by number.
 */
#include "records/field_value.h"

#include <gtest/gtest.h>

#include "records/panel_definition.h"
#include "platform/control.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

// The length stays 0, so an integer made here has no implied decimals, and its bytes start at the
// beginning of the record.
FieldEntry entry_of_class(uint8_t storage_class) {
  FieldEntry f;
  f.number = 1;
  f.options = storage_class;
  f.record_offset = 0;
  return f;
}

TEST(FieldValue, IntegersOfTwoThreeAndFourBytesAndNoOtherSize) {
  // The low byte comes first: 34 12 reads as 0x1234 and 34 12 56 as 0x561234. The fourth byte,
  // 0xFF, sets the sign bit, so the 4-byte value is negative.
  const std::vector<uint8_t> record = {0x34, 0x12, 0x56, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(field_integer(entry_of_class(kInt16Class), record), 0x1234);
  EXPECT_EQ(field_integer(entry_of_class(kInt24Class), record), 0x561234);
  EXPECT_EQ(field_integer(entry_of_class(kInt32Class), record), static_cast<int32_t>(0xFF561234));
  for (uint8_t odd : {uint8_t{16}, uint8_t{20}, uint8_t{24}}) {
    EXPECT_EQ(abort_of([&] { (void)field_decimal(entry_of_class(odd), record); }).number(),
              kIntegerSizeError)
        << "class " << int{odd};
  }
  // A record too short for the field reads as no value.
  EXPECT_EQ(field_integer(entry_of_class(kInt32Class), std::vector<uint8_t>{1, 2}), 0);
}

TEST(FieldValue, AnUnusableStoredPictureIsError183) {
  PanelDefinition d = PanelDefinition::new_panel(1, 0);
  FieldEntry f;
  f.number = 1;
  f.length = 5;
  d.add_field(f, 2, 1);
  const NationalSettings national;
  // The class is text and the length 5, so the default picture is "A5".
  EXPECT_EQ(field_picture(d, *d.field(1), national).width, 5) << "none stored: from the class";
  const uint8_t unusable[] = {3, 'X', '9', '9'};
  ASSERT_TRUE(d.set_property(1, kPictureProperty, unusable));
  EXPECT_EQ(abort_of([&] { (void)field_picture(d, *d.field(1), national); }).number(), 183)
      << "an unusable picture is error 183";
}

}  // namespace
}  // namespace zq
