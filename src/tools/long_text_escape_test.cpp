/*
 * Checks the two conversions against hand-written streams, along with the run limit, refused
 * escapes, and streams that hold codes or are cut short.
 */
#include "tools/long_text_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(LongTextEscape, EscapedTextsAndTheirStreams) {
  struct Case {
    std::string text;
    Bytes stream;
  };
  const Case cases[] = {
      {"", {}},
      {"ab", {2, 'a', 'b', 0}},
      {"a\\nb", {1, 'a', 255, 1, 'b', 0}},
      {"\\n\\n", {255, 255, 0}},
      {"a\\\\b\\tc", {5, 'a', '\\', 'b', '\t', 'c', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stream_from_escaped(c.text), c.stream);
    if (!c.stream.empty()) {
      EXPECT_EQ(escaped_from_stream(c.stream), c.text);
    }
  }
}

TEST(LongTextEscape, LongRunsSplitAt253) {
  const std::optional<Bytes> s = stream_from_escaped(std::string(300, 'x'));
  ASSERT_TRUE(s);
  // Two runs, each with its count byte, and the end byte make 303 bytes; the first run fills
  // indexes 0 to 253, so the second count sits at 254.
  ASSERT_EQ(s->size(), 1u + 253 + 1 + 47 + 1);
  EXPECT_EQ((*s)[0], 253);
  EXPECT_EQ((*s)[254], 47);
  EXPECT_EQ(escaped_from_stream(*s), std::string(300, 'x'));
}

TEST(LongTextEscape, UnknownEscapesAreRefused) {
  EXPECT_FALSE(stream_from_escaped("a\\q"));
  EXPECT_FALSE(stream_from_escaped("trailing\\"));
}

TEST(LongTextEscape, CodesAreLeftOutAndACutStreamEndsWhereItIsCut) {
  // The code is 254, a length of 5 and five payload bytes, one of them 0; reading resumes at the
  // count byte before 'b'.
  EXPECT_EQ(escaped_from_stream(Bytes{1, 'a', 254, 5, 66, 1, 1, 0, 1, 1, 'b', 0}),
            "ab");
  EXPECT_EQ(escaped_from_stream(Bytes{9, 'a', 'b'}), "ab");
  EXPECT_EQ(escaped_from_stream(Bytes{1, 'a', 254}), "a");
}

}  // namespace
}  // namespace zq
