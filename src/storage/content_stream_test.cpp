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
    // A line break comes with an empty run, so this adds nothing then.
    out.append(run.begin(), run.end());
    return true;
  });
  return out;
}

// The rows pin down where the walk ends. Bytes after the end byte stay unseen, and a 0 or 255
// inside code data is skipped as data. A run announcing 5 characters with 2 left still yields
// those 2, while a cut code yields nothing.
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

// The visitor accepts the run "a" and refuses the line break, so "b" is not visited and the count
// stays at 2.
TEST(ContentStream, WalkStopsWhenTheVisitorSaysSo) {
  const Bytes stream = {1, 'a', 255, 1, 'b', 0};
  int visits = 0;
  walk_content_stream(stream,
                      [&](std::span<const uint8_t>, bool) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

// A round trip through writer and reader, with a text longer than one run can hold.
TEST(ContentStream, WriterSplitsLongRunsAndReaderGivesTheItemsBack) {
  const std::string long_text(300, 'q');
  const Bytes stream =
      ContentWriter().text(long_text).line_break().attribute(1, true).finish();
  ASSERT_EQ(stream[0], 253);
  // The first run fills bytes 0 to 253, its length byte included, so the second length stands at
  // 254: 300 - 253 = 47.
  ASSERT_EQ(stream[254], 47);
  ContentReader reader(stream);
  EXPECT_EQ(reader.next().bytes.size(), 253u);
  EXPECT_EQ(reader.next().bytes.size(), 47u);
  EXPECT_EQ(reader.next().kind, ContentItem::Kind::kLineBreak);
  const ContentItem code = reader.next();
  ASSERT_EQ(code.kind, ContentItem::Kind::kCode);
  EXPECT_EQ(Bytes(code.bytes.begin(), code.bytes.end()), (Bytes{66, 1, 1, 0, 1}));
  // at_end() looks at the end byte without consuming it, so it holds before next() has answered
  // kEnd.
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.next().kind, ContentItem::Kind::kEnd);
}

// Each code is preceded by 254 and its length 5. The two rows with bits 3 show the nesting: bold
// opens first and closes last.
TEST(ContentStream, AttributeCodesCarryTheirOwnNumbers) {
  struct Case {
    uint8_t bits;
    bool on;
    Bytes stream;
  } cases[] = {
      {1, true, {254, 5, 66, 1, 1, 0, 1, 0}},
      {1, false, {254, 5, 66, 1, 1, 1, 0, 0}},
      {2, true, {254, 5, 66, 2, 2, 2, 3, 0}},
      {2, false, {254, 5, 66, 2, 2, 3, 2, 0}},
      {4, true, {254, 5, 66, 4, 3, 4, 5, 0}},
      {3, true, {254, 5, 66, 1, 1, 0, 1, 254, 5, 66, 2, 2, 2, 3, 0}},
      {3, false, {254, 5, 66, 2, 2, 3, 2, 254, 5, 66, 1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    // The cast to int makes a failure print the bits as a number instead of a character.
    EXPECT_EQ(ContentWriter().attribute(c.bits, c.on).finish(), c.stream)
        << int{c.bits} << (c.on ? " on" : " off");
  }
}

// The earlier form is accepted only with attribute number 1, states 0 and 1, and bits 1 to 3. So
// 66,2,2,4,5 fits neither form, and 66,8,1,0,1 fails on its bits.
TEST(ContentStream, AttributeChangesAreReadInBothStoredForms) {
  struct Case {
    const char* what;
    Bytes data;
    int bits;  // -1: no attribute change
    bool on;
  } cases[] = {
      {"bold on", {66, 1, 1, 0, 1}, 1, true},
      {"bold off", {66, 1, 1, 1, 0}, 1, false},
      {"underline on", {66, 2, 2, 2, 3}, 2, true},
      {"underline off", {66, 2, 2, 3, 2}, 2, false},
      {"third attribute off", {66, 4, 3, 5, 4}, 4, false},
      {"earlier underline on", {66, 2, 1, 0, 1}, 2, true},
      {"earlier underline off", {66, 2, 1, 1, 0}, 2, false},
      {"earlier bold and underline on", {66, 3, 1, 0, 1}, 3, true},
      {"underline with the third's numbers", {66, 2, 2, 4, 5}, -1, false},
      {"the states the same", {66, 2, 2, 3, 3}, -1, false},
      {"an unknown bit", {66, 8, 1, 0, 1}, -1, false},
      {"too short", {66, 1, 1, 0}, -1, false},
      {"another kind", {65, 1, 1, 0, 1}, -1, false},
  };
  for (const Case& c : cases) {
    // The trace names the row in a failure of any check below.
    SCOPED_TRACE(c.what);
    const std::optional<AttributeChange> change = attribute_change(c.data);
    // ASSERT leaves the test on a mismatch, so the fields are not read from an empty optional.
    ASSERT_EQ(change.has_value(), c.bits >= 0);
    if (!change) continue;
    EXPECT_EQ(change->bits, c.bits);
    EXPECT_EQ(change->on, c.on);
  }
}

}  // namespace
}  // namespace zq
