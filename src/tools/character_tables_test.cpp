// The character tables and national settings as the utilities' editors
// store them in a database's structure file, and the table editor's grid.

#include "utilities/character_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_env.h"
#include "tools/record_session.h"
#include "tools/tools_test_util.h"
#include "utilities/byte_table_grid.h"
#include "utilities/national_settings_store.h"
#include "values/calendar.h"
#include "values/date_time_format.h"
#include "values/picture.h"

namespace zq {
namespace {

constexpr char kSchema[] = R"(panel 1 ITEMS.DAT
text
 {1}
end
field 1 A8
index 1 keys 1
)";

// Each test starts from a new database in memory, built from kSchema, and opens it through its own
// RecordSession, so what one test stores is not seen by another.
class CharacterTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.create_directory("/db"));
    create_database(env_, parse_schema(kSchema), "/db/DB.STR",
                    testing::test_defaults(env_));
  }
  MemoryEnv env_;
};

TEST_F(CharacterTablesTest, LetterTablesGoThroughTheScanCodeMapping) {
  // Letter -> entry of the Alt table: its scan code less 16.
  const struct {
    char letter;
    int alt_index;
  } mapping[] = {{'A', 14}, {'M', 34}, {'Q', 0}, {'W', 1}, {'Z', 28}, {'P', 9}};
  // A has scan code 30, so its entry is 30 - 16 = 14; Q, at 16, comes first with entry 0.
  for (const auto& m : mapping)
    EXPECT_EQ(kAltIndexOfLetter[m.letter - 'A'], m.alt_index) << m.letter;

  RecordSession s(env_, "/db/DB.STR");
  ASSERT_TRUE(s.opened()) << s.why();
  ObjectStore& structure = s.storage().structure_store();
  const auto ctrl = stored_table(structure, kNationalTablesRoot, kCtrlLetterElement);
  const auto alt = stored_table(structure, kNationalTablesRoot, kAltLetterElement);
  ASSERT_TRUE(ctrl && alt);
  ASSERT_EQ(ctrl->size(), kCtrlLetterTableSize);
  ASSERT_EQ(alt->size(), kAltLetterTableSize);
  std::vector<uint8_t> new_ctrl = *ctrl, new_alt = *alt;
  // The spans have fixed lengths and point into the two copies, so the size assertions above must
  // hold first: a span longer than its vector would be undefined behaviour.
  LetterTables work = letter_tables(std::span<const uint8_t, 26>(new_ctrl.data(), 26),
                                    std::span<const uint8_t, 35>(new_alt.data(), 35));
  EXPECT_EQ(work.alt[0], (*alt)[14]) << "A's Alt entry";
  work.ctrl[1] = 200;  // Ctrl+B
  // LetterTables keeps both arrays in alphabet order, so Q is at 16 here, while put_letter_tables
  // must move it to entry 0 of the stored Alt table.
  work.alt['Q' - 'A'] = 81;
  put_letter_tables(work, std::span<uint8_t, 26>(new_ctrl.data(), 26),
                    std::span<uint8_t, 35>(new_alt.data(), 35));
  store_table(structure, kNationalTablesRoot, kAltLetterElement, new_alt);
  store_table(structure, kNationalTablesRoot, kCtrlLetterElement, new_ctrl);
  // Expectations start from the tables first read, so the comparison also covers the nine Alt
  // entries that belong to no letter: 35 entries less 26 letters.
  std::vector<uint8_t> expected_ctrl = *ctrl, expected_alt = *alt;
  expected_ctrl[1] = 200;
  expected_alt[0] = 81;  // scan code 16
  EXPECT_EQ(stored_table(structure, kNationalTablesRoot, kCtrlLetterElement),
            expected_ctrl);
  EXPECT_EQ(stored_table(structure, kNationalTablesRoot, kAltLetterElement),
            expected_alt);
}

TEST_F(CharacterTablesTest, ByteTablesAreWrittenOverTheirElementOnly) {
  RecordSession s(env_, "/db/DB.STR");
  ASSERT_TRUE(s.opened()) << s.why();
  ObjectStore& structure = s.storage().structure_store();
  const auto upper = stored_table(structure, kNationalTablesRoot, kUpperCaseElement);
  std::vector<uint8_t> collating(kByteTableSize);
  // The values run backwards, 255 for entry 0 down to 0 for entry 255, so a write that did nothing
  // would fail the comparison below.
  for (size_t i = 0; i < collating.size(); ++i)
    collating[i] = static_cast<uint8_t>(255 - i);
  EXPECT_TRUE(
      store_over_table(structure, kNationalTablesRoot, kCollatingElement, collating));
  EXPECT_EQ(stored_table(structure, kNationalTablesRoot, kCollatingElement), collating);
  EXPECT_EQ(stored_table(structure, kNationalTablesRoot, kUpperCaseElement), upper);
  // An element the database lacks is not created by the table editor.
  EXPECT_FALSE(store_over_table(structure, kNationalTablesRoot, 9, collating));
  EXPECT_EQ(stored_table(structure, kNationalTablesRoot, 9), std::nullopt);
}

TEST_F(CharacterTablesTest, DateOrderChangesHowDatesAreTypedAndShown) {
  // 2 January 1999: with order 5 it is shown as day 2, year 99, month 01, which makes the text
  // below read " 2/99/01".
  const uint32_t day = *date_to_day_number(2, 1, 1999);
  {
    RecordSession s(env_, "/db/DB.STR");
    ASSERT_TRUE(s.opened()) << s.why();
    NationalSettings changed = s.national();
    // The digit 4 chooses order 5: day, year, month.
    changed.date_order =
        static_cast<uint8_t>(NationalSettingsScreen::order_from_digit_key('4'));
    changed.decimal_point_char = ',';
    changed.thousands_separator_char = '.';
    ASSERT_TRUE(NationalSettingsScreen::apply_month_line(
        "JAN FEB MAR APR MAI JUN JUL AUG SEP OKT NOV DEZ ", changed));
    store_national_settings(s.storage().structure_store(), changed);
    const auto record = stored_table(s.storage().structure_store(), kNationalTablesRoot,
                                     kSettingsElement);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->size(), 28u);
    EXPECT_EQ((*record)[5], ',');
    EXPECT_EQ((*record)[6], '.');
    EXPECT_EQ((*record)[7], 5);
    const auto months = stored_table(s.storage().structure_store(), kNationalTablesRoot,
                                     kMonthNamesElement);
    ASSERT_TRUE(months);
    ASSERT_EQ(months->size(), 37u);
    // Byte 0 is the length, 12 names of 3 letters = 36; the fifth name starts at 1 + 4 * 3 = 13,
    // without the blanks that separated the names in the typed line.
    EXPECT_EQ((*months)[0], 36);
    EXPECT_EQ(std::string(months->begin() + 13, months->begin() + 16), "MAI");
    s.storage().files().flush_all();
  }
  // The first session ended with its block after a flush, so this one has to take the settings
  // from the stored files.
  RecordSession again(env_, "/db/DB.STR");
  ASSERT_TRUE(again.opened()) << again.why();
  EXPECT_EQ(again.national().date_order, 5);
  const Picture picture = picture_parse("DZ9/99/99", again.national());
  EXPECT_EQ(format_date_time(day, picture), " 2/99/01");
  EXPECT_EQ(parse_date_time("2/99/01", picture), day);
  EXPECT_EQ(again.national().month_name(5), "MAI");
}

TEST(ByteTableGridTest, MovesScrollAndStayInTheTable) {
  using Move = ByteTableGrid::Move;
  ByteTableGrid g;
  for (int i = 0; i < 70; ++i) g.move(Move::kDown);
  EXPECT_EQ(g.cursor(), 63) << "no further than the column's last entry";
  // The grid shows 16 of a column's 64 rows, so with the cursor on 63 the top is 63 - 15 = 48;
  // screen row 24 then puts the first grid row at 9.
  EXPECT_EQ(g.top(), 48);
  EXPECT_EQ(g.cursor_screen_row(), 24);
  g.move(Move::kUp);
  EXPECT_EQ(g.cursor(), 62);
  EXPECT_EQ(g.top(), 48) << "no scrolling inside the grid";
  for (int i = 0; i < 5; ++i) g.move(Move::kRight);
  EXPECT_EQ(g.cursor(), 62 + 3 * 64) << "the last column at most";
  // A page is 16 rows and moves cursor and top together: 62 to 46, 48 to 32. The further pages
  // stop at row 0 without leaving the column.
  g.move(Move::kPageUp);
  EXPECT_EQ(g.cursor(), 46 + 3 * 64);
  EXPECT_EQ(g.top(), 32);
  for (int i = 0; i < 4; ++i) g.move(Move::kPageUp);
  EXPECT_EQ(g.cursor(), 3 * 64);
  EXPECT_EQ(g.top(), 0);
  g.move(Move::kLeft);
  EXPECT_EQ(g.cursor(), 2 * 64);
  g.move(Move::kPageDown);
  EXPECT_EQ(g.cursor(), 2 * 64 + 16);
  EXPECT_EQ(g.top(), 16);

  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  // Entry 130 is row 2 of the third column (2 + 2 * 64). A column takes 11 characters and 5
  // blanks, so its text starts at 32 in the row.
  table[130] = 'A';
  ByteTableGrid fresh;
  fresh.move(Move::kPageDown);
  fresh.move(Move::kPageDown);
  EXPECT_EQ(fresh.top(), 32);
  // One grid row shows four entries 64 apart, here 32 + 2 = 34, then 98, 162 and 226.
  std::string expected =
      "034 \" 034 \"     098 b 098 b     162 \xA2 162 \xA2     226 \xE2 226 \xE2";
  EXPECT_EQ(fresh.row_text(table, 2), expected);
  // Entry 130 after 65 was typed for it: index, its character, value, A.
  EXPECT_EQ(ByteTableGrid().row_text(table, 2).substr(32, 11), "130 \x82 065 A");
  EXPECT_FALSE(ByteTableGrid::takes_value(300));
  EXPECT_TRUE(ByteTableGrid::takes_value(255));
}

}  // namespace
}  // namespace zq
