// Transaction files through the real programs: the batch run of /EI, a
// zqtool apply killed in the middle of a large file, and exports read by
// the programs they are for (the sqlite3 shell, Python's csv module).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// Items post their quantity into their group's total.
constexpr char kItems[] = R"(panel 1 GROUPS.DAT
text
 {1} {2}
end
field 1 G999
field 2 G-ZZZZZZZZ9 protected
index 1 keys 1
record 1 "1"
record 1 "2"
record 1 "3"

panel 2 ITEMS.DAT
text
 {1} {2} {3} {4}
end
field 1 G99999999
field 2 A16
field 3 G-ZZZ9 post add 4 2
field 4 G999
index 1 keys 1
index 2 keys 2 1
link 4 panel 1 index 1 keys 4
)";

// Record-created transactions of items 1..n.
std::string items(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    out += "#C: " + std::to_string(i) + "\r\n=2=*1\"" + std::to_string(i) +
           "\"*2\"Item " + std::to_string(i * 7919 % 100000) + "\"*3\"" +
           std::to_string(i % 50) + "\"*4\"" + std::to_string(1 + i % 3) + "\"**\r\n";
  }
  return out;
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string zqtool(const TestDatabase& db, const std::vector<std::string>& args) {
  return testing::run_program(testing::built_program("zqtool"), args, "", db.path())
      .standard_output;
}

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

size_t lines(const std::string& s) {
  size_t n = 0;
  for (const char c : s) n += c == '\n';
  return n;
}

// Lines post their amount into their customer's balance.
constexpr char kLedger[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
 Number  {1}
 Balance {2}
end
field 1 G99 required
field 2 G-ZZZ9 protected
index 1 keys 1

panel 2 LINES.DAT "Lines"
window 1 2 70 8
text
 Line     {1}
 Customer {2}
 Amount   {3}
end
field 1 G99 required
field 2 G99
field 3 G-ZZZ9 post add 2 2
index 1 keys 1
link 2 panel 1 index 1 keys 2
)";

TEST(ExchangeE2E, RecordsTypedIntoTheProgramAreJournalledAndTheJournalRebuildsThem) {
  TestDatabase db(kLedger);
  TestDatabase copy(kLedger);
  ASSERT_TRUE(db.created() && copy.created()) << db.error();
  ASSERT_EQ(zqtool(db, {"journal", "DB.STR", "JOURNAL.TRN"}), "");
  db.work("1\nF7\nPageDown\n2\nF7\nF7\n");
  // Three lines; the second changed (amount and customer), the first
  // deleted.
  // (After a store the cursor stays on the last field.)
  db.work(
      "1\nTab\n1\nTab\n10\nF7\nPageDown\nBTab\nBTab\n2\nTab\n1\nTab\n20\nF7\n"
      "PageDown\nBTab\nBTab\n3\nTab\n2\nTab\n30\nF7\nF7\n",
      1);
  db.work("PageDown\nF6\nTab\n2\nTab\n25\nF7\nF7\n", 1);
  db.work("S-F5\ny\nF7\n", 1);
  ASSERT_EQ(db.records(2).size(), 2u);
  ASSERT_EQ(db.records(1), (std::vector<std::string>{"1\t01\t    0", "2\t02\t   55"}));
  const std::string journal = testing::read_file(db.file("JOURNAL.TRN"));
  for (const char* type : {"#C: ", "#E: ", "#D: "}) {
    EXPECT_NE(journal.find(type), std::string::npos) << type << " in\n" << journal;
  }

  write(copy.file("J.TRN"), journal);
  const ProgramRun applied = testing::run_program(
      testing::built_program("zqtool"), {"apply", "DB.STR", "J.TRN"}, "", copy.path());
  EXPECT_EQ(applied.exit_code, 0) << applied.standard_error;
  EXPECT_EQ(copy.records(1), db.records(1));
  EXPECT_EQ(copy.records(2), db.records(2));
  EXPECT_TRUE(copy.problems().empty());

  // With the journal file gone, a store is still made, and the user told.
  ASSERT_EQ(std::remove(db.file("JOURNAL.TRN").c_str()), 0);
  write(db.file("ONE.TRN"), "#C: \r\n=2=*1\"9\"*2\"1\"*3\"4\"**\r\n");
  const ProgramRun batch = testing::run_program(testing::built_program("zq26yu"),
                                                {"/EI=ONE.TRN", "DB"}, "", db.path());
  EXPECT_EQ(batch.exit_code, 0);
  EXPECT_NE(batch.standard_output.find("Cannot open the journal file"),
            std::string::npos)
      << batch.standard_output;
  EXPECT_EQ(db.records(2).size(), 3u);
}

TEST(ExchangeE2E, BatchRunAppliesTheFileAndItsExitStatusSaysWhetherAllWere) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  const std::string program = testing::built_program("zq26yu");
  write(db.file("GOOD.TRN"), items(1, 3));
  const ProgramRun good =
      testing::run_program(program, {"/EI=GOOD.TRN", "DB"}, "", db.path());
  EXPECT_EQ(good.exit_code, 0) << good.standard_output << good.standard_error;
  EXPECT_NE(good.standard_output.find("Applied 3, refused 0"), std::string::npos)
      << good.standard_output;
  EXPECT_EQ(lines(zqtool(db, {"dump", "DB.STR", "2"})), 4u);
  EXPECT_FALSE(std::ifstream(db.file("ZQ{LOG}.PRB")).good());

  // Item 2 again (a duplicate), a change of an item that is not there,
  // and item 4.
  const std::string missing = "#E: \r\n=2=1+1\"99\"++\r\n*3\"5\"**";
  write(db.file("MIXED.TRN"), items(2, 2) + missing + "\r\n" + items(4, 4));
  const ProgramRun mixed =
      testing::run_program(program, {"/ET=MIXED.TRN", "DB"}, "", db.path());
  EXPECT_EQ(mixed.exit_code, 1);
  EXPECT_NE(mixed.standard_output.find("another record has the same key in index 1"),
            std::string::npos)
      << mixed.standard_output;
  EXPECT_NE(mixed.standard_output.find("no record with that key in index 1"),
            std::string::npos);
  EXPECT_NE(mixed.standard_output.find("Applied 1, refused 2"), std::string::npos);
  const std::string duplicate = items(2, 2);
  EXPECT_EQ(testing::read_file(db.file("ZQ{LOG}.PRB")),
            duplicate.substr(0, duplicate.size() - 2) + "\r\n" + missing + "\r\n");
  const std::string dump = zqtool(db, {"dump", "DB.STR", "2"});
  EXPECT_EQ(lines(dump), 5u) << dump;
  EXPECT_NE(zqtool(db, {"check", "DB.STR"}).find("no problems found"),
            std::string::npos);

  const ProgramRun none =
      testing::run_program(program, {"/EI=NONE.TRN", "DB"}, "", db.path());
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE((none.standard_output + none.standard_error).find("INPUT FILENAME ERROR"),
            std::string::npos);
}

TEST(ExchangeE2E,
     ApplyKilledMidwayLeavesEachTransactionWholeAndApplyingAgainCompletesIt) {
  constexpr int kItemCount = 20000;
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  write(db.file("BIG.TRN"), items(1, kItemCount));
  const std::string tool = testing::built_program("zqtool");
  // The same file applied whole, uninterrupted, elsewhere.
  TestDatabase reference(kItems);
  ASSERT_TRUE(reference.created());
  write(reference.file("BIG.TRN"), items(1, kItemCount));
  testing::run_program(tool, {"apply", "DB.STR", "BIG.TRN"}, "", reference.path(),
                       {{"ZQ_SYNC", "off"}});

  const testing::StartedProgram started = testing::start_program(
      tool, {"apply", "DB.STR", "BIG.TRN"}, "", db.path(), {{"ZQ_SYNC", "off"}});
  // Killed once a tenth of the items is on the disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  struct stat info {};
  while (std::chrono::steady_clock::now() < deadline &&
         (stat(db.file("ITEMS.DAT").c_str(), &info) != 0 ||
          info.st_size < kItemCount / 10 * 40)) {
    std::this_thread::yield();
  }
  ASSERT_EQ(kill(started.pid, SIGKILL), 0);
  testing::finish_program(started, 60);

  // Opened again (an empty file applied), sound: each stored item whole
  // with its posting (the check weighs each group's total against the
  // items), and fewer than all of them.
  write(db.file("EMPTY.TRN"), "");
  testing::run_program(tool, {"apply", "DB.STR", "EMPTY.TRN"}, "", db.path());
  EXPECT_NE(zqtool(db, {"check", "DB.STR"}).find("no problems found"),
            std::string::npos)
      << zqtool(db, {"check", "DB.STR"});
  const std::string partial = zqtool(db, {"dump", "DB.STR", "2"});
  const size_t stored = lines(partial) - 1;
  EXPECT_GT(stored, 0u);
  EXPECT_LT(stored, static_cast<size_t>(kItemCount)) << "the kill came after the end";
  const std::string full = zqtool(reference, {"dump", "DB.STR", "2"});
  EXPECT_EQ(full.compare(0, partial.size(), partial), 0) << "the stored items differ";

  // Applying all of it again: the stored ones are refused by their keys,
  // the rest go in; the same database as the uninterrupted run.
  testing::run_program(tool, {"apply", "DB.STR", "BIG.TRN"}, "", db.path(),
                       {{"ZQ_SYNC", "off"}});
  EXPECT_EQ(zqtool(db, {"dump", "DB.STR", "2"}), full);
  EXPECT_EQ(zqtool(db, {"dump", "DB.STR", "1"}),
            zqtool(reference, {"dump", "DB.STR", "1"}));
  EXPECT_NE(zqtool(db, {"check", "DB.STR"}).find("no problems found"),
            std::string::npos);
}

TEST(ExchangeE2E, ExportsAreReadBySqliteAndPythonCsv) {
  TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun sqlite = testing::run_program(
      testing::built_program("zqtool"),
      {"export", "DB.STR", "all", "--format", "sqlite", "-o", "shop.db"}, "",
      db.path());
  ASSERT_EQ(sqlite.exit_code, 0) << sqlite.standard_error;
  // Three customers, two orders worth 192.50 together, an index for each
  // of the panels' nine, a picture's form beside the typed value.
  EXPECT_EQ(shell("sqlite3 '" + db.file("shop.db") +
                  "' 'SELECT count(*) FROM panel_1; SELECT sum(f4) FROM panel_3;"
                  " SELECT count(*) FROM sqlite_master WHERE type = \"index\" AND sql "
                  "IS NOT NULL;"
                  " SELECT f7, f7_shown, f6 FROM panel_1 WHERE f1 = 1001;'"),
            "3\n192.5\n9\n25000|25,000.00|2019-03-14\n");

  const ProgramRun csv = testing::run_program(
      testing::built_program("zqtool"),
      {"export", "DB.STR", "1", "--format", "csv", "-o", "customers.csv"}, "",
      db.path());
  ASSERT_EQ(csv.exit_code, 0) << csv.standard_error;
  EXPECT_EQ(
      shell("python3 -c 'import csv, sys\n"
            "rows = list(csv.DictReader(open(sys.argv[1], newline=\"\")))\n"
            "print(len(rows), sum(float(r[\"f7\"]) for r in rows))\n"
            "print(rows[2][\"f2\"], \"|\", rows[0][\"f8\"].split(\"\\n\")[1])' '" +
            db.file("customers.csv") + "'"),
      "3 35500.0\nBaker & Sons | Pays within 30 days.\n");

  const ProgramRun json = testing::run_program(
      testing::built_program("zqtool"),
      {"export", "DB.STR", "all", "--format", "json", "-o", "shop.json"}, "",
      db.path());
  ASSERT_EQ(json.exit_code, 0) << json.standard_error;
  EXPECT_EQ(
      shell("python3 -c 'import json, sys\n"
            "rows = json.load(open(sys.argv[1]))\n"
            "print(len(rows), sum(r[\"f4\"] for r in rows if r[\"panel\"] == 3))' '" +
            db.file("shop.json") + "'"),
      "12 192.5\n");
}

}  // namespace
}  // namespace zq
