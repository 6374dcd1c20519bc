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

}  // namespace
}  // namespace zq
