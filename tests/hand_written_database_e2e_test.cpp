// A database written byte by byte from the format tables meets the real
// programs: the program opens it, pages its records and lists them, and
// builds its index into it; zqtool describes, dumps and checks it. And
// the other way: what zqtool create writes for the same schema lies at the
// offsets the tables give.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/hand_written_database.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::HandWrittenDatabase;
using testing::ProgramRun;
using testing::TestDatabase;
using Bytes = std::vector<uint8_t>;

// The schema of the hand-written database.
constexpr char kSchema[] = R"(panel 1 FIXED.DAT
window 1 2 60 8
text
 Name
 Amount
 Date
end
field 1 A10 at 8 0
field 2 G-ZZZ9.99 at 8 1
field 3 DMDYZ9/99/99 year-window 0 at 8 2
index 1 keys 1
record 1 "Carol" 2 "12.50" 3 "03/14/19"
record 1 "Alice" 2 "3.00" 3 "09/02/21"
record 1 "Bob" 2 "100.25" 3 "05/30/24"
)";

Bytes contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
uint32_t u16(const Bytes& b, size_t at) {
  return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0;
}
uint32_t u24(const Bytes& b, size_t at) {
  return at + 3 <= b.size() ? u16(b, at) | b[at + 2] << 16 : 0;
}

// The first row of snapshot `s` that shows `text`, or 99.
size_t row_of(const ProgramRun& r, size_t s, const std::string& text) {
  if (s >= r.screens.size()) return 99;
  const auto& rows = r.screens[s];
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find(text) != std::string::npos) return i;
  }
  return 99;
}

// Field 1's descriptor starts at offset 0 of the descriptor area: its
// name shows, as the other two fields do.
TEST(HandWrittenDatabase, TheProgramOpensItPagesItsRecordsAndListsThem) {
  TestDatabase db(HandWrittenDatabase::files());
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r =
      db.work("<dump>\nPageDown\n<dump>\nPageDown\n<dump>\nUp\n<dump>\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 4u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Name   Alice")) << "the first record in the order of index 1";
  EXPECT_TRUE(r.shows(0, "Amount     3.00"));
  EXPECT_TRUE(r.shows(0, "Date    9/02/21"));
  EXPECT_TRUE(r.shows(1, "Name   Bob"));
  EXPECT_TRUE(r.shows(1, "Amount   100.25"));
  EXPECT_TRUE(r.shows(2, "Name   Carol"));
  EXPECT_TRUE(r.shows(2, "Date    3/14/19"));

  const size_t start = row_of(r, 3, "--- start of the list ---");
  ASSERT_LT(start, 25u) << "the list window";
  EXPECT_EQ(row_of(r, 3, "│Alice"), start + 1);
  EXPECT_EQ(row_of(r, 3, "│Bob"), start + 2);
  EXPECT_EQ(row_of(r, 3, "│Carol"), start + 3);
  EXPECT_EQ(row_of(r, 3, "--- end of the list ---"), start + 4);
}

TEST(HandWrittenDatabase, ZqtoolDescribesDumpsAndChecksIt) {
  TestDatabase db(HandWrittenDatabase::files());
  ASSERT_TRUE(db.created()) << db.error();
  const std::string schema = db.schema();
  for (const char* line : {"panel 1 FIXED.DAT\n", "window 1 2 60 8\n",
                           "field 1 A10 at 8 0\n", "field 2 G-ZZZ9.99 at 8 1\n",
                           "field 3 DMDYZ9/99/99 year-window 0 at 8 2\n", "index 1 keys 1\n"}) {
    EXPECT_NE(schema.find(line), std::string::npos) << line << " in\n" << schema;
  }
  EXPECT_EQ(db.records(), (std::vector<std::string>{"1\tCarol\t   12.50\t 3/14/19",
                                                    "2\tAlice\t    3.00\t 9/02/21",
                                                    "3\tBob\t  100.25\t 5/30/24"}));
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

// An index to be built (flags 0x03, no tree) in an index file of block 0
// alone: opening the database builds it, writing its flags and root into
// the structure file at 32 * pointer + 2 + their definition offsets.
TEST(HandWrittenDatabase, OpeningBuildsItsIndexInPlace) {
  std::map<std::string, Bytes> files = HandWrittenDatabase::files();
  const size_t index_item = 32 * HandWrittenDatabase::kPanelDefinition + 2 +
                            HandWrittenDatabase::kIndexListAt;
  Bytes& str = files["DB.STR"];
  str[index_item + 2] = 0x03;
  std::fill_n(str.begin() + static_cast<long>(index_item) + 3, 3, 0);
  files["DB.IND"].resize(512);
  files["DB.IND"][28] = 1;
  TestDatabase db(files);
  ASSERT_TRUE(db.created()) << db.error();

  // The panel list stays up after the building: Enter chooses the panel.
  const ProgramRun r = db.work("<dump>\nEnter\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "FIXED.DAT"));
  EXPECT_TRUE(r.shows(1, "Name   Alice"))
      << "the first record in the order of the new index";
  const Bytes built = contents(db.file("DB.STR"));
  EXPECT_EQ(built[index_item + 2], 0x01)
      << "finished: maintained, nothing left to build";
  EXPECT_NE(u24(built, index_item + 3), 0u) << "its root block";
  const Bytes original = HandWrittenDatabase::panel_definition();
  const size_t definition = 32 * HandWrittenDatabase::kPanelDefinition + 2;
  for (uint32_t k = 2; k < HandWrittenDatabase::kDefinitionBytes; ++k) {
    if (k < 26 || (k >= 32 && k != HandWrittenDatabase::kIndexListAt + 2 &&
                   (k < HandWrittenDatabase::kIndexListAt + 3 ||
                    k > HandWrittenDatabase::kIndexListAt + 5))) {
      EXPECT_EQ(built[definition + k], original[k]) << "definition offset " << k;
    }
  }
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

// zqtool create's bytes for the same schema, read at the offsets of the
// format tables and held against the hand-written ones.
TEST(HandWrittenDatabase, OurWriterLaysOutTheSameSchemaAtTheSameOffsets) {
  TestDatabase db(kSchema);
  ASSERT_TRUE(db.created()) << db.error();
  const std::map<std::string, Bytes> hand = HandWrittenDatabase::files();
  const Bytes str = contents(db.file("DB.STR"));
  ASSERT_GE(str.size(), 512u);
  EXPECT_TRUE(std::equal(str.begin(), str.begin() + 12, hand.at("DB.STR").begin()))
      << "signature";
  EXPECT_EQ(u16(str, 26), 32u);
  EXPECT_EQ(u16(str, 96 + 2), 57u) << "the root table at subblock 3";

  // Root 4 (file byte 98 + 3 * 4), its element 1, the definition behind
  // the object's own size word.
  const uint32_t list = u24(str, 98 + 3 * 4);
  const uint32_t pointer = u24(str, 32 * list + 4);
  ASSERT_NE(pointer, 0u);
  const size_t at = 32 * pointer + 2;
  const uint32_t size = u16(str, at);
  ASSERT_LE(at + 2 + size, str.size());
  const Bytes ours(str.begin() + static_cast<long>(at),
                   str.begin() + static_cast<long>(at + 2 + size));
  const Bytes theirs = HandWrittenDatabase::panel_definition();

  EXPECT_EQ(ours[3], 1) << "panel number";
  EXPECT_EQ(u16(ours, 4), 16u) << "record length";
  EXPECT_TRUE(std::equal(ours.begin() + 9, ours.begin() + 14, theirs.begin() + 9))
      << "window";
  EXPECT_TRUE(ours[21] & 0x40) << "laid out";
  const Bytes name = {9, 'F', 'I', 'X', 'E', 'D', '.', 'D', 'A', 'T', 0};
  const size_t name_at = 32 * size_t{u24(ours, 6)} + 4;
  ASSERT_LE(name_at + name.size(), str.size());
  EXPECT_TRUE(std::equal(name.begin(), name.end(), str.begin() + static_cast<long>(name_at)))
      << "data file name";

  // The fields: number, class and kind, flags, byte 3 and record offset;
  // each descriptor's position and picture.
  const uint32_t table = u16(ours, 14), area = u16(ours, 16);
  ASSERT_LE(table + 25, ours.size());
  for (uint32_t f = 0; f < 3; ++f) {
    const uint32_t a = table + 8 * f, b = HandWrittenDatabase::kFieldTableAt + 8 * f;
    EXPECT_TRUE(std::equal(ours.begin() + a, ours.begin() + a + 6, theirs.begin() + b))
        << "field " << f + 1;
    const uint32_t da = area + u16(ours, a + 6),
                   db_ = HandWrittenDatabase::kDescriptorAreaAt + u16(theirs, b + 6);
    ASSERT_LT(da + 11, ours.size());
    ASSERT_LE(da + ours[da], ours.size());
    EXPECT_EQ(ours[da + 1], theirs[db_ + 1]) << "column of field " << f + 1;
    EXPECT_EQ(ours[da + 2], theirs[db_ + 2]) << "row of field " << f + 1;
    const auto picture = [](const Bytes& d, uint32_t start) {
      for (uint32_t p = start + 11; p + 2 <= start + d[start] && d[p] != 0;
           p += 2 + d[p + 1]) {
        if (d[p] == 5) return Bytes(d.begin() + p + 2, d.begin() + p + 2 + d[p + 1]);
      }
      return Bytes{};
    };
    EXPECT_EQ(picture(ours, da), picture(theirs, db_)) << "picture of field " << f + 1;
  }
  EXPECT_EQ(ours[table + 24], 0) << "the field table's end";

  // The index item: length, number, maintained, then (past the root) its
  // key and condition fields.
  const uint32_t item = u16(ours, 36), hand_item = HandWrittenDatabase::kIndexListAt;
  ASSERT_LE(item + 10, ours.size());
  EXPECT_EQ(ours[item], theirs[hand_item]);
  EXPECT_EQ(ours[item + 1], 1);
  EXPECT_TRUE(ours[item + 2] & 0x01);
  EXPECT_TRUE(std::equal(ours.begin() + item + 6, ours.begin() + item + 9,
                         theirs.begin() + hand_item + 6));
  EXPECT_EQ(ours[item + 9], 0) << "the index list's end";

  // The data file: record length, count and the records' bytes.
  const Bytes dat = contents(db.file("FIXED.DAT"));
  EXPECT_EQ(u16(dat, 26), 16u);
  EXPECT_EQ(u24(dat, 28), 3u);
  const Bytes records = HandWrittenDatabase::records();
  ASSERT_GE(dat.size(), 32 + records.size());
  EXPECT_TRUE(std::equal(records.begin(), records.end(), dat.begin() + 32));
}

}  // namespace
}  // namespace zq
