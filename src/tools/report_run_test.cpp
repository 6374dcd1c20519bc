// Report runs over small databases built from schemas: each test a short
// table of records and the exact text the run writes (its file form, line
// ends shown as "\n").

#include "reports/report_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/memory_env.h"
#include "records/field_value.h"
#include "records/record_file.h"
#include "reports/report_store.h"
#include "reports/stream_report_sink.h"
#include "tools/database_builder.h"
#include "tools/database_check.h"
#include "tools/report_database.h"
#include "tools/tools_test_util.h"

namespace zq {
namespace {

using testing::test_defaults;

// Sales by region: the index orders them by region, then name.
constexpr char kSales[] = R"(panel 1 SALES.DAT "Sales"
text
{1} {2} {3} {4}
end
field 1 A8
field 2 A6
field 3 G-ZZZ9.99
field 4 G-ZZ9
index 1 keys 1 2
record 1 "North" 2 "Ann" 3 "10.00" 4 "1"
record 1 "south" 2 "Cy" 3 "4.50" 4 "3"
record 1 "north" 2 "Bob" 3 "20.00" 4 "2"
record 1 "West" 2 "Dee" 3 "7.25" 4 "5"
record 1 "South" 2 "Eve" 3 "0.50" 4 "4"
)";

class ReportRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(env_.create_directory("/db")); }

  void create(const std::string& schema) {
    create_database(env_, parse_schema(schema), "/db/T.STR", test_defaults(env_));
  }
  ReportDatabase& database() {
    if (!db_) db_.emplace(env_, "/db/T.STR", test_defaults(env_).keywords);
    return *db_;
  }
  // Runs report n to the file form; the text with "\r\n" read as "\n".
  std::string run(int n, ReportInput* input = nullptr, const ReportRecordFilter& filter = {}) {
    std::ostringstream out;
    StreamReportSink sink(out, true);
    result_ = database().run(n, sink, input, filter);
    std::string s = out.str();
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
    return s;
  }
  // Field f of record r of panel p, as it shows.
  std::string stored(int p, uint32_t r, int f) {
    const PanelDefinition panel = database().panels().existing(p);
    RecordFile file(database().storage(), panel, database().panels().data_file_path(panel));
    const std::vector<uint8_t> record = file.read(r);
    std::string text =
        field_display_text(panel, *panel.field(f), record, database().national());
    text.erase(text.find_last_not_of(' ') + 1);
    return text.substr(text.find_first_not_of(' ') == std::string::npos
                           ? text.size()
                           : text.find_first_not_of(' '));
  }
  uint32_t count(int p) {
    const PanelDefinition panel = database().panels().existing(p);
    return RecordFile(database().storage(), panel, database().panels().data_file_path(panel))
        .count();
  }

  MemoryEnv env_;
  std::optional<ReportDatabase> db_;
  ReportRunResult result_;
};

TEST_F(ReportRunTest, GroupsByBreakFieldWithTotals) {
  // The break field's text is compared without case: "North" and
  // "north" are one group, headed by the first of them. Each footer has its group's totals; the report
  // footer all of them.
  create(std::string(kSales) + R"(report 1 "By region"
body
{report-header}Sales{code 15 1}
{group-header}[{1 A8:T}]
{record}  {2 A6}{3 G-ZZZ9.99}
{group-footer}  n={count group G-Z9:B} sum={3 G-ZZZ9.99:B sum} avg={3 G-ZZ9.99:B avg} min={3 G-ZZ9.99:B min} max={3 G-ZZ9.99:B max}
{report-footer}total {3 G-ZZZ9.99:B sum} sd {4 G-Z9.9999:B sd} of {count report G-Z9:B}
end
)");
  EXPECT_EQ(run(1),
            "Sales\n"
            "[North]\n"
            "  Ann      10.00\n"
            "  Bob      20.00\n"
            "  n=2 sum=30.00 avg=15.00 min=10.00 max=20.00\n"
            "[south]\n"
            "  Cy        4.50\n"
            "  Eve       0.50\n"
            "  n=2 sum=5.00 avg=2.50 min=0.50 max=4.50\n"
            "[West]\n"
            "  Dee       7.25\n"
            "  n=1 sum=7.25 avg=7.25 min=7.25 max=7.25\n"
            "total 42.25 sd 1.5811 of 5");
  EXPECT_EQ(result_.end, ReportRunResult::End::kCompleted);
  EXPECT_EQ(result_.records, 5u);
}


TEST_F(ReportRunTest, PageFootersCarryPageTotalsOnPagesOfFixedLength) {
  // Pages of 6 lines, 2 of them reserved for the footer: the footer
  // starts when the next line plus those 2 reaches 6, after 3 lines of
  // header and records; then the gap of 1 and one more line end (the page
  // is full, so no filling lines).
  create(std::string(kSales) + R"(report 1 "Paged" length 6 gap 1
body
{page-header}page {page G-Z9:B}
{record}{2 A6}{3 G-ZZZ9.99}
{page-footer}  sum {3 G-ZZZ9.99:B sum}
({count page G-Z9:B})

end
)");
  EXPECT_EQ(run(1),
            "page 1\n"
            "Ann      10.00\n"
            "Bob      20.00\n"
            "  sum 30.00\n"
            "(2)\n"
            "\n\n"
            "page 2\n"
            "Cy        4.50\n"
            "Eve       0.50\n"
            "  sum 5.00\n"
            "(2)\n"
            "\n\n"
            "page 3\n"
            "Dee       7.25\n"
            // The last page is filled up to its footer.
            "\n"
            "  sum 7.25\n"
            "(1)\n"
            "\n\n");
  EXPECT_EQ(result_.records, 5u);
}

TEST_F(ReportRunTest, PageEndsByGap) {
  struct Case {
    std::string options;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      // Gap 0: a form feed ends each page, without filling lines.
      {"length 5", "{report-header}a\n{code 11}b", "a\n\fb\n\f"},
      // Page length 0: no page breaks at all, code 11 included.
      {"", "{report-header}a\n{code 11}b", "a\nb"},
      // Gap 3 with a page of 60 lines ended at line 50: 10 + 3 + 1 line
      // ends, then the next page; the last is filled from line 2.
      {"length 60 gap 3", "{report-header}" + std::string(49, '\n') + "{code 11}x",
       std::string(49 + 14, '\n') + "x" + std::string(1 + 58 + 3 + 1, '\n')},
      // A gap of 99 or more adds no blank lines of its own.
      {"length 4 gap 99", "{report-header}a\n{code 11}b",
       "a\n" + std::string(2 + 1, '\n') + "b\n" + std::string(2 + 1, '\n')},
  };
  int n = 0;
  std::string schema = kSales;
  for (const Case& c : cases) {
    schema += "report 1 \"r" + std::to_string(++n) + "\" " + c.options + "\nbody\n" + c.body +
              "\nend\n";
  }
  create(schema);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(run(i + 1), cases[i].expected) << cases[i].options << " " << cases[i].body;
  }
}

TEST_F(ReportRunTest, RecordsInColumns) {
  create(std::string(kSales) + R"(report 1 "Columns"
body
{code 14 2}{record}{2 A6}|
{4 G-Z9}

end
)");
  EXPECT_EQ(run(1),
            // Each column as wide as the block's widest line.
            "Ann   |Bob   |\n"
            "  1      2\n"
            "Cy    |Eve   |\n"
            "  3      4\n"
            "Dee   |\n"
            "  5\n");
}

TEST_F(ReportRunTest, KeepTogetherMovesTheLinesToTheNextPage) {
  // Pages of 6 lines (a form feed each). Every record takes 2 lines kept
  // together: the third record would start on line 5 and fill the page
  // after its first line, so it starts the next page.
  create(std::string(kSales) + R"(report 1 "Kept" length 6
body
{record}{code 12}{2 A6}
 {3 G-ZZZ9.99}

end
)");
  EXPECT_EQ(run(1),
            "Ann   \n    10.00\n"
            "Bob   \n    20.00\n"
            "\f"
            "Cy    \n     4.50\n"
            "Eve   \n     0.50\n"
            "\f"
            "Dee   \n     7.25\n"
            "\f");
}

TEST_F(ReportRunTest, ConditionsDropEndAndStop) {
  struct Case {
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      // 19: records whose quantity is not above 2 are dropped (not
      // written, not counted).
      {"{calc 1 {4} > 2}{code 19 1}", "Cy\nEve\nDee\nn=3"},
      // 27: the first record whose quantity is not below 4 ends the run,
      // and is not written.
      {"{calc 1 {4} < 4}{code 27 1}", "Ann\nBob\nCy\nn=3"},
      // 30: the run ends after the first record with a quantity of 3.
      {"{calc 1 {4} = 3}{code 30 1}", "Ann\nBob\nCy\nn=3"},
  };
  std::string schema = kSales;
  for (const Case& c : cases) {
    schema += std::string("report 1 \"c\"\nbody\n{record}") + c.code +
              "{2 A6:T}\n{report-footer}n={count report G-Z9:B}\nend\n";
  }
  create(schema);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run(i + 1), cases[i].expected) << cases[i].code;
}

TEST_F(ReportRunTest, AssignmentsStoreTheRecords) {
  // Field 3 gets the amount times 2; field 2 a text joined from the name.
  create(std::string(kSales) + R"(report 1 "Double"
body
{record}{calc 1 {3} * 2}{code 18 1 3}{calc 2 "x" {2}}{code 18 2 2}{2 A6:T} {3 G-ZZZ9.99:B}

end
)");
  EXPECT_EQ(run(1), "xAnn 20.00\nxBob 40.00\nxCy 9.00\nxEve 1.00\nxDee 14.50\n");
  // Records 1..5 as stored by the schema: Ann, Cy, Bob, Dee, Eve.
  EXPECT_EQ(stored(1, 1, 3), "20.00");
  EXPECT_EQ(stored(1, 2, 2), "xCy");
  EXPECT_EQ(stored(1, 4, 3), "14.50");
  EXPECT_EQ(stored(1, 5, 3), "1.00");
  // The index follows the new names.
  db_.reset();
  EXPECT_EQ(check_database(env_, "/db/T.STR"), std::vector<std::string>());
}

TEST_F(ReportRunTest, DeletionsAfterWritingUndoPostings) {
  // Order lines post their amounts into their order's total; a report
  // that deletes the lines of more than 3 pieces takes their amounts out
  // again.
  create(R"(panel 1 ORDERS.DAT "Orders"
text
{1} {2}
end
field 1 G999
field 2 G-ZZZ9.99
index 1 keys 1
record 1 "1"
record 1 "2"

panel 2 LINES.DAT "Lines"
text
{1} {2} {3} {4}
end
field 1 G999 required
field 2 G-ZZZ9
field 3 G-ZZ9.99
field 4 G-ZZZ9.99 derived calc "{2} * {3}" post add 1 2
index 1 keys 1 2
link 1 panel 1 index 1 keys 1 start 1
record 1 "1" 2 "5" 3 "2.00"
record 1 "1" 2 "1" 3 "3.00"
record 1 "2" 2 "4" 3 "1.50"
record 1 "2" 2 "2" 3 "1.00"

report 2 "Big lines gone"
body
{record}{calc 1 {2} > 3}{code 19 1}{code 23}{1 G999} {2 G-ZZZ9}

end

report 2 "Lines"
body
{record}{1 G999} {2 G-ZZZ9}

end
)");
  EXPECT_EQ(stored(1, 1, 2), "13.00");
  EXPECT_EQ(stored(1, 2, 2), "8.00");
  EXPECT_EQ(run(1), "001     5\n002     4\n");
  EXPECT_EQ(result_.deleted, 2u);
  EXPECT_EQ(count(2), 2u);
  EXPECT_EQ(stored(1, 1, 2), "3.00");
  EXPECT_EQ(stored(1, 2, 2), "2.00");
  // What is left: the two small lines, in a sound index.
  EXPECT_EQ(run(2), "001     1\n002     2\n");
  db_.reset();
  EXPECT_EQ(check_database(env_, "/db/T.STR"), std::vector<std::string>());
}

}  // namespace
}  // namespace zq
