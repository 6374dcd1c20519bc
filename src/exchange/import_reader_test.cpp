#include "exchange/import_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq {
namespace {

using Records = std::vector<std::vector<std::string>>;

Records read_all(const std::string& input, const ImportFormat& format,
                 const std::vector<bool>& long_text = {}) {
  ImportReader reader({reinterpret_cast<const uint8_t*>(input.data()), input.size()},
                      format);
  Records out;
  std::vector<std::string> values;
  while (reader.next(values, long_text)) out.push_back(values);
  return out;
}

ImportFormat delimited(char separator_1, char separator_2) {
  return {ImportFormat::kDelimited, static_cast<uint8_t>(separator_1),
          static_cast<uint8_t>(separator_2)};
}

TEST(ImportReaderTest, DelimitedForms) {
  struct Case {
    const char* what;
    std::string input;
    ImportFormat format;
    Records expected;
  };
  const std::string long_value(100, 'x');
  const Case cases[] = {
      {"quoted value with a comma",
       "a,\"b,c\",d\r\n",
       ImportFormat::csv(),
       {{"a", "b,c", "d"}}},
      {"backslashes in quotes",
       "\"x\\\"y\\\\z\\n2\"\n",
       ImportFormat::csv(),
       {{"x\"y\\z\n2"}}},
      {"text after the closing quote",
       "\"ab\"cd,e\n",
       ImportFormat::csv(),
       {{"abcd", "e"}}},
      {"quotes are plain outside CSV mode",
       "\"a;b\"\n",
       delimited(';', ' '),
       {{"\"a", "b\""}}},
      {"empty fields", ",,\r\n", ImportFormat::csv(), {{"", "", ""}}},
      {"no final line break",
       "a,b\r\nc,d",
       ImportFormat::csv(),
       {{"a", "b"}, {"c", "d"}}},
      {"CR, LF and CR LF end records",
       "a\rb\nc\r\nd",
       ImportFormat::csv(),
       {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"blank lines are no records", "\r\n\r\na\r\n\r\n", ImportFormat::csv(), {{"a"}}},
      {"record separator skips the rest of the line",
       "a;b|ignored\nc;d|\n",
       delimited(';', '|'),
       {{"a", "b"}, {"c", "d"}}},
      {"separator_2 equal to separator_1: line ends",
       "a;b;c\nd\n",
       delimited(';', ';'),
       {{"a", "b", "c"}, {"d"}}},
      {"byte 0 ends a record",
       std::string("a,b\0c\n", 6),
       ImportFormat::csv(),
       {{"a", "b"}, {"c"}}},
      {"a short value keeps 80 characters",
       long_value + ",y\n",
       ImportFormat::csv(),
       {{std::string(80, 'x'), "y"}}},
      {"an unclosed quote runs to the end",
       "\"abc,d\n",
       ImportFormat::csv(),
       {{"abc,d\n"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_all(c.input, c.format), c.expected) << c.what;
  }
}

TEST(ImportReaderTest, LongTextColumnsTakeLineBreaksOutsideCsvMode) {
  // The second column is a long text: outside CSV mode its line ends are
  // line breaks, and its value is not cut at 80 characters.
  const std::string long_value(100, 'y');
  EXPECT_EQ(read_all("a;one\r\ntwo\n" + long_value + "|\nb;c|\n", delimited(';', '|'),
                     {false, true}),
            (Records{{"a", "one\ntwo\n" + long_value}, {"b", "c"}}));
  // In CSV mode a line end ends the record; a quoted \n is the line break.
  EXPECT_EQ(read_all("a,\"one\\ntwo\"\nb,c\n", ImportFormat::csv(), {false, true}),
            (Records{{"a", "one\ntwo"}, {"b", "c"}}));
}

TEST(ImportReaderTest, MergeFiles) {
  // Fields end with 18, records with 5 (the rest of its line skipped);
  // the filter turns tabs and CR into blanks and 0xA9 into a hyphen.
  EXPECT_EQ(read_all("a\tb\x12x\xA9y\x12\x05\r\nc\x12\x05", ImportFormat::merge()),
            (Records{{"a b", "x-y", ""}, {"c", ""}}));
  // A document with a header: the text starts at the offset of bytes 4..7,
  // and the control bytes of its codes are dropped.
  const std::string header(
      "\xFF"
      "KZT\x0C\x00\x00\x00\x02\x00\x00\x00",
      12);
  EXPECT_EQ(read_all(header + "a\x01\x02"
                              "b\x12z\x05\n",
                     ImportFormat::merge()),
            (Records{{"ab", "z"}}));
  // The other variant starts after its first record end.
  EXPECT_EQ(read_all("\x0Eprolog\x05q\x12\x05", ImportFormat::merge()),
            (Records{{"q", ""}}));
  // A header whose offset lies beyond the file holds no records.
  EXPECT_EQ(read_all(std::string("\xFF"
                                 "KZT\xFF\xFF\xFF\x7F",
                                 8) +
                         "a\x05",
                     ImportFormat::merge()),
            Records{});
}

TEST(ImportReaderTest, RecordBytesAreTheInputUnchanged) {
  const std::string input = "a,b\r\n\"c\\\"\",d";
  ImportReader reader({reinterpret_cast<const uint8_t*>(input.data()), input.size()},
                      ImportFormat::csv());
  std::vector<std::string> values;
  std::vector<std::string> raw;
  while (reader.next(values, {})) {
    raw.emplace_back(reader.record_bytes().begin(), reader.record_bytes().end());
  }
  EXPECT_EQ(raw, (std::vector<std::string>{"a,b\r\n", "\"c\\\"\",d"}));
}

}  // namespace
}  // namespace zq
