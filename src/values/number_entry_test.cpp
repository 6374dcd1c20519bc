/*
 * Drives NumberEntry one key at a time and compares the shown text, cursor, state, outcome and
 * value with what the picture allows. A test builds an entry from a picture and a starting value,
 * then feeds it characters and commands until, in many cases, a command ends it. Entry begins
 * calculator style, with digits pushed in at the units place, moves to the fraction at the decimal
 * point, and turns to positional overwriting after a cursor command or under a fixed-digit
 * picture.
 */
#include "values/number_entry.h"

#include <gtest/gtest.h>

#include <string_view>

#include "values/decimal_test_util.h"

namespace zq {
namespace {

using testing::dec;
using Outcome = NumberEntry::Outcome;
using State = NumberEntry::State;

// The cast keeps a char with its high bit set from turning negative where plain char is signed.
EntryKey ch(char c) { return EntryKey::character(static_cast<uint8_t>(c)); }
EntryKey cmd(uint8_t c) { return EntryKey::command(c); }

Picture picture(std::string_view text) { return picture_parse(text, NationalSettings{}); }

// Drops the outcome of each press, so a refused key shows up only in a later check of text or
// value. Tests that care about the outcome call press() themselves.
void type(NumberEntry& entry, std::string_view keys) {
  for (char c : keys) entry.press(ch(c));
}

TEST(NumberEntryTest, CalculatorStyleIntegerThenFraction) {
  // The layout "-ZZ,ZZ9.99" is 10 characters wide with the units "9" at index 6, where the cursor
  // stays while integer digits push in from the right.
  NumberEntry entry(picture("G-ZZ,ZZ9.99"), dec("0"));
  EXPECT_EQ(entry.text(), "      0.00");
  EXPECT_EQ(entry.cursor(), 6);  // the last integer position
  type(entry, "1234");
  EXPECT_EQ(entry.text(), "  1,234.00");
  EXPECT_EQ(entry.cursor(), 6);
  type(entry, ".5");
  EXPECT_EQ(entry.state(), State::kFraction);
  EXPECT_EQ(entry.text(), "  1,234.50");
  EXPECT_EQ(entry.cursor(), 9);  // moved right past the typed digit
  // A sign is accepted even after fraction digits. It floats, so it lands next to the leading 1
  // and not at the left end.
  EXPECT_EQ(entry.press(ch('-')), Outcome::kChanged);
  EXPECT_EQ(entry.text(), " -1,234.50");
  EXPECT_EQ(entry.press(cmd(command::kEnter)), Outcome::kDone);
  EXPECT_TRUE(entry.done());
  EXPECT_EQ(entry.end_command(), command::kEnter);
  EXPECT_EQ(entry.value(), dec("-1234.5"));
  // Scaled by two decimals: -1234.5 becomes -123450.
  EXPECT_EQ(entry.value_int32(2), -123450);
}

TEST(NumberEntryTest, FirstCharacterReplacesTheOldValue) {
  NumberEntry entry(picture("GZZ9.99"), dec("987.65"));
  EXPECT_EQ(entry.text(), "987.65");
  // The 4 discards all of 987.65, fraction included; the 2 then extends the new number, 4 * 10 +
  // 2.
  type(entry, "4");
  EXPECT_EQ(entry.text(), "  4.00");
  type(entry, "2");
  EXPECT_EQ(entry.text(), " 42.00");
}

TEST(NumberEntryTest, BackspaceRemovesDigitsAndFinallyTheSign) {
  NumberEntry entry(picture("G-ZZ9"), dec("0"));
  type(entry, "-12");
  EXPECT_EQ(entry.text(), " -12");
  entry.press(cmd(command::kBackspace));
  EXPECT_EQ(entry.text(), "  -1");
  entry.press(cmd(command::kDelete));
  // A formatted zero carries no sign, so this text cannot tell whether a minus is still pending.
  // Typing 7 below settles it.
  EXPECT_EQ(entry.text(), "   0");
  type(entry, "7");
  EXPECT_EQ(entry.value(), dec("7"));  // the sign went with the last digit
}

TEST(NumberEntryTest, FractionBackspaceReturnsToTheIntegerPart) {
  NumberEntry entry(picture("GZZ9.ZZ"), dec("0"));
  type(entry, "1.5");
  EXPECT_EQ(entry.text(), "  1.5 ");  // trailing fraction zero blank
  entry.press(cmd(command::kBackspace));
  EXPECT_EQ(entry.text(), "  1   ");
  // With the 5 gone, this second backspace takes back the point itself, so the 3 extends the
  // integer 1 to 13.
  entry.press(cmd(command::kBackspace));
  EXPECT_EQ(entry.state(), State::kCalculator);
  type(entry, "3");
  EXPECT_EQ(entry.text(), " 13   ");
}

TEST(NumberEntryTest, CursorCommandsSwitchToOverwrite) {
  NumberEntry entry(picture("GZZZ9.99"), dec("12.5"));
  EXPECT_EQ(entry.text(), "  12.50");
  entry.press(cmd(command::kHome));
  EXPECT_EQ(entry.state(), State::kOverwrite);
  EXPECT_EQ(entry.text(), "0012.50");  // every position shows a digit
  EXPECT_EQ(entry.cursor(), 0);
  type(entry, "9");                     // edits, does not replace
  EXPECT_EQ(entry.text(), "9012.50");
  EXPECT_EQ(entry.cursor(), 1);
  entry.press(cmd(command::kEnd));
  EXPECT_EQ(entry.cursor(), 6);
  type(entry, "7");
  EXPECT_EQ(entry.text(), "9012.57");
  entry.press(cmd(command::kLeft));
  // The layout "ZZZ9.99" has its point at index 4, so two steps left from 6 go to 5 and then 3.
  // Clearing from there zeroes the units and both decimals.
  entry.press(cmd(command::kLeft));  // over the point: digit positions only
  EXPECT_EQ(entry.cursor(), 3);
  entry.press(cmd(command::kClearToEnd));
  EXPECT_EQ(entry.text(), "9010.00");
  entry.press(cmd(command::kTab));
  EXPECT_EQ(entry.value(), dec("9010"));
}

TEST(NumberEntryTest, FixedDigitsOverwritePositionally) {
  // Ten digit positions, at indexes 1-3, 6-8 and 10-13. The first ten keys fill them, then 8 and 9
  // both land on index 13, which leaves 9 at the end.
  NumberEntry entry(picture("N(999) 999-9999"), dec("0"));
  EXPECT_EQ(entry.state(), State::kOverwrite);
  EXPECT_EQ(entry.cursor(), 1);
  type(entry, "555123456789");  // the last digits overwrite the last position
  EXPECT_EQ(entry.text(), "(555) 123-4569");
  EXPECT_EQ(entry.cursor(), 13);
  EXPECT_EQ(entry.press(ch('-')), Outcome::kIgnored);
  entry.press(cmd(command::kEnter));
  EXPECT_EQ(entry.value(), dec("5551234569"));
}

// Refused is for a key that has a meaning in numbers but does not fit this picture or its free
// room; ignored is for one with no meaning here. A refused digit leaves the text as it was.
TEST(NumberEntryTest, RefusedAndIgnoredKeys) {
  NumberEntry no_sign(picture("G99"), dec("0"));
  EXPECT_EQ(no_sign.press(ch('-')), Outcome::kRefused);
  EXPECT_EQ(no_sign.press(ch('.')), Outcome::kRefused);  // no decimals
  EXPECT_EQ(no_sign.press(ch('x')), Outcome::kIgnored);
  type(no_sign, "12");
  EXPECT_EQ(no_sign.press(ch('3')), Outcome::kRefused);  // no room
  EXPECT_EQ(no_sign.text(), "12");
}

TEST(NumberEntryTest, EndingCommands) {
  const uint8_t enders[] = {command::kEnter, command::kTab, command::kShiftTab, command::kUp,
                            command::kDown, command::kEscape, command::kInsert, 10};
  for (uint8_t c : enders) {
    NumberEntry entry(picture("GZZ9"), dec("5"));
    EXPECT_EQ(entry.press(cmd(c)), Outcome::kDone);
    EXPECT_EQ(entry.end_command(), c);
    // Ending an untouched entry does not count as a change, whichever command ends it.
    EXPECT_FALSE(entry.changed());
    EXPECT_EQ(entry.value(), dec("5"));
    EXPECT_EQ(entry.press(ch('1')), Outcome::kDone);  // nothing after the end
  }
  NumberEntry typed(picture("GZZ9"), dec("5"));
  type(typed, "8");
  typed.press(cmd(command::kEscape));
  // Escape ends the entry but does not clear the changed flag.
  EXPECT_TRUE(typed.changed());
}

TEST(NumberEntryTest, ValueTooLargeForThePictureIsKeptUntilChanged) {
  // 123 needs three integer positions and the picture has two. The value must come from the stored
  // number, as the stars could not be read back.
  NumberEntry entry(picture("GZ9.99"), dec("123"));
  EXPECT_EQ(entry.text(), "**.**");
  entry.press(cmd(command::kEnter));
  EXPECT_EQ(entry.value(), dec("123"));
}

TEST(NumberEntryTest, NationalDecimalPointKey) {
  NationalSettings national;
  national.decimal_point_char = ',';
  national.thousands_separator_char = '.';
  // Calls picture_parse directly because picture() uses default settings. The comma key then acts
  // as the decimal point.
  NumberEntry entry(picture_parse("GZ.ZZ9,99", national), dec("0"));
  type(entry, "1234,5");
  EXPECT_EQ(entry.text(), "1.234,50");
  EXPECT_EQ(entry.value(), dec("1234.5"));
}

}  // namespace
}  // namespace zq
