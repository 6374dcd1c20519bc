// Long texts through the real programs: a record whose date equals the
// subblock of another record's text is changed and deleted, and the text
// stays, as zqtool check confirms; texts given by schema records are
// shown by the record screen and printed by zqtool dump on one line.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;
using Bytes = std::vector<uint8_t>;

// Records of 11 bytes: code (6), date (2), notes (a 3-byte text pointer).
constexpr char kNotes[] = R"(panel 1 NOTES.DAT "Notes"
window 1 2 70 8
text
 Code  {1}
 Date  {2}
 Notes {3}
end
field 1 U6 required
field 2 DMDYZ9/99/99
field 3 A40A2
index 1 keys 1
record 1 "A" 2 "01/02/20"
record 1 "B" 2 "01/02/20"
record 1 "C" 2 "01/02/20"
)";
constexpr size_t kRecordBytes = 11, kDateAt = 6, kNotesAt = 8;

Bytes contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()),
            static_cast<std::streamsize>(b.size()));
}

TEST(LongTexts, ADateEqualToATextsSubblockLeavesTheTextWhenChangedOrDeleted) {
  TestDatabase db(kNotes);
  ASSERT_TRUE(db.created()) << db.error();
  // The text file gets one object at subblock 3 (the block header: no
  // block before it, its size; then the content stream), then the
  // sentinel; record A names it, and B and C carry day number 3.
  const Bytes stream = {5, 'h', 'e', 'l', 'l', 'o', 0};
  Bytes txx = contents(db.file("DB.TXX"));
  txx.resize(std::max<size_t>(txx.size(), 512), 0);
  txx[96] = 0;
  txx[97] = 0;
  txx[98] = static_cast<uint8_t>(stream.size());
  txx[99] = 0;
  std::copy(stream.begin(), stream.end(), txx.begin() + 100);
  txx[128] = 1;  // the sentinel at subblock 4, after a block of 1
  txx[28] = 4;   // count: the sentinel's subblock
  write(db.file("DB.TXX"), txx);
  Bytes dat = contents(db.file("NOTES.DAT"));
  ASSERT_EQ(dat[26], kRecordBytes);
  dat[32 + kNotesAt] = 3;
  for (size_t record : {1, 2}) {
    dat[32 + record * kRecordBytes + kDateAt] = 3;
    dat[32 + record * kRecordBytes + kDateAt + 1] = 0;
  }
  write(db.file("NOTES.DAT"), dat);
  ASSERT_EQ(db.problems(), std::vector<std::string>{});
  ASSERT_EQ(db.records()[0], "1\tA\t 1/02/20\thello");

  // B's date changes; C is deleted.
  const ProgramRun r = db.work(
      "<dump>\nPageDown\nF6\nTab\n01/05/"
      "20\nF7\n<dump>\nPageDown\nS-F5\ny\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Notes hello"));
  EXPECT_TRUE(r.shows(1, "Date   1/05/20"));
  EXPECT_EQ(db.records(),
            (std::vector<std::string>{"1\tA\t 1/02/20\thello", "2\tB\t 1/05/20\t"}));
  EXPECT_EQ(db.problems(), std::vector<std::string>{})
      << "A's text is still there, named once";
  EXPECT_TRUE(db.work("<dump>\nF7\n").shows(0, "Notes hello"));
}

TEST(LongTexts, SchemaRecordsGiveThemAndDumpPrintsThemOnOneLine) {
  std::string schema = kNotes;
  schema += R"(record 1 "D" 3 "Two lines:\nthe second with a \\\\ and a\ttab"
record 1 "E" 3 ""
)";
  TestDatabase db(schema);
  ASSERT_TRUE(db.created()) << db.error();
  const std::vector<std::string> records = db.records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[3], "4\tD\t 0/00/00\tTwo lines:\\nthe second with a \\\\ and a\\ttab");
  EXPECT_EQ(records[4], "5\tE\t 0/00/00\t") << "an empty text is no object";
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
  const ProgramRun r = db.work("<dump>\nPageDown\nPageDown\nPageDown\n<dump>\nF7\n");
  EXPECT_TRUE(r.shows(1, "Notes Two lines:"));
  EXPECT_TRUE(r.shows(1, "      the second with a \\ and a"));

  TestDatabase bad(std::string(kNotes) + "record 1 \"F\" 3 \"a\\\\q\"\n");
  EXPECT_FALSE(bad.created());
  EXPECT_NE(bad.error().find("a backslash in a long text"), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace zq
