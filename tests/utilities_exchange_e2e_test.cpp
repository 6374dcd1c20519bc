// The journal, applying and exporting transaction files from the
// utilities menu of the real program.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

constexpr char kNames[] = R"(panel 1 NAMES.DAT "Names"
window 1 2 70 12
text
 Name  {1}
 Note  {2}
end
field 1 U8 required
field 2 A20
index 1 keys 1
)";

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `text` without its first line (a header carrying today's date).
std::string after_first_line(const std::string& text) {
  const size_t end = text.find("\r\n");
  return end == std::string::npos ? std::string() : text.substr(end + 2);
}

// Whether a row of snapshot n holds `label` and, further right, `number`
// on its own.
bool shows_count(const ProgramRun& r, size_t n, const std::string& label, int number) {
  for (const std::string& row : r.screens.at(n)) {
    const size_t at = row.find(label);
    if (at == std::string::npos) continue;
    std::istringstream rest(row.substr(at + label.size()));
    int shown = -1;
    rest >> shown;
    return shown == number;
  }
  return false;
}

// Record-created transactions as the export writes them, for the names
// panel: `name` into field 1, `note` into field 2.
std::string created(int record, const std::string& name, const std::string& note) {
  return "#C: " + std::to_string(record) + "\r\n=1=*1\"" + name + "\"*2\"" + note +
         "\"**\r\n";
}

class UtilitiesExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.emplace(kNames);
    ASSERT_TRUE(db_->created()) << db_->error();
  }
  void type_three() {
    db_->work(
        TestDatabase::typed_pairs({{"a", "first"}, {"b", "second"}, {"c", "third"}}) +
        "F7\nF7\n");
    ASSERT_EQ(db_->records().size(), 3u);
  }
  std::optional<TestDatabase> db_;
};

TEST_F(UtilitiesExchange, TheJournalIsSetWrittenToAndCleared) {
  // 6 names the journal; the menu then shows it. Records typed go to it.
  ProgramRun r = db_->work("S-F6\n6\nJOURNAL.TXT\nEnter\ny\n<dump>\n0\n" +
                           TestDatabase::typed_pairs({{"a", "first"}}) + "F7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Journal: JOURNAL.TXT"));
  const std::string journal = read(db_->file("JOURNAL.TXT"));
  EXPECT_EQ(journal.substr(0, 4), "#C: ");
  EXPECT_EQ(after_first_line(journal), "=1=*1\"A\"*2\"first\"**\r\n");

  // 7 ends it: the menu names none, and a record typed now is not
  // written, though the file stays.
  ProgramRun cleared =
      db_->work("S-F6\n7\ny\n<dump>\n0\nPageDown\nb\nTab\nsecond\nF7\nF7\nF7\n");
  ASSERT_GE(cleared.screens.size(), 1u);
  EXPECT_FALSE(cleared.shows(0, "Journal:"));
  EXPECT_EQ(db_->records().size(), 2u);
  EXPECT_EQ(read(db_->file("JOURNAL.TXT")), journal);
}

TEST_F(UtilitiesExchange, AJournalNameTheDatabaseMayNotWriteIsRefused) {
  // The database's own files, a name leaving its directory: the notice,
  // and no journal named.
  for (const char* name : {"DB.STR", "names.dat", "../OUTSIDE.TXT"}) {
    ProgramRun r = db_->work(std::string("S-F6\n6\n") + name +
                             "\nEnter\n<dump>\nEnter\n<dump>\n0\nF7\nF7\n");
    ASSERT_GE(r.screens.size(), 2u) << name;
    EXPECT_TRUE(r.shows(0, "That name cannot be used")) << name;
    EXPECT_FALSE(r.shows(1, "Journal:")) << name;
  }
  EXPECT_EQ(db_->records().size(), 0u);
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

TEST_F(UtilitiesExchange, ApplyingStoresTheGoodTransactionsAndLogsTheRefusedOne) {
  type_three();
  const std::string missing = "#E: \r\n=1=1+1\"ZZ\"++\r\n*2\"never\"**\r\n";
  write(db_->file("IN.TXT"), created(1, "D", "fourth") + missing +
                                 "#D: \r\n=1=1+1\"B\"++\r\n" +
                                 created(2, "E", "fifth"));
  ProgramRun r = db_->work("S-F6\n8\nIN.TXT\nEnter\n<dump>\nEnter\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(shows_count(r, 0, "Transactions applied:", 3));
  EXPECT_TRUE(shows_count(r, 0, "Refused, copied to the log ZQ{LOG}.PRB:", 1));
  EXPECT_FALSE(r.shows(0, "Stopped."));
  // The deleted record's place is taken by the last one.
  EXPECT_EQ(db_->records(), (std::vector<std::string>{"1\tA\tfirst", "2\tD\tfourth",
                                                      "3\tC\tthird", "4\tE\tfifth"}));
  // The refused transaction byte for byte from the line end before it,
  // and the line end that closes the log.
  EXPECT_EQ(read(db_->file("ZQ{LOG}.PRB")), "\r\n" + missing);
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

TEST_F(UtilitiesExchange, EscapeStopsBetweenTransactionsWhenTheUserSaysYes) {
  write(db_->file("IN.TXT"),
        created(1, "A", "1") + created(2, "B", "2") + created(3, "C", "3"));
  // The first Esc is answered no: the run goes on. The second, yes: it
  // stops before the next transaction.
  ProgramRun r = db_->work(
      "S-F6\n8\nIN.TXT\nEnter\nEscape\n<dump>\nn\nEscape\ny\n<dump>"
      "\nEnter\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Stop now?"));
  EXPECT_TRUE(shows_count(r, 1, "Transactions applied:", 1));
  EXPECT_TRUE(r.shows(1, "Stopped."));
  EXPECT_EQ(db_->records(), std::vector<std::string>{"1\tA\t1"});
  EXPECT_FALSE(std::ifstream(db_->file("ZQ{LOG}.PRB"))) << "nothing was refused";
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

TEST_F(UtilitiesExchange, AFileThatCannotBeReadIsNamed) {
  ProgramRun r = db_->work("S-F6\n8\nNONE.TXT\nEnter\n<dump>\nEnter\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "This file cannot be opened: NONE.TXT"));
}

TEST_F(UtilitiesExchange, ExportedRecordsAppliedToAnEmptyCopyGiveTheSameRecords) {
  type_three();
  ProgramRun r = db_->work("S-F6\nA\n1\nOUT.TXT\nEnter\n<dump>\nEnter\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Completed."));
  const std::string out = read(db_->file("OUT.TXT"));
  // The first record's header carries the date, the others their number.
  EXPECT_EQ(out.substr(0, 4), "#C: ");
  EXPECT_EQ(out.substr(out.find("\r\n") - 2, 2), " 1");
  EXPECT_EQ(after_first_line(out), "=1=*1\"A\"*2\"first\"**\r\n" +
                                       created(2, "B", "second") +
                                       created(3, "C", "third"));

  // Exported again: 0 leaves the file alone, 2 adds to its end.
  db_->work("S-F6\nA\n1\nOUT.TXT\nEnter\n0\n0\nF7\nF7\n");
  EXPECT_EQ(read(db_->file("OUT.TXT")), out);
  db_->work("S-F6\nA\n1\nOUT.TXT\nEnter\n2\nEnter\n0\nF7\nF7\n");
  EXPECT_EQ(read(db_->file("OUT.TXT")), out + out);

  TestDatabase copy(kNames);
  ASSERT_TRUE(copy.created()) << copy.error();
  write(copy.file("IN.TXT"), out);
  copy.work("S-F6\n8\nIN.TXT\nEnter\nEnter\n0\nF7\nF7\n");
  EXPECT_EQ(copy.records(), db_->records());
  EXPECT_EQ(copy.problems(), std::vector<std::string>{});
}

// Lines post their amount into their customer's balance and take their
// payment off it; nobody types a balance.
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
 Payment  {4}
end
field 1 G99 required
field 2 G99
field 3 G-ZZZ9 post add 2 2
field 4 G-ZZZ9 post subtract 2 2
index 1 keys 1
link 2 panel 1 index 1 keys 2
)";

TEST(UtilitiesExport, RecordsWithPostingsGiveTheSameTotalsInAnEmptyCopy) {
  TestDatabase db(kLedger);
  ASSERT_TRUE(db.created()) << db.error();
  db.work("1\nF7\nPageDown\n2\nF7\nF7\n");
  // Each new line starts from the field the last one ended on.
  db.work(
      "1\nTab\n1\nTab\n10\nF7\nPageDown\nBTab\nBTab\n2\nTab\n1\nTab\n5\nTab\n3\nF7\n"
      "PageDown\nBTab\nBTab\nBTab\n3\nTab\n2\nTab\n7\nF7\nF7\n",
      1);
  const std::vector<std::string> customers{"1\t01\t   12", "2\t02\t    7"};
  ASSERT_EQ(db.records(1), customers);
  ASSERT_EQ(db.records(2).size(), 3u);

  // Every panel exported: the customers first, then the lines that post
  // into them again as they are applied.
  ProgramRun r = db.work("S-F6\nA\n1\nOUT.TXT\nEnter\n<dump>\nEnter\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Completed."));

  TestDatabase copy(kLedger);
  ASSERT_TRUE(copy.created()) << copy.error();
  write(copy.file("IN.TXT"), read(db.file("OUT.TXT")));
  copy.work("S-F6\n8\nIN.TXT\nEnter\nEnter\n0\nF7\nF7\n");
  EXPECT_EQ(copy.records(1), customers);
  EXPECT_EQ(copy.records(2), db.records(2));
  EXPECT_EQ(copy.problems(), std::vector<std::string>{});
}

TEST_F(UtilitiesExchange, ExportToTheDatabasesOwnFileIsRefused) {
  type_three();
  const std::string before = read(db_->file("NAMES.DAT"));
  ProgramRun r = db_->work("S-F6\nA\n1\nNAMES.DAT\nEnter\n<dump>\nEnter\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "That name cannot be used"));
  EXPECT_EQ(read(db_->file("NAMES.DAT")), before);
  EXPECT_EQ(db_->records().size(), 3u);
}

TEST_F(UtilitiesExchange, ExportStopsAtEscapeWhenTheUserSaysYes) {
  type_three();
  ProgramRun r =
      db_->work("S-F6\nA\n1\nOUT.TXT\nEnter\nEscape\ny\n<dump>\nEnter\n0\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Stopped."));
  EXPECT_EQ(read(db_->file("OUT.TXT")), "") << "stopped before the first record";
}

TEST_F(UtilitiesExchange, AFreshMaintenancePassKeepsTheDatabaseSound) {
  type_three();
  db_->work("S-F6\nB\n0\nS-F6\n9\n0\nF7\nF7\n");
  EXPECT_EQ(db_->records().size(), 3u);
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

// Shift+F10 on the record screen: the import dialog's answers, then the
// counts. Keys after the file name: the kind, the separators, the mode,
// (the index,) the field order, the rejects file.
TEST_F(UtilitiesExchange, ImportAddsNewRecordsAndCopiesARejectedOneUnchanged) {
  type_three();
  write(db_->file("IN.CSV"), "d,fourth\r\n\"e,x\",fifth\r\nb,dup\r\n");
  ProgramRun r = db_->work(
      "S-F10\nIN.CSV\nEnter\n1\nEnter\n1\nEnter\nREJ.TXT\nEnter\n<dump>"
      "\nEnter\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(shows_count(r, 0, "Records added:", 2));
  EXPECT_TRUE(shows_count(r, 0, "Records rejected:", 1));
  EXPECT_TRUE(shows_count(r, 0, "Records found by their key:", 0));
  EXPECT_TRUE(r.shows(0, "The import has ended."));
  EXPECT_EQ(db_->records(),
            (std::vector<std::string>{"1\tA\tfirst", "2\tB\tsecond", "3\tC\tthird",
                                      "4\tD\tfourth", "5\tE,X\tfifth"}));
  EXPECT_EQ(read(db_->file("REJ.TXT")), "b,dup\r\n");
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

TEST_F(UtilitiesExchange, ImportUpdatesFoundKeysInTheGivenColumnOrder) {
  type_three();
  // Semicolons between the fields, the note first: field order 2,1.
  write(db_->file("IN.TXT"), "changed;b\nnew;f\nagain;a\n");
  ProgramRun r = db_->work(
      "S-F10\nIN.TXT\nEnter\n1\n;\nDelete\nEnter\n3\n2,1\nEnter\nEnter\n<dump>\nEnter\n"
      "<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(shows_count(r, 0, "Records added:", 1));
  EXPECT_TRUE(shows_count(r, 0, "Records found by their key:", 2));
  EXPECT_TRUE(r.shows(1, "Note  again")) << "the record on view is read again";
  EXPECT_EQ(db_->records(), (std::vector<std::string>{"1\tA\tagain", "2\tB\tchanged",
                                                      "3\tC\tthird", "4\tF\tnew"}));
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

TEST_F(UtilitiesExchange, ImportStopsAtEscapeAndTellsAFileThatCannotBeOpened) {
  write(db_->file("IN.CSV"), "a,1\r\nb,2\r\n");
  ProgramRun r = db_->work(
      "S-F10\nIN.CSV\nEnter\n1\nEnter\n1\nEnter\nEnter\nEscape\n<dump>\nEnter\n"
      "S-F10\nNONE.CSV\nEnter\n<dump>\nEnter\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(shows_count(r, 0, "Records added:", 0));
  EXPECT_EQ(db_->records(), std::vector<std::string>{});
  EXPECT_TRUE(r.shows(1, "This file cannot be opened: NONE.CSV"));
}

TEST_F(UtilitiesExchange, TheImportKeyBeepsWhileARecordIsTyped) {
  // The dialog would store through the panel whose new record is on the
  // screen: the key is refused and the typing goes on.
  write(db_->file("IN.CSV"), "b,2\r\n");
  ProgramRun r = db_->work("a\nTab\nfir\nS-F10\nC-F10\n<dump>\nEnd\nst\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_FALSE(r.shows(0, "New file name:"));
  EXPECT_EQ(db_->records(), std::vector<std::string>{"1\tA\tfirst"});
}

}  // namespace
}  // namespace zq
