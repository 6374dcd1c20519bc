#include "reports/report_body_text.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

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

TEST(ReportBodyTextTest, TextsReadBackAsWritten) {
  const char* texts[] = {
      "{report-header}{b}Title{/b} {u}under{/u}\n{page-header}{group-header}{record}",
      "{group-footer}{page-footer}{report-footer}",
      "{1 A20} {2 G-ZZZ,ZZ9.99 avg} {3 G9 min} {4 G9 max} {5 G9 sd} {6}",
      "{{braces}} stay; {code 11} {code 64 40 0}",
      "",
      "ends with a line break\n",
  };
  for (const char* t : texts) {
    const ReportBody body = report_body_from_text(t, NationalSettings{});
    ASSERT_EQ(body.error, "") << t;
    EXPECT_EQ(report_body_to_text(body.stream), t);
  }
}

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
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(report_body_from_text(text, NationalSettings{}).error, error) << text;
  }
}

}  // namespace
}  // namespace zq
