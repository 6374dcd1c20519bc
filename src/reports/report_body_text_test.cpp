/*
 * Checks the text form of report bodies in both directions: text to exact bytes, stored bytes to
 * text, text to stream and back, and the wording of the errors. In the expected streams 254 starts
 * a code and is followed by the count of its data bytes. A run of characters has its length in
 * front, 255 is a line break and 0 ends the stream.
 */
#include "reports/report_body_text.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

// The 11 after 254 counts seven bytes up to the picture's length and the four characters of
// "G999". A single field is stored with a 1 in front, so {3 ...} has a path of two bytes, while
// {2.7.4} keeps its three numbers.
TEST(ReportBodyTextTest, FieldCodesAndSectionsHaveTheirStoredBytes) {
  const ReportBody body =
      report_body_from_text("{record}{3 G999 sum}x\n{2.7.4}", NationalSettings{});
  ASSERT_EQ(body.error, "");
  const std::vector<uint8_t> expected = {
      254, 1,   6,  // the record section
      254, 11,  2,   3, 1, 2, 1, 3, 4, 'G',
      '9', '9', '9',                       // width 3, sum, path 1 3, "G999"
      1,   'x', 255,                       // a run and a line break
      254, 8,   2,   0, 0, 3, 2, 7, 4, 0,  // path 2 7 4, no picture
      0};
  EXPECT_EQ(body.stream, expected);
}

// Width and picture length differ: D99/99/9999 has 11 characters but shows 10, as the leading
// letter is not counted. With an empty path the data is 5 + 11 = 16 bytes.
TEST(ReportBodyTextTest, AttributesAndSystemValuesAsTheEditorWritesThem) {
  const ReportBody body = report_body_from_text(
      "{b}{/b}{u}{/u}{date D99/99/9999}{time TZ9:99}{page GZZZZZ9}{count GZZZZZ9}",
      NationalSettings{});
  ASSERT_EQ(body.error, "");
  // clang-format off
  const std::vector<uint8_t> expected = {
      254, 5, 66, 1, 1, 0, 1,  254, 5, 66, 1, 1, 1, 0,  // bold on, off
      254, 5, 66, 2, 2, 2, 3,  254, 5, 66, 2, 2, 3, 2,  // underline on, off
      254, 16, 2, 10, 1, 0, 11, 'D', '9', '9', '/', '9', '9', '/', '9', '9', '9', '9',
      254, 11, 2, 5, 2, 0, 6, 'T', 'Z', '9', ':', '9', '9',
      254, 12, 2, 6, 3, 0, 7, 'G', 'Z', 'Z', 'Z', 'Z', 'Z', '9',
      254, 12, 2, 6, 4, 0, 7, 'G', 'Z', 'Z', 'Z', 'Z', 'Z', '9',
      0};
  // clang-format on
  EXPECT_EQ(body.stream, expected);
}

TEST(ReportBodyTextTest, StoredCodesReadAsText) {
  // Codes as the editor inserts them and as earlier bodies kept them.
  const struct {
    std::vector<uint8_t> stream;
    const char* text;
  } cases[] = {
      {{254, 5, 66, 2, 2, 2, 3, 1, 'x', 254, 5, 66, 2, 2, 3, 2, 0}, "{u}x{/u}"},
      {{254, 5, 66, 2, 1, 0, 1, 1, 'x', 254, 5, 66, 2, 1, 1, 0, 0}, "{u}x{/u}"},
      {{254, 5, 66, 4, 3, 4, 5, 0}, "{code 66 4 3 4 5}"},
      {{254, 16, 2, 8, 1, 0, 11, 'D', '9', '9', '/', '9', '9', '/', '9', '9', '9', '9',
        0},
       "{date D99/99/9999}"},
      {{254, 11, 2, 5, 2, 0, 6, 'T', 'Z', '9', ':', '9', '9', 0}, "{time TZ9:99}"},
      {{254, 7, 2, 6, 3, 0, 2, 'G', '9', 0}, "{page G9}"},
      {{254, 7, 2, 6, 4, 0, 2, 'G', '9', 0}, "{count G9}"},
      {{254, 5, 2, 6, 5, 0, 0, 0}, "{code 2 6 5 0 0}"},  // no such system value
      {{254, 9, 2, 1, 0, 2, 0, 3, 2, 'G', '9', 0}, "{rv3 G9}"},
      {{254, 10, 2, 1, 0, 3, 0, 0, 2, 2, 'G', '9', 0}, "{count page G9}"},
      {{254, 9, 2, 1, 0, 2, 0, 0, 2, 'G', '9', 0}, "{code 2 1 0 2 0 0 2 71 57}"},
  };
  for (const auto& c : cases) {
    const std::string text = report_body_to_text(c.stream);
    EXPECT_EQ(text, c.text);
    // Only freedom from errors is asked, not the same bytes: 66 2 1 0 1 reads as {u}, which is
    // written as 66 2 2 2 3.
    EXPECT_EQ(report_body_from_text(text, NationalSettings{}).error, "") << text;
  }
}

// In "{{braces}}" only the opening brace is doubled; the closing ones are plain characters.
TEST(ReportBodyTextTest, TextsReadBackAsWritten) {
  const char* texts[] = {
      "{report-header}{b}Title{/b} {u}under{/u}\n{page-header}{group-header}{record}",
      "{group-footer}{page-footer}{report-footer}",
      "{1 A20} {2 G-ZZZ,ZZ9.99 avg} {3 G9 min} {4 G9 max} {5 G9 sd} {6}",
      "{{braces}} stay; {code 11} {code 64 40 0}",
      "{date D99/99/9999} {time TZ9:99} {page GZZZZZ9} {count G9} {count report G9}",
      "{rv12 G-Z9 sum} {count} {count group}",
      "",
      "ends with a line break\n",
  };
  for (const char* t : texts) {
    const ReportBody body = report_body_from_text(t, NationalSettings{});
    ASSERT_EQ(body.error, "") << t;
    EXPECT_EQ(report_body_to_text(body.stream), t);
  }
}

// {page ...} has no room for a total, because the total kind byte already holds the 3 that marks
// the page number.
TEST(ReportBodyTextTest, WhatIsNoCodeIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"{record", "a \"{\" is not closed"},
      {"{}", "an empty code {}"},
      {"{sections}", "\"{sections}\" is no field or code"},
      {"{0}", "\"{0}\" is no field or code"},
      {"{1 X9}", "the picture \"X9\" cannot be used"},
      {"{1 A5 sum extra}", "a field code is {FIELD PICTURE [TOTAL]}"},
      {"{code 256}", "\"256\" is no byte of a code"},
      {"{code}", "a code holds 1 to 255 bytes"},
      {"{page G9 sum}", "{page PICTURE} takes no total"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(report_body_from_text(text, NationalSettings{}).error, error) << text;
  }
}

}  // namespace
}  // namespace zq
