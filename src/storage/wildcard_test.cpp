// Pattern matching with wildcards, the "|" prefix, restart positions and
// long texts read in pieces; and the byte and collated comparisons.

#include "storage/wildcard.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

class WildcardTest : public ::testing::Test {
 protected:
  // Both tables start as identity; folding_ then gives lower case the weight of upper case, 'a'
  // (97) becoming 65.
  WildcardTest() : identity_(identity_table()), folding_(identity_table()) {
    for (int c = 'a'; c <= 'z'; ++c) folding_[c] = static_cast<uint8_t>(c - 32);
  }
  int match(const std::string& pattern, const std::string& text, int restart = 0,
            bool fold = false) {
    // One collation serves both the pattern and the text, so folding affects both sides alike.
    const Collation c(fold ? folding_ : identity_, identity_);
    return wildcard_match(prepare_pattern(bytes_of(pattern), c), c, bytes_of(text), restart);
  }

  CharacterTable identity_;
  CharacterTable folding_;
};

TEST_F(WildcardTest, Outcomes) {
  struct Case {
    const char* pattern;
    const char* text;
    int restart;
    int outcome;
  };
  // In "|#%A*" the prefix makes "#" and "%" the wildcards, so "*" is a literal and the outcome is
  // 2. "|ab" is too short for a prefix and matches itself. "A*C" against "ABBD" gives 0 because
  // the restart position is still waiting for a C.
  const Case cases[] = {
      {"A*", "ABC", 0, 1},     {"A?C", "ABC", 0, 2},    {"A?C", "ABD", 0, -1},
      {"ABCD", "ABC", 0, 0},   {"*C", "ABC", 0, 2},     {"*B*", "ABC", 0, 1},
      {"A*C", "ABBC", 0, 2},   {"A*C", "ABBD", 0, 0},   {"ABC", "ABC", 0, 2},
      {"AB", "ABC", 0, -1},    {"BC", "ABC", 0, -1},    {"BC", "ABC", 1, 2},
      {"AB  ", "AB", 0, 2},    {"|#%A#", "AXY", 0, 1},  {"|#%A%C", "ABC", 0, 2},
      {"|#%A*", "A*", 0, 2},   {"|ab", "|ab", 0, 2},    {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match(c.pattern, c.text, c.restart), c.outcome)
        << "'" << c.pattern << "' against '" << c.text << "', restart " << c.restart;
  }
}

TEST_F(WildcardTest, PatternsLongerThanTheInlinePositionsMatchAlike) {
  // 300 pattern characters: the position lists no longer fit the matcher.
  const std::string text(299, 'A');
  EXPECT_EQ(match(std::string(299, '?') + "*", text + "B", 0), 1);
  // After 150 characters the any-run character leaves position 152 as the restart. 150 characters
  // remain for 149 literals, so the match succeeds only by starting one character later, with up
  // to 149 positions alive at once.
  EXPECT_EQ(match(std::string(150, '?') + "*" + std::string(149, 'A'), text + "A", 0), 2);
  // One literal is still open when the text ends, so this is 0; in the next case the final B meets
  // an A and no position is left.
  EXPECT_EQ(match(std::string(300, 'A'), text, 0), 0);
  EXPECT_EQ(match(std::string(298, 'A') + "B", text, 0), -1);
}

TEST_F(WildcardTest, TextIsComparedThroughTheCollatingTable) {
  EXPECT_EQ(match("miller", "MILLER", 0, true), 2);
  EXPECT_EQ(match("MIL*", "miller", 0, true), 1);
  EXPECT_EQ(match("miller", "MILLER", 0, false), -1);
}

TEST_F(WildcardTest, LongTextsMatchInPiecesWithLineBreaksAsZero) {
  // A run in the stream is a length byte followed by its characters, so the matcher sees A, B, 0,
  // C, D.
  const Collation c(identity_, identity_);
  // "AB", a line break, an embedded code, "CD".
  const Bytes stream = {2, 'A', 'B', 255, 254, 1, 'x', 2, 'C', 'D', 0};
  auto m = [&](const std::string& p) {
    return wildcard_match_stream(prepare_pattern(bytes_of(p), c), c, stream);
  };
  // The single wildcard takes the 0 of the line break; without it, as in "ABCD", the C meets that
  // 0 and fails.
  EXPECT_EQ(m("AB?CD"), 2);
  EXPECT_EQ(m("AB*"), 1);
  EXPECT_EQ(m("ABCD"), -1);
  // Two pieces give what the whole text gives.
  const WildcardPattern p = prepare_pattern(bytes_of("A*CD"), c);
  WildcardMatcher pieces(p, c);
  EXPECT_FALSE(pieces.feed(bytes_of("AB")));
  // False even though the pattern is complete, since one more character would undo the match; only
  // finish can tell that the text is over.
  EXPECT_FALSE(pieces.feed(bytes_of("CD")));
  EXPECT_EQ(pieces.finish(), 2);
}

TEST(Collation, ComparisonsAndTables) {
  CharacterTable folding = identity_table();
  CharacterTable upper = identity_table();
  for (int c = 'a'; c <= 'z'; ++c) folding[c] = upper[c] = static_cast<uint8_t>(c - 32);
  const Collation c(folding, upper);
  const uint8_t a[] = {'a', 'b', 'c'};
  const uint8_t b[] = {'A', 'B', 'D'};
  // As bytes 'a' is 97 and 'A' is 65; collated, the first two characters are equal and the third
  // decides, 'C' below 'D'.
  EXPECT_EQ(compare_bytes(a, b, 3), 1) << "lower case is above upper case as bytes";
  EXPECT_EQ(c.compare_collated(a, b, 2), 0);
  EXPECT_EQ(c.compare_collated(a, b, 3), -1);
  // The first bytes already differ, so equal is 0; comparing a with itself gives 3, the full
  // length.
  const PositionCompare pc = compare_position(b, a, 3);
  EXPECT_EQ(pc.equal, 0u);
  EXPECT_EQ(pc.order, -1);
  EXPECT_EQ(compare_position(a, a, 3).equal, 3u);
  uint8_t text[] = {'x', 'Y', '1'};
  c.collate_string(text);
  EXPECT_EQ(Bytes(text, text + 3), (Bytes{'X', 'Y', '1'}));
  EXPECT_EQ(c.upper_char('q'), 'Q');
  EXPECT_EQ(c.terminator(), 0);
}

}  // namespace
}  // namespace zq
