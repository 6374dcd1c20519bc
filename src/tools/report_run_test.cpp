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

// The calls a run makes of its sink, one word each: T:text, L (line
// end), M2 (printer margin), F (form feed), S (screen separator), A10
// (bold on, underline off), R:bytes; "@N" when the destinations are N
// instead of the report's own.
class RecordingSink final : public ReportSink {
 public:
  RecordingSink(int bits, int stop_after = -1)
      : own_(bits), bits_(bits), stop_after_(stop_after) {}
  int destinations() const override { return bits_; }
  void set_destinations(int bits) override { bits_ = bits; }
  void text(std::string_view bytes, ReportText) override {
    add("T:" + std::string(bytes));
  }
  void attributes(bool bold, bool underline) override {
    add(std::string("A") + (bold ? "1" : "0") + (underline ? "1" : "0"));
  }
  void raw_bytes(std::string_view bytes) override { add("R:" + std::string(bytes)); }
  void line_end() override { add("L"); }
  void printer_margin(int blanks) override { add("M" + std::to_string(blanks)); }
  void form_feed() override { add("F"); }
  void screen_page_separator(bool) override { add("S"); }
  void progress(uint32_t records) override { records_ = records; }
  bool stop_requested() override {
    return stop_after_ >= 0 && records_ >= static_cast<uint32_t>(stop_after_);
  }
  std::string log;

 private:
  void add(const std::string& word) {
    log += (log.empty() ? "" : " ") + word +
           (bits_ != own_ ? "@" + std::to_string(bits_) : "");
  }
  int own_;
  int bits_;
  int stop_after_;
  uint32_t records_ = 0;
};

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
  std::string run(int n, ReportInput* input = nullptr,
                  const ReportRecordFilter& filter = {}) {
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
    RecordFile file(database().storage(), panel,
                    database().panels().data_file_path(panel));
    const std::vector<uint8_t> record = file.read(r);
    std::string text =
        field_display_text(panel, *panel.field(f), record, database().national());
    text.erase(text.find_last_not_of(' ') + 1);
    return text.substr(text.find_first_not_of(' ') == std::string::npos
                           ? text.size()
                           : text.find_first_not_of(' '));
  }
  void write_file(const std::string& path, std::string_view text) {
    OpenOptions o;
    o.access = Access::kReadWrite;
    o.disposition = Disposition::kCreateAlways;
    auto file = env_.open_file(path, o);
    ASSERT_TRUE(static_cast<bool>(file));
    ASSERT_TRUE(
        (*file)->write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
  }
  uint32_t count(int p) {
    const PanelDefinition panel = database().panels().existing(p);
    return RecordFile(database().storage(), panel,
                      database().panels().data_file_path(panel))
        .count();
  }

  MemoryEnv env_;
  std::optional<ReportDatabase> db_;
  ReportRunResult result_;
};

TEST_F(ReportRunTest, GroupsByBreakFieldWithTotals) {
  // The break field's text is compared without case: "North" and
  // "north" are one group, headed by the first of them. Each footer has its group's
  // totals; the report footer all of them.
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
      // Exports have no pages, whatever their page length.
      {"kind 3 file \"F\" length 5", "{report-header}a\n{code 11}b", "a\nb"},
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
    schema += "report 1 \"r" + std::to_string(++n) + "\" " + c.options + "\nbody\n" +
              c.body + "\nend\n";
  }
  create(schema);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(run(i + 1), cases[i].expected)
        << cases[i].options << " " << cases[i].body;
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

TEST_F(ReportRunTest, ARecordMovedOnInTheOrderIsTakenOnce) {
  // The region is the order index's first key field: "Z" in front moves
  // each record to the end of the order, in the index the run walks (and
  // changes under the walk once it reads past what it read ahead).
  std::string schema =
      std::string(kSales).substr(0, std::string(kSales).find("record "));
  std::string expected;
  for (int i = 0; i < 600; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "n%03d", i);
    schema += std::string("record 1 \"A\" 2 \"") + name + "\" 3 \"1.00\" 4 \"1\"\n";
    expected += std::string(name) + "\n";
  }
  create(schema + R"(report 1 "Move"
body
{record}{calc 1 "Z" {1}}{code 18 1 1}{2 A6:T}

end
)");
  EXPECT_EQ(run(1), expected);
  EXPECT_EQ(stored(1, 1, 1), "ZA");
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

// Customers, their orders, and the orders' lines: links two deep.
constexpr char kShop[] = R"(panel 1 CUST.DAT "Customers"
text
{1} {2} {3}
end
field 1 G999
field 2 A10
field 3 marker
index 1 keys 1
link 3 panel 2 index 2 keys 1 start 2
record 1 "1" 2 "Harbour"
record 1 "2" 2 "Meadow"
record 1 "3" 2 "Baker"

panel 2 ORDERS.DAT "Orders"
text
{1} {2} {3}
end
field 1 G9999
field 2 G999
field 3 marker
index 1 keys 1
index 2 keys 2 1
link 2 panel 1 index 1 keys 2 start 2
link 3 panel 3 index 1 keys 1 start 2
record 1 "5002" 2 "1"
record 1 "5001" 2 "1"
record 1 "5003" 2 "2"

panel 3 LINES.DAT "Lines"
text
{1} {2} {3}
end
field 1 G9999
field 2 A6
field 3 G-ZZ9.99
index 1 keys 1 2
record 1 "5001" 2 "saw" 3 "23.90"
record 1 "5002" 2 "spade" 3 "31.00"
record 1 "5001" 2 "hammer" 3 "14.50"
record 1 "5003" 2 "screws" 3 "6.75"
)";

TEST_F(ReportRunTest, LinkedReportsTwoDeep) {
  // Each customer's orders (the link of field 3), each order's lines (its
  // own link), with a total per order; a customer without orders writes
  // only the header of its linked report. The customers count as their
  // linked reports run.
  create(std::string(kShop) + R"(report 1 "Customers with orders"
body
{record}{2 A10:T}
{code 63 3}{report-header}  orders:
{record}  {1 G9999}
{code 63 3}{record}    {2 A6} {3 G-ZZ9.99}
{report-footer}    total {3 G-ZZ9.99:B sum}
{code 10}{code 10}{report-footer}{count report G-Z9:B} customers
end
)");
  EXPECT_EQ(run(1),
            "Harbour\n"
            "  orders:\n"
            "  5001\n"
            "    hammer   14.50\n"
            "    saw      23.90\n"
            "    total 38.40\n"
            "  5002\n"
            "    spade    31.00\n"
            "    total 31.00\n"
            "Meadow\n"
            "  orders:\n"
            "  5003\n"
            "    screws    6.75\n"
            "    total 6.75\n"
            "Baker\n"
            "  orders:\n"
            "3 customers");
}

TEST_F(ReportRunTest, ALinkedReportWithoutACurrentRecordHasNoRecords) {
  // In the report header no customer is current: the linked report
  // writes its header and footer only.
  create(std::string(kShop) + R"(report 1 "Header link"
body
{report-header}{code 63 3}{report-header}[{record}{1 G9999}{report-footer}]{code 10}
{record}{2 A10:T}

end
)");
  EXPECT_EQ(run(1), "[]\nHarbour\nMeadow\nBaker\n");
}

TEST_F(ReportRunTest, LookupMakesALinkedRecordCurrent) {
  // The customer after the order's own, looked up through the link of
  // field 2 by the number in variable 1: the field codes after code 26
  // read the customer's fields, blank when there is none.
  create(std::string(kShop) + R"(report 2 "Orders with the next customer"
body
{record}{1 G9999} {calc 1 {2} + 1}{code 26 1 2}{2 A10:T}|

end

report 2 "Lookup through no link"
body
{record}{code 26 1 1}{calc 1 1}

end
)");
  EXPECT_EQ(run(1), "5001 Meadow|\n5002 Meadow|\n5003 Baker|\n");
  EXPECT_EQ(run(2), "");
  EXPECT_EQ(result_.end, ReportRunResult::End::kFailed);
  EXPECT_NE(result_.message.find("no link"), std::string::npos) << result_.message;
}

TEST_F(ReportRunTest, IncludeFilesFromTheDatabaseDirectory) {
  create(std::string(kSales) + R"(report 1 "Letter"
body
{report-header}{calc 1 "HEAD.TXT"}{code 32 1}Dear all
{report-footer}{calc 2 "../etc/passwd"}{code 32 2}
end

report 1 "Missing"
body
{report-header}{calc 1 "NONE.TXT"}{code 32 1}
end
)");
  write_file("/db/HEAD.TXT", "Shop Ltd\r\n");
  // The header is copied as it stands; a name that leaves the directory
  // is refused before anything of it is read.
  EXPECT_EQ(run(1), "Shop Ltd\nDear all\n");
  EXPECT_EQ(result_.end, ReportRunResult::End::kFailed);
  EXPECT_NE(result_.message.find("outside the database's directory"), std::string::npos)
      << result_.message;
  EXPECT_EQ(run(2), "");
  EXPECT_EQ(result_.end, ReportRunResult::End::kFailed);
  EXPECT_NE(result_.message.find("\"NONE.TXT\" cannot be opened"), std::string::npos)
      << result_.message;
}

TEST_F(ReportRunTest, ReportsWithoutABodyByKind) {
  // Field 5 is derived, field 6 hidden.
  const std::string panel = R"(panel 1 P.DAT "P"
text
{1} {2} {3} {5} {6}
end
field 1 A4
field 2 G-Z9.99
field 3 A5
field 5 G-Z9.99 derived calc "{2} * 2"
field 6 A2 hidden
index 1 keys 1
record 1 "ab" 2 "1.50" 3 "x\"y" 6 "h"
record 1 "cd" 2 "2" 3 "z"
)";
  struct Case {
    std::string options;
    std::string expected;
  };
  const Case cases[] = {
      // Each value padded to its width and one blank; hidden fields left
      // out, derived fields in.
      {"kind 1", "ab     1.50 x\"y     3.00 \ncd     2.00 z       4.00 \n"},
      {"kind 1 blank-after",
       "ab     1.50 x\"y     3.00 \n\ncd     2.00 z       4.00 \n\n"},
      // The list window's fields: those the first field's list shows (its
      // index's key).
      {"kind 1 fields list", "ab   \ncd   \n"},
      // Stored fields only: the hidden one in, the derived one out.
      {"kind 2 fields stored", "ab\n  1.50\nx\"y\nh\ncd\n  2.00\nz\n\n"},
      {"kind 4 file \"OUT\"",
       "ab\x12\n  1.50\x12\nx\"y\x12\n  3.00\x05\n"
       "cd\x12\n  2.00\x12\nz\x12\n  4.00\x05\n"},
      // The default separators, then a pair of its own, then "," and 13
      // with text values quoted.
      {"kind 5 file \"OUT\"", "ab|  1.50|x\"y|  3.00~\ncd|  2.00|z|  4.00~\n"},
      {"kind 5 file \"OUT\" separators ; !",
       "ab;  1.50;x\"y;  3.00!\ncd;  2.00;z;  4.00!\n"},
      {"kind 5 file \"OUT\" separators , \" \"",
       "\"ab\",  1.50,\"x\\\"y\",  3.00\n\"cd\",  2.00,\"z\",  4.00\n"},
  };
  std::string schema = panel;
  for (const Case& c : cases) schema += "report 1 \"k\" " + c.options + "\n";
  create(schema);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(run(static_cast<int>(i + 1)), cases[i].expected) << cases[i].options;
  }
}

TEST_F(ReportRunTest, FaultyBodiesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* body;
    const char* message;
    int error;
  };
  const Case cases[] = {
      {"{report-header}x\n{record}{9 A4}", "names field 9, which panel 1 does not have",
       0},
      {"{report-header}x\n{record}{code 19 4}", "reads report variable 4", 0},
      {"{report-header}x\n{record}{rv7 A4}", "reads report variable 7", 0},
      {"{report-header}x\n{calc 1 (1 +}", "does not compile", 0},
      {"{report-header}x\n{code 99}", "code type 99 is not a report code", 197},
      {"{report-header}x\n{code 18 1}", "code type 18 needs 3 data bytes", 197},
      {"{report-header}x\n{code 63 2}", "not closed by a code 10", 197},
  };
  std::string schema = kSales;
  for (const Case& c : cases)
    schema += std::string("report 1 \"bad\"\nbody\n") + c.body + "\nend\n";
  create(schema);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(run(static_cast<int>(i + 1)), "") << cases[i].body;
    EXPECT_EQ(result_.end, ReportRunResult::End::kFailed);
    EXPECT_EQ(result_.error, cases[i].error) << cases[i].body;
    EXPECT_NE(result_.message.find(cases[i].message), std::string::npos)
        << result_.message;
  }
}

TEST_F(ReportRunTest, APanelWithoutRecordsWritesHeaderAndFooter) {
  create(R"(panel 1 E.DAT "Empty"
text
{1}
end
field 1 G-Z9.99
index 1 keys 1

report 1 "Nothing"
body
{report-header}Head
{record}{1 G-Z9.99}
{report-footer}sum {1 G-Z9.99:B sum} avg {1 G-Z9.99:B avg} sd {1 G-Z9.99:B sd}
end
)");
  EXPECT_EQ(run(1), "Head\nsum 0.00 avg 0.00 sd 0.00");
  EXPECT_EQ(result_.end, ReportRunResult::End::kCompleted);
  EXPECT_EQ(result_.records, 0u);
}

// Answers the prompts of a run in turn.
class ScriptedInput final : public ReportInput {
 public:
  explicit ScriptedInput(std::vector<std::string> answers)
      : answers_(std::move(answers)) {}
  std::optional<std::string> ask(std::string_view prompt) override {
    prompts.emplace_back(prompt);
    if (answers_.empty()) return std::nullopt;
    std::string a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  }
  std::vector<std::string> prompts;

 private:
  std::vector<std::string> answers_;
};

TEST_F(ReportRunTest, RunTimeInputSetsAVariable) {
  // The minimum amount is asked once, in the report header.
  create(std::string(kSales) + "report 1 \"Above\"\nbody\n{report-header}" +
         "{code 21 1 77 105 110 63}over {rv1 A5:T}\n" +
         "{record}{calc 2 {3} > RV1}{code 19 2}{2 A6:T}\n\nend\n");
  ScriptedInput input({"7"});
  EXPECT_EQ(run(1, &input), "over 7\nAnn\nBob\nDee\n");
  EXPECT_EQ(input.prompts, std::vector<std::string>{"Min?"});
  // Without anyone to answer, the run ends plainly.
  EXPECT_EQ(run(1), "");
  EXPECT_EQ(result_.end, ReportRunResult::End::kFailed);
  EXPECT_NE(result_.message.find("asks \"Min?\""), std::string::npos)
      << result_.message;
}

TEST_F(ReportRunTest, TheSavedSelectionAndItsInverse) {
  // A name after "B" satisfies the selection.
  const ReportRecordFilter after_b = [](std::span<const uint8_t> record) {
    return record[8] > 'B';  // field 2 starts at byte 8
  };
  create(std::string(kSales) + R"(report 1 "Selected" selection
body
{record}{2 A6:T}

end

report 1 "Outside" selection outside
body
{record}{2 A6:T}

end

report 1 "All"
body
{record}{2 A6:T}

end
)");
  EXPECT_EQ(run(1, nullptr, after_b), "Cy\nEve\nDee\n");
  EXPECT_EQ(result_.records, 3u);
  EXPECT_EQ(run(2, nullptr, after_b), "Ann\nBob\n");
  // A report that does not use its selection takes every record.
  EXPECT_EQ(run(3, nullptr, after_b), "Ann\nBob\nCy\nEve\nDee\n");
  // Without a selection the report is refused.
  EXPECT_EQ(run(1), "");
  EXPECT_EQ(result_.end, ReportRunResult::End::kFailed);
  EXPECT_NE(result_.message.find("saved selection"), std::string::npos)
      << result_.message;
}

TEST_F(ReportRunTest, TheSelectionStoredWithTheReport) {
  // Names that contain an "e", and those that do not.
  create(std::string(kSales) + R"(report 1 "With e" selection
where 2 "*e"
body
{record}{2 A6:T}

end

report 1 "Without e" selection outside
where 2 "*e"
body
{record}{2 A6:T}

end
)");
  EXPECT_EQ(run(1), "Eve\nDee\n");
  EXPECT_EQ(run(2), "Ann\nBob\nCy\n");
}

TEST_F(ReportRunTest, TabAttributesAndRawBytes) {
  // Tab to column 10, bold around the number (no trace in a plain file),
  // printer bytes 27 69 straight into the file.
  create(std::string(kSales) + R"(report 1 "Codes"
body
{record}{2 A6:T}{code 64 10 0}{b}{4 G-Z9:B}{/b}{code 67 27 69}

end
)");
  EXPECT_EQ(run(1),
            "Ann       1\x1b"
            "E\nBob       2\x1b"
            "E\nCy        3\x1b"
            "E\nEve       4\x1b"
            "E\nDee       5\x1b"
            "E\n");
}

TEST_F(ReportRunTest, LongTextsContinueOnTheFollowingLines) {
  create(R"(panel 1 N.DAT "Notes"
text
{1} {2}
end
field 1 A3
field 2 A20A3
index 1 keys 1
record 1 "a" 2 "one\ntwo\nthree"
record 1 "b" 2 "solo"

report 1 "Notes"
body
{record}{1 A3}|{2}|{2 A20:Q}

end
)");
  EXPECT_EQ(run(1),
            "a  |one|\"one\\ntwo\\nthree\"\n"
            "    two\n"
            "    three\n"
            "b  |solo|\"solo\"\n");
}

TEST_F(ReportRunTest, ABodyWrittenByteByByte) {
  // The codes' data as the report body stores them: 254, the length, the
  // data (code type first); 255 ends a line, 0 the body.
  create(kSales);
  LoadedReport report;
  report.definition.set_panel(1);
  // clang-format off
  report.body = {
      254, 1, 3,                                      // report header
      2, 'H', 'i', 255,                               //   "Hi", line end
      254, 1, 6,                                      // record section
      254, 11, 2, 6, 0, 2, 1, 2, 4, 'A', '6', ':', 'T',  // field 2, "A6:T"
      255,                                            //   line end
      254, 1, 9,                                      // report footer
      254, 3, 64, 12, 0,                              //   tab to column 12
      254, 16, 2, 9, 1, 2, 1, 3,                      //   field 3, its sum,
      9, 'G', '-', 'Z', 'Z', 'Z', '9', '.', '9', '9', //   "G-ZZZ9.99"
      255,
      254, 3, 25, 0x01, 0x02,                         //   page number 513
      254, 12, 2, 5, 0, 2, 0, 0, 5, 'G', '9', '9', '9', '9',  // the page
      0};
  // clang-format on
  std::ostringstream out;
  StreamReportSink sink(out, false);
  result_ = database().run(report, sink);
  EXPECT_EQ(out.str(), "Hi\nAnn\nBob\nCy\nEve\nDee\n               42.25\n0513");
  EXPECT_EQ(result_.end, ReportRunResult::End::kCompleted) << result_.message;
}

TEST_F(ReportRunTest, TheEditorsDateTimeAndSystemValueFields) {
  // The four field codes the editor inserts, with no path: data byte 2
  // names today's date, the time, the page number and the record count.
  create(kSales);
  env_.set_local_time({2026, 12, 25, 9, 5, 30, 0});
  LoadedReport report;
  report.definition.set_panel(1);
  // clang-format off
  const std::vector<uint8_t> date = {254, 16, 2, 8, 1, 0, 11, 'D', '9', '9', '/',
                                     '9', '9', '/', '9', '9', '9', '9'};
  const std::vector<uint8_t> time = {254, 11, 2, 5, 2, 0, 6, 'T', 'Z', '9', ':',
                                     '9', '9'};
  const std::vector<uint8_t> page = {254, 12, 2, 6, 3, 0, 7, 'G', 'Z', 'Z', 'Z',
                                     'Z', 'Z', '9'};
  std::vector<uint8_t> count = page;
  count[4] = 4;
  report.body = {254, 1, 3};          // report header: date, time, page
  report.body.insert(report.body.end(), date.begin(), date.end());
  report.body.insert(report.body.end(), time.begin(), time.end());
  report.body.insert(report.body.end(), page.begin(), page.end());
  report.body.insert(report.body.end(), {255, 254, 1, 6});  // record section:
  report.body.insert(report.body.end(), count.begin(), count.end());  // its number
  report.body.insert(report.body.end(), {254, 11, 2, 6, 0, 2, 1, 2, 4, 'A', '6', ':', 'T',
                                         255, 254, 1, 9});  // report footer: the count
  report.body.insert(report.body.end(), count.begin(), count.end());
  report.body.push_back(0);
  // clang-format on
  std::ostringstream out;
  StreamReportSink sink(out, false);
  result_ = database().run(report, sink);
  EXPECT_EQ(out.str(),
            "12/25/2026 9:05     1\n"
            "     1Ann\n     2Bob\n     3Cy\n     4Eve\n     5Dee\n"
            "     5");
  EXPECT_EQ(result_.end, ReportRunResult::End::kCompleted) << result_.message;

  // A field code with no path and any other value in byte 2 is refused.
  report.body = {254, 1,   6,   254, 12,  2,   6,   5,   0,
                 7,   'G', 'Z', 'Z', 'Z', 'Z', 'Z', '9', 0};
  result_ = database().run(report, sink);
  EXPECT_EQ(result_.error, 197);
  EXPECT_NE(result_.message.find("system value 5"), std::string::npos)
      << result_.message;
}

TEST_F(ReportRunTest, RecordCountsOfTheSectionsSets) {
  // {count PICTURE} counts the set of its section: the group in a group
  // footer, the page in a page footer, the report in the report footer;
  // in the record section it numbers the records. Pages of 5 lines, the
  // last one the footer's.
  create(std::string(kSales) + R"(report 1 "c" length 5
body
{code 15 1}{group-header}{1 A5:T}:
{record} {count G9}.{2 A4:T}
{group-footer} ={count G9}
{page-footer}p{page G9} n{count G9}
{report-footer}all {count G9}
end
)");
  EXPECT_EQ(run(1),
            "North:\n 1.Ann\n 2.Bob\np1 n2\n\f"
            " =2\nsouth:\n 3.Cy\np2 n1\n\f"
            " 4.Eve\n =2\nWest:\np3 n1\n\f"
            " 5.Dee\n =1\nall 5\np4 n1\n\f");
}

TEST_F(ReportRunTest, AttributesOfBothStoredForms) {
  // Bold and underline as the editor writes them (66, bit, number, the
  // two state numbers), and underline as earlier bodies kept it (with
  // bold's state numbers): each switches its attribute at the sink.
  create(std::string(kSales) + R"(report 1 "a"
body
{report-header}{code 66 1 1 0 1}a{code 66 2 2 2 3}b{code 66 1 1 1 0}c{code 66 2 2 3 2}d
{code 66 2 1 0 1}e{code 66 2 1 1 0}
end
)");
  RecordingSink sink(1);
  result_ = database().run(1, sink);
  EXPECT_EQ(sink.log, "A10 T:a A11 T:b A01 T:c A00 T:d L A01 T:e A00");
}

TEST_F(ReportRunTest, MarginsGoToThePrinterOnly) {
  struct Case {
    std::string options;
    int bits;
    std::string log;
  };
  const Case cases[] = {
      // Screen and printer: the top margin's line to the printer alone,
      // the left margin's blanks before each printed line. Pages of 4
      // lines, a gap of 1; the last page filled from line 3.
      {"screen printer 1 left 2 top 1 length 4 gap 1", 5,
       "L@4 M2 T:Ann L M2 T:Bob L M2 T:Cy L L L S "
       "L@4 M2 T:Eve L M2 T:Dee L L L L S"},
      // File and printer with form feeds: the top margin to the printer
      // only; with a gap the file gets it too.
      {"file \"F\" printer 1 top 1 length 4", 6,
       "L@4 T:Ann L T:Bob L T:Cy L F S L@4 T:Eve L T:Dee L F S"},
      {"file \"F\" printer 1 top 1 length 4 gap 1", 6,
       "L T:Ann L T:Bob L T:Cy L L L S L T:Eve L T:Dee L L L L S"},
  };
  std::string schema = kSales;
  for (const Case& c : cases) {
    schema += "report 1 \"m\" " + c.options + "\nbody\n{record}{2 A6:T}\n\nend\n";
  }
  create(schema);
  for (size_t i = 0; i < std::size(cases); ++i) {
    RecordingSink sink(cases[i].bits);
    database().run(static_cast<int>(i + 1), sink);
    EXPECT_EQ(sink.log, cases[i].log) << cases[i].options;
  }
}

TEST_F(ReportRunTest, DestinationsAttributesAndAStop) {
  // Code 29 with 0 keeps screen and file (the printer off), with 1 takes
  // the report's printer back; the bold and underline changes reach the
  // sink. The sink asks to stop after 2 records: the footer is written.
  create(std::string(kSales) + R"(report 1 "d" screen printer 1
body
{report-header}{code 29 0}a{code 29 1}b{b}c{/b}{u}d{/u}
{record}{2 A6:T}
{report-footer}end
end
)");
  RecordingSink sink(5, 2);
  result_ = database().run(1, sink);
  EXPECT_EQ(sink.log, "T:a@1 T:b A10 T:c A00 A01 T:d A00 L T:Ann L T:Bob L T:end");
  EXPECT_EQ(result_.end, ReportRunResult::End::kStopped);
  EXPECT_EQ(result_.records, 2u);
}

TEST_F(ReportRunTest, AnOddCode29SuspendsPagingAnEvenOneResumesIt) {
  // Pages of 3 lines with form feeds: the four lines between the codes
  // stay on the first page, which then goes on from its second line.
  create(std::string(kSales) + R"(report 1 "p" length 3
body
{report-header}{code 29 1}a
b
c
d
{code 29 0}e
end
)");
  EXPECT_EQ(run(1), "a\nb\nc\nd\ne\n\f");
}

TEST_F(ReportRunTest, ValuesThroughPicturesAndLetters) {
  create(R"(panel 1 V.DAT "Values"
text
{1} {2} {3} {4}
end
field 1 A8
field 2 G-ZZ9.99
field 3 DMDYZ9/99/9999
field 4 A8
index 1 keys 1
record 1 "ab<c" 2 "12.00" 3 "03/05/2026" 4 "x&y"
record 1 "de" 2 "0" 3 "12/31/1999"

report 1 "Values"
body
{record}[{1 A8:R}][{1 U8:C}][{2 G-ZZ9.99:E}][{3 DZ9M}][{3 DDMY99.99.9999}][{1 A8:W}][{4 A8:Q}][{2 G-ZZ9.99:2}]

end
)");
  EXPECT_EQ(
      run(1),
      "[    ab<c][  AB<C  ][  12][ 5MAR2026][05.03.2026][ab&lt;c][\"x&y\"][12.00  ]\n"
      "[      de][   DE   ][][31DEC1999][31.12.1999][de][\"\"][0.00  ]\n");
}

}  // namespace
}  // namespace zq
