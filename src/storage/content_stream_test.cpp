// The content stream read item by item and walked for its characters, from
// streams written byte by byte: codes are skipped by their length, and a
// stream cut short anywhere ends there without reading past its bytes.

#include "storage/content_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

// The characters and line breaks ("|") the walk visits.
std::string walked(const Bytes& stream) {
  std::string out;
  walk_content_stream(stream, [&](std::span<const uint8_t> run, bool line_break) {
    if (line_break) out += '|';
    out.append(run.begin(), run.end());
    return true;
  });
  return out;
}

TEST(ContentStream, WalkSkipsCodesAndStopsAtTheEndOrWhereCut) {
  struct Case {
    const char* what;
    Bytes stream;
    std::string expected;
  } cases[] = {
      {"runs and a break", {2, 'a', 'b', 255, 1, 'c', 0, 1, 'x'}, "ab|c"},
      {"a code between runs", {1, 'a', 254, 3, 66, 1, 2, 1, 'b', 0}, "ab"},
      {"a code whose data holds 0 and 255", {254, 2, 0, 255, 1, 'z', 0}, "z"},
      {"no end byte", {1, 'a', 255}, "a|"},
      {"a run cut short", {1, 'a', 5, 'b', 'c'}, "abc"},
      {"a code cut in its length", {1, 'a', 254}, "a"},
      {"a code cut in its data", {1, 'a', 254, 9, 1, 2}, "a"},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(walked(c.stream), c.expected) << c.what;
}

TEST(ContentStream, WalkStopsWhenTheVisitorSaysSo) {
  const Bytes stream = {1, 'a', 255, 1, 'b', 0};
  int visits = 0;
  walk_content_stream(stream,
                      [&](std::span<const uint8_t>, bool) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

TEST(ContentStream, WriterSplitsLongRunsAndReaderGivesTheItemsBack) {
  const std::string long_text(300, 'q');
  const Bytes stream =
      ContentWriter().text(long_text).line_break().attribute(1, true).finish();
  ASSERT_EQ(stream[0], 253);
  ASSERT_EQ(stream[254], 47);
  ContentReader reader(stream);
  EXPECT_EQ(reader.next().bytes.size(), 253u);
  EXPECT_EQ(reader.next().bytes.size(), 47u);
  EXPECT_EQ(reader.next().kind, ContentItem::Kind::kLineBreak);
  const ContentItem code = reader.next();
  ASSERT_EQ(code.kind, ContentItem::Kind::kCode);
  EXPECT_EQ(Bytes(code.bytes.begin(), code.bytes.end()), (Bytes{66, 1, 1, 0, 1}));
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.next().kind, ContentItem::Kind::kEnd);
}

}  // namespace
}  // namespace zq
