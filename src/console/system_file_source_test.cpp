/*
 * Checks that the readable sources, the contents structure and the binary system file convert into
 * one another without loss. The delivered sources are parsed over the defaults, written to a real
 * file in a temporary directory and read back, and the model report that the writer adds is looked
 * up through the object store. The markup and error tests work on literals alone and compare exact
 * stream bytes and exact messages.
 */
#include "console/system_file_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/system_file.h"
#include "platform/coding.h"
#include "platform/posix_env.h"
#include "storage/storage.h"
#include "testing/temp_dir.h"
#include "console/system_file_writer.h"

namespace zq {
namespace {

// The directory is walked in no specified order, so the sources have to give the same contents
// whichever is parsed first. They all add to one object; a SourceError leaves through the calling
// test and fails it.
SystemFileContents delivered_sources() {
  SystemFileContents c = default_system_file_contents();
  for (const auto& e : std::filesystem::directory_iterator(std::string(ZQ_SOURCE_DIR) + "/sysfile")) {
    if (e.path().extension() != ".zqs") continue;
    std::ifstream in(e.path());
    parse_system_file_source(
        std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
        e.path().filename().string(), c);
  }
  return c;
}

// Equality is memberwise over the whole structure, so an absent printer table has to come back
// absent, not as an identity table. The second file is built from the printed text and must print
// identically, which shows that printing is settled after one pass.
TEST(SystemFileSource, SourceFileSourceRoundTripIsStable) {
  const SystemFileContents source = delivered_sources();
  testing::TempDir dir;
  PosixEnv env;
  ASSERT_TRUE(write_system_file(env, dir.file("ZQ.SYS"), source));
  auto read = read_system_file(env, dir.file("ZQ.SYS"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value(), source);

  const std::string printed = print_system_file_source(read.value());
  SystemFileContents again = default_system_file_contents();
  parse_system_file_source(printed, "printed", again);
  EXPECT_EQ(again, source);
  ASSERT_TRUE(write_system_file(env, dir.file("AGAIN.SYS"), again));
  EXPECT_EQ(print_system_file_source(read_system_file(env, dir.file("AGAIN.SYS")).value()),
            printed);
}

TEST(SystemFileSource, TheModelReportIsReportOneOfTheFile) {
  testing::TempDir dir;
  PosixEnv env;
  ASSERT_TRUE(write_system_file(env, dir.file("ZQ.SYS"), delivered_sources()));
  QuietNotices notices(env);
  Storage storage(env, notices);
  storage.files().register_file(kSystemFileNumber, dir.file("ZQ.SYS"), 32);
  ASSERT_TRUE(storage.files().open(kSystemFileNumber));
  ObjectStore& store = storage.system_store();
  const uint32_t report = store.array_get(1, SystemFile::kReportRoot);
  ASSERT_NE(report, 0u);
  // Held as definitions are: offset 0 is the object's size word.
  const std::vector<uint8_t> record(store.read(report).raw().begin(),
                                    store.read(report).raw().end());
  ASSERT_EQ(record.size(), 32u);
  // The size word does not count its own two bytes: 32 - 2 = 30.
  EXPECT_EQ(get_u16(&record[0]), 30);
  EXPECT_EQ(record[21], 1) << "shown on the screen";
  // Bytes 5 to 7 of the record point to the name, a counted text: the byte 10, then the ten
  // characters. That is why both ends of the range below are moved by one.
  const ObjectBuffer& name = store.read(get_u24(&record[5]));
  ASSERT_FALSE(name.data().empty());
  EXPECT_EQ(std::string(name.data().begin() + 1, name.data().begin() + 1 + name.data()[0]), "New Report");
}

TEST(SystemFileSource, MarkupBecomesContentStreams) {
  const std::vector<uint8_t> s = markup_to_stream("a{b}B{/b}{field 1 12}{#196}{{é", "t", 1);
  // Plain characters form runs behind a length byte, and 254 introduces an embedded code with its
  // count of data bytes. {#196}, {{ and é are spelled differently but are all plain characters, so
  // they share one run of length 3.
  const std::vector<uint8_t> expected = {
      1, 'a', 254, 5, 66, 1, 1, 0, 1, 1, 'B', 254, 5, 66, 1, 1, 1, 0,
      254, 2, 1, 12, 3, 196, '{', 0x82};
  EXPECT_EQ(s, expected);
  // markup_to_stream leaves the end byte off, while stream_to_markup is given a finished stream.
  // The way back need not repeat the spelling: {#196} returns as the character itself.
  std::vector<uint8_t> ended = s;
  ended.push_back(0);
  EXPECT_EQ(stream_to_markup(ended), "a{b}B{/b}{field 1 12}─{{é");
}

TEST(SystemFileSource, AttributeCodesOfBothStoredFormsBecomeMarkup) {
  using Bytes = std::vector<uint8_t>;
  // After 66 comes the attribute (1 bold, 2 underline, 3 both), then the form, then a pair of
  // values. Form 1 turns on with 0 1 and off with 1 0; form 2 uses 2 3 and 3 2. The last case
  // mixes form 2 with a pair of form 1, so it stays a plain {code}.
  const std::pair<Bytes, const char*> cases[] = {
      {{66, 2, 2, 2, 3}, "{u}"},
      {{66, 2, 2, 3, 2}, "{/u}"},
      {{66, 2, 1, 0, 1}, "{u}"},
      {{66, 2, 1, 1, 0}, "{/u}"},
      {{66, 3, 1, 0, 1}, "{bu}"},
      {{66, 1, 1, 1, 0}, "{/b}"},
      {{66, 2, 2, 0, 1}, "{code 66 2 2 0 1}"},
  };
  for (const auto& [data, markup] : cases) {
    Bytes stream = {254, static_cast<uint8_t>(data.size())};
    stream.insert(stream.end(), data.begin(), data.end());
    stream.push_back(0);
    EXPECT_EQ(stream_to_markup(stream), markup);
  }
  // Underline is written in form 2 even though both forms read as {u}; a form 1 underline
  // therefore changes its bytes on the way through markup.
  EXPECT_EQ(markup_to_stream("{u}x{/u}", "t", 1),
            (Bytes{254, 5, 66, 2, 2, 2, 3, 1, 'x', 254, 5, 66, 2, 2, 3, 2}));
}

TEST(SystemFileSource, NationalTablesFromTheirSources) {
  const SystemFileContents c = delivered_sources();
  EXPECT_EQ(c.months, "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC");
  EXPECT_EQ(c.upper_case['a'], 'A');
  EXPECT_EQ(c.upper_case[0x84], 0x8E);  // ä
  EXPECT_EQ(c.upper_case[0x82], 0x90);  // é
  // Equal weights make both cases sort alike. The strict comparisons after it place ä between A
  // and B, and the digits before the letters.
  EXPECT_EQ(c.collating['a'], c.collating['A']);
  EXPECT_EQ(c.collating[0x84], c.collating[0x8E]);
  EXPECT_LT(c.collating['A'], c.collating[0x84]);
  EXPECT_LT(c.collating[0x84], c.collating['B']);
  EXPECT_LT(c.collating['9'], c.collating['A']);
  EXPECT_EQ(c.collating[0], 0);
  EXPECT_EQ(c.ctrl_letters[0], 168);
  // The table starts at scan code 16, so index 34 is scan code 50, its last key.
  EXPECT_EQ(c.alt_letters[34], 253);
}

TEST(SystemFileSource, MalformedSourcesAreRefusedWithLineAndReason) {
  // A wrong count or shape of an entry is reported at its directive, a bad character or markup at
  // the line that holds it. The bytes E2 82 AC are valid UTF-8 for a character outside code page
  // 437, whereas FF is no UTF-8 at all.
  const std::pair<const char*, const char*> cases[] = {
      {"@text 321\nx", "t.zqs:1: \"321\" is not a number from 1 to 320"},
      {"@text 5\na\nb", "t.zqs:1: a short text is one line"},
      {"@text 5\na\n@text 5\nb", "t.zqs:3: short text 5 is defined twice"},
      {"@screen 242\nx", "t.zqs:1: screen 242 is the keyword list (@keywords)"},
      {"@screen 7\nx", "t.zqs:1: \"7\" is not a number from 11 to 4000"},
      {"@list 300 1\nx", "t.zqs:1: record 300 is no text list"},
      {"@screen 305\nx", "t.zqs:1: record 305 is a text list (@list)"},
      {"@list 305\nx", "t.zqs:1: @list needs a record and a position"},
      {"@bogus", "t.zqs:1: unknown directive \"@bogus\""},
      {"\n\nstray", "t.zqs:3: text outside an entry"},
      {"@screen 20\nok\n{x}", "t.zqs:3: unknown markup {x}"},
      {"@text 9\n{b", "t.zqs:2: a \"{\" without \"}\""},
      {"@text 9\n\xE2\x82\xAC", "t.zqs:2: a character that code page 437 does not have"},
      {"@text 9\n\xFF", "t.zqs:2: text is not UTF-8"},
      {"@ctrl\n1 2", "t.zqs:1: expected 26 numbers, found 2"},
      {"@months\nJAN", "t.zqs:1: the month names are one line of 36 characters"},
      {"@collate\nAa aB", "t.zqs:2: a character in two groups"},
  };
  for (const auto& [source, message] : cases) {
    // Fresh contents for each case keep an entry left by one source from counting as a duplicate
    // in the next.
    SystemFileContents c;
    try {
      parse_system_file_source(source, "t.zqs", c);
      ADD_FAILURE() << "accepted: " << source;
    } catch (const SourceError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace zq
