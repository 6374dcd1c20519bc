// Changing and deleting stored records through the real program: the
// compaction of the data file, index upkeep, refused duplicates, the batch
// deletion menu, a write lock another station holds, and two stations
// changing the same records.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "tests/held_database_lock.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

constexpr char kItems[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code  {1}
 Name  {2}
 Qty   {3}
end
field 1 U6 required
field 2 A20
field 3 G9999
index 1 keys 1
index 2 keys 2 1
)";

class RecordChangesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.created()) << db_.error(); }
  TestDatabase db_{kItems};
};

TEST_F(RecordChangesTest, DeletingTheThirdOfTenMovesTheTenthIntoItsPlace) {
  std::vector<std::pair<std::string, std::string>> list;
  for (int i = 1; i <= 10; ++i) {
    // Names in the opposite order, so that the second index differs.
    list.push_back({"C" + std::to_string(i - 1), "name " + std::to_string(10 - i)});
  }
  db_.work(TestDatabase::typed_pairs(list) + "F7\n");
  ProgramRun r = db_.work("PageDown\nPageDown\n<dump>\nS-F5\n<dump>\ny\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "Code  C2 "));
  EXPECT_TRUE(r.shows(1, "Delete? (Y/N)"));
  EXPECT_TRUE(r.shows(2, "Code  C3 ")) << "the record that followed it";
  const std::vector<std::string> records = db_.records();
  ASSERT_EQ(records.size(), 9u);
  EXPECT_EQ(records[2], "3\tC9\tname 0\t0000") << "the last record took the freed slot";
  EXPECT_EQ(records[8], "9\tC8\tname 1\t0000");
  // Every index finds every record under its new number.
  EXPECT_TRUE(db_.problems().empty()) << db_.problems()[0];
  // Both orders still reach all nine.
  std::string walk;
  for (int i = 0; i < 9; ++i) walk += "<dump>\nPageDown\n";
  r = db_.work(walk + "F7\n");
  for (int i = 0, code = 0; i < 9; ++i, ++code) {
    if (code == 2) ++code;
    EXPECT_TRUE(r.shows(static_cast<size_t>(i), "Code  C" + std::to_string(code) + " ")) << i;
  }
}

TEST_F(RecordChangesTest, DeletingTheOnlyRecordLeavesAnEmptyFile) {
  db_.work(TestDatabase::typed_pairs({{"A", "only"}}) + "F7\n");
  ProgramRun r = db_.work("S-F5\ny\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Viewing."));
  EXPECT_TRUE(r.shows(0, "Code   ")) << "no record on the panel";
  EXPECT_FALSE(r.shows(0, "only"));
  EXPECT_TRUE(db_.records().empty());
  EXPECT_TRUE(db_.problems().empty());
  // The panel works on: a new record goes into slot 1.
  db_.work("B\nTab\nnext\nF7\nF7\n");
  EXPECT_EQ(db_.records(), (std::vector<std::string>{"1\tB\tnext\t0000"}));
  EXPECT_TRUE(db_.problems().empty());
}

TEST_F(RecordChangesTest, ChangingANonKeyFieldTouchesNoIndex) {
  db_.work(TestDatabase::typed_pairs({{"A", "alpha"}, {"B", "bravo"}}) + "F7\n");
  const std::string before = testing::read_file(db_.file("DB.IND"));
  ProgramRun r = db_.work("PageDown\nF6\nTab\nTab\n42\nF7\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Qty   0042"));
  EXPECT_EQ(db_.records(), (std::vector<std::string>{"1\tA\talpha\t0000", "2\tB\tbravo\t0042"}));
  EXPECT_EQ(testing::read_file(db_.file("DB.IND")), before) << "the index file was not written";
}

TEST_F(RecordChangesTest, NoughtOrEscInTheBatchDeletionMenuDeletesNothing) {
  db_.work(TestDatabase::typed_pairs({{"A", "alpha"}, {"B", "bravo"}}) + "F7\n");
  const std::string data = testing::read_file(db_.file("ITEMS.DAT"));
  for (const char* key : {"Escape", "0"}) {
    ProgramRun r = db_.work(std::string("M-F5\n<dump>\n") + key + "\n<dump>\nF7\n");
    ASSERT_GE(r.screens.size(), 2u) << key;
    EXPECT_TRUE(r.shows(0, "delete every record of this panel")) << "screen 50";
    EXPECT_FALSE(r.shows(1, "Delete? (Y/N)")) << key << ": nothing to confirm";
    EXPECT_TRUE(r.shows(1, "Name  alpha")) << key;
    EXPECT_EQ(testing::read_file(db_.file("ITEMS.DAT")), data) << key;
  }
}

TEST_F(RecordChangesTest, AKeyChangedToAnotherRecordsKeyIsRefused) {
  db_.work(TestDatabase::typed_pairs({{"A", "alpha"}, {"B", "bravo"}}) + "F7\n");
  const std::string data = testing::read_file(db_.file("ITEMS.DAT"));
  const std::string index = testing::read_file(db_.file("DB.IND"));
  ProgramRun r = db_.work("PageDown\nF6\na\nF7\n<dump>\nx\nF1\ny\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "A record with the same key is stored already")) << "message 16";
  EXPECT_EQ(testing::read_file(db_.file("ITEMS.DAT")), data);
  EXPECT_EQ(testing::read_file(db_.file("DB.IND")), index);
  // A free key is taken, and both indexes follow.
  db_.work("PageDown\nF6\nc\nTab\ncharlie\nF7\nF7\n");
  EXPECT_EQ(db_.records(), (std::vector<std::string>{"1\tA\talpha\t0000", "2\tC\tcharlie\t0000"}));
  EXPECT_TRUE(db_.problems().empty());
}

// ---- Two stations -------------------------------------------------------------------

// Station 1 plays `first` up to its first snapshot (it has read the
// record and changed a field) and waits there while station 2 plays
// `second`; then station 1 goes on.
ProgramRun interleaved(TestDatabase& db, const std::string& first, const std::string& second) {
  const std::string program = testing::built_program("zq26yu");
  const std::vector<std::string> args = {"/D=" + db.path()};
  const std::string go = db.file("go");
  const size_t dump = first.find("<dump>\n");
  EXPECT_NE(dump, std::string::npos) << "station 1 waits after its first snapshot";
  const size_t snapshot = dump + 7;
  testing::StartedProgram one = testing::start_program(
      program, args, TestDatabase::opening() + first.substr(0, snapshot) + "<wait " + go + ">\n" + first.substr(snapshot),
      db.path(), {}, "1");
  EXPECT_TRUE(testing::wait_for_snapshot(one, 1));
  ProgramRun two = testing::run_program(program, args, TestDatabase::opening() + second, db.path());
  EXPECT_EQ(two.exit_code, 0);
  { std::ofstream(go.c_str()) << ""; }
  ProgramRun run = testing::finish_program(one);
  EXPECT_EQ(run.exit_code, 0);
  return run;
}

// Both stations change the record; the first reaches the lock first.
std::string interleaved_edit(TestDatabase& db, const std::string& first_edit,
                             const std::string& second_edit) {
  interleaved(db, "F6\n" + first_edit + "<dump>\nF7\nF7\nF7\n", "F6\n" + second_edit + "F7\nF7\nF7\n");
  const std::vector<std::string> records = db.records();
  return records.empty() ? "" : records[0];
}

// Another station reads and so keeps the stores out. A deletion waits for
// the lock the whole time (25 attempts, 0.4 seconds apart); Esc typed
// ahead ends a store's wait at once.

TEST_F(RecordChangesTest, EscAtTheLockedDatabaseGivesUpTheStoreAndTheEditWaits) {
  db_.work(TestDatabase::typed_pairs({{"A", "old"}}) + "F7\n");
  const std::string data = testing::read_file(db_.file("ITEMS.DAT"));
  const std::string program = testing::built_program("zq26yu");
  std::optional<testing::HeldDatabaseLock> lock;
  lock.emplace(db_.file("DB.IND"), testing::HeldDatabaseLock::kReading);
  ASSERT_TRUE(lock->held());
  // Esc is waiting: the wait ends, and message 98 takes it as giving up.
  testing::StartedProgram one = testing::start_program(
      program, {"/D=" + db_.path()},
      TestDatabase::opening() + "F6\nTab\nmine\nF7\nEscape\n<dump>\nF7\n<dump>\nF7\nF7\n",
      db_.path());
  const bool gave_up = testing::wait_for_snapshot(one, 1);
  EXPECT_TRUE(gave_up) << "Esc was not taken";
  if (gave_up) {
    EXPECT_EQ(testing::read_file(db_.file("ITEMS.DAT")), data) << "nothing stored";
    EXPECT_EQ(db_.records(), (std::vector<std::string>{"1\tA\told\t0000"}));
  }
  // The other station lets go; the next F7 stores the edit.
  lock.reset();
  ProgramRun r = testing::finish_program(one);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_EQ(r.row(0, 0).rfind("Editing.", 0), 0u) << "still editing: " << r.row(0, 0);
  EXPECT_TRUE(r.shows(0, "Name  mine"));
  EXPECT_FALSE(r.shows(0, "Another station is storing")) << "message 98 is gone";
  EXPECT_EQ(r.row(1, 0).rfind("Viewing.", 0), 0u) << r.row(1, 0);
  EXPECT_EQ(db_.records(), (std::vector<std::string>{"1\tA\tmine\t0000"}));
  EXPECT_TRUE(db_.problems().empty());
}

TEST_F(RecordChangesTest, ADeletionTheLockRefusesKeepsTheRecordAndSaysSo) {
  db_.work(TestDatabase::typed_pairs({{"A", "alpha"}, {"B", "bravo"}}) + "F7\n");
  const std::string data = testing::read_file(db_.file("ITEMS.DAT"));
  const std::string index = testing::read_file(db_.file("DB.IND"));
  ProgramRun r;
  {
    testing::HeldDatabaseLock lock(db_.file("DB.IND"), testing::HeldDatabaseLock::kReading);
    ASSERT_TRUE(lock.held());
    r = db_.work("PageDown\nS-F5\ny\n<dump>\nF7\n");
  }
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_EQ(r.row(0, 0).rfind("Another station is storing; nothing was deleted", 0), 0u)
      << "message 32 on the status line: " << r.row(0, 0);
  EXPECT_TRUE(r.shows(0, "Name  bravo")) << "the record stays on screen";
  EXPECT_EQ(testing::read_file(db_.file("ITEMS.DAT")), data);
  EXPECT_EQ(testing::read_file(db_.file("DB.IND")), index);
}

TEST_F(RecordChangesTest, TwoStationsChangingDifferentFieldsKeepBoth) {
  db_.work(TestDatabase::typed_pairs({{"A", "old"}}) + "F7\n");
  EXPECT_EQ(interleaved_edit(db_, "Tab\nmine\n", "Tab\nTab\n7\n"), "1\tA\tmine\t0007");
  EXPECT_TRUE(db_.problems().empty());
}

TEST_F(RecordChangesTest, TwoStationsChangingOneFieldKeepTheFirstStored) {
  db_.work(TestDatabase::typed_pairs({{"A", "old"}}) + "F7\n");
  // Station 1 typed "mine" but station 2 stored "theirs" first.
  EXPECT_EQ(interleaved_edit(db_, "Tab\nmine\nTab\n5\n", "Tab\ntheirs\n"), "1\tA\ttheirs\t0005");
  EXPECT_TRUE(db_.problems().empty());
}

TEST_F(RecordChangesTest, ARecordDeletedWhileAnotherStationEditsItIsNotStored) {
  db_.work(TestDatabase::typed_pairs({{"A", "first"}, {"B", "second"}}) + "F7\n");
  // Station 2 deletes A; B moves into its slot. Station 1's change of A
  // must not land on B.
  ProgramRun one = interleaved(db_, "F6\nTab\nchanged\n<dump>\nF7\n<dump>\nx\nF7\nF7\n", "S-F5\ny\nF7\n");
  ASSERT_GE(one.screens.size(), 2u);
  EXPECT_TRUE(one.shows(1, "The record is no longer there")) << "message 124";
  EXPECT_EQ(db_.records(), (std::vector<std::string>{"1\tB\tsecond\t0000"}));
  EXPECT_TRUE(db_.problems().empty());
}

TEST_F(RecordChangesTest, AListOpenWhileAnotherStationDeletesKeepsItsRecordByKey) {
  db_.work(TestDatabase::typed_pairs({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}}) + "F7\n");
  // Station 1 lists from E (record 5); station 2 deletes A, which moves E
  // into slot 1. Station 1's Enter takes E all the same.
  ProgramRun one = interleaved(db_, "Up\nE\n<dump>\nEnter\n<dump>\nF7\nF7\n", "S-F5\ny\nF7\n");
  ASSERT_GE(one.screens.size(), 2u);
  EXPECT_TRUE(one.shows(1, "Code  E ")) << one.row(1, 2);
  EXPECT_EQ(db_.records()[0], "1\tE\te\t0000");
  EXPECT_TRUE(db_.problems().empty());
}

TEST_F(RecordChangesTest, ADeletionAskedForInTheListTakesTheRecordTheUserSaw) {
  db_.work(TestDatabase::typed_pairs({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}}) + "F7\n");
  // While station 1 asks whether to delete C (record 3), station 2 deletes
  // C (E moves into slot 3): station 1's yes deletes nothing more.
  interleaved(db_, "Up\nC\nDC\n<dump>\ny\nEscape\nF7\nF7\n", "PageDown\nPageDown\nS-F5\ny\nF7\n");
  std::vector<std::string> codes;
  for (const std::string& r : db_.records()) codes.push_back(r.substr(r.find('\t') + 1, 1));
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"A", "B", "D", "E"}));
  EXPECT_TRUE(db_.problems().empty());
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// The keys after `keys` open the panel and show its first record.
ProgramRun open_with(const TestDatabase& db, const std::string& keys) {
  return testing::run_program(testing::built_program("zq26yu"), {"/D=" + db.path()}, keys, db.path());
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A journal that saved record 1 of panel 1 under a count before of 0:
// undone, it would empty the panel.
std::string journal_with_count_before_zero(const std::string& data_file) {
  const std::string data = testing::read_file(data_file);
  const auto length = static_cast<unsigned char>(data.at(26)) | static_cast<unsigned char>(data.at(27)) << 8;
  std::string e = std::string("\x01\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12);
  for (int i = 0; i < 2; ++i) e += {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
  e += std::string(8, '\0') + std::string(length, ' ');
  // Sealed with its FNV-1a checksum (bytes 20..23 taken as zero).
  uint32_t h = 0x811C9DC5u;
  for (const char c : e) h = (h ^ static_cast<unsigned char>(c)) * 0x01000193u;
  for (int k = 0; k < 4; ++k) e[20 + k] = static_cast<char>(h >> (8 * k));
  return std::string("ZQUJ\x02\x00\x00\x00", 8) + e;
}

TEST_F(RecordChangesTest, AJournalThatDoesNotFitIsSetAsideAndTheUserChooses) {
  db_.work(TestDatabase::typed_pairs({{"A", "alpha"}, {"B", "bravo"}}) + "F7\n");
  const std::vector<std::string> records = db_.records();
  ASSERT_EQ(records.size(), 2u);
  const std::string journal = journal_with_count_before_zero(db_.file("ITEMS.DAT"));

  // 1 works on with the records as they are.
  write_bytes(db_.file("DB.CHG"), journal);
  ProgramRun r = open_with(db_, "Enter\n<dump>\n1\nEnter\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Undo journal set aside")) << r.row(0, 10);
  EXPECT_TRUE(r.shows(1, "Code  A ")) << "the panel opens with its records";
  EXPECT_EQ(db_.records(), records) << "nothing undone";
  EXPECT_EQ(testing::read_file(db_.file("DB.CHX")), journal) << "kept as it was";
  EXPECT_TRUE(db_.problems().empty()) << db_.problems()[0];

  // 0 leaves the database for the list of databases.
  write_bytes(db_.file("DB.CHG"), journal);
  r = open_with(db_, "Enter\n0\n<dump>\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_FALSE(r.shows(0, "Undo journal set aside"));
  EXPECT_FALSE(r.shows(0, "Code  A "));
  EXPECT_EQ(testing::read_file(db_.file("DB.CX1")), journal);
  EXPECT_EQ(db_.records(), records);
}

TEST_F(RecordChangesTest, AJournalThatDoesNotFitFoundLaterIsToldOnTheStatusLine) {
  db_.work(TestDatabase::typed_pairs({{"A", "alpha"}, {"B", "bravo"}}) + "F7\n");
  const std::string journal = journal_with_count_before_zero(db_.file("ITEMS.DAT"));
  // The database is open when another station leaves the journal.
  const std::string go = db_.file("go");
  testing::StartedProgram one = testing::start_program(
      testing::built_program("zq26yu"), {"/D=" + db_.path()},
      TestDatabase::opening() + "<dump>\n<wait " + go + ">\nF6\nTab\nalpha2\nF7\n<dump>\nF7\n",
      db_.path());
  ASSERT_TRUE(testing::wait_for_snapshot(one, 1));
  write_bytes(db_.file("DB.CHG"), journal);
  { std::ofstream(go.c_str()) << ""; }
  ProgramRun r = testing::finish_program(one);
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(1, "A journal was set aside")) << r.row(1, 0);
  EXPECT_EQ(testing::read_file(db_.file("DB.CHX")), journal);
  const std::vector<std::string> records = db_.records();
  ASSERT_EQ(records.size(), 2u) << "nothing undone";
  EXPECT_EQ(records[0], "1\tA\talpha2\t0000") << "the store went ahead";
}

TEST_F(RecordChangesTest, AJournalThatCannotBeCreatedIsToldOnceAtTheOpening) {
  // A directory where the journal would be: it cannot be created.
  ASSERT_EQ(::mkdir(db_.file("DB.CHG").c_str(), 0755), 0);
  ProgramRun r = open_with(db_, "Enter\n<dump>\n1\nEnter\nA\nTab\nalpha\nF7\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Stores unguarded"));
  EXPECT_FALSE(r.shows(1, "Stores unguarded")) << "once";
  EXPECT_EQ(db_.records(), std::vector<std::string>{"1\tA\talpha\t0000"}) << "stores go ahead";
  r = open_with(db_, "Enter\n0\n<dump>\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_FALSE(r.shows(0, "Code  A ")) << "0 leaves the database";
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

// A ZQ_SYNC that names no level is told by the program and by zqtool, and
// the work goes ahead, synced strictly; a level it names is not told.
TEST_F(RecordChangesTest, ASyncSettingThatNamesNoLevelIsToldAndTheWorkGoesAhead) {
  const std::string told = "ZQ_SYNC=\"sometimes\" names no level";
  const std::map<std::string, std::string> unknown = {{"ZQ_SYNC", "sometimes"}};
  ProgramRun r = testing::run_program(
      testing::built_program("zq26yu"), {"/D=" + db_.path()},
      TestDatabase::opening() + TestDatabase::typed_pairs({{"C1", "one"}}) + "F7\n",
      db_.path(), unknown);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.standard_error.find("zq: " + told), std::string::npos)
      << r.standard_error;
  const std::vector<std::string> records = db_.records();
  ASSERT_EQ(records.size(), 1u) << "the store went ahead";
  EXPECT_NE(records[0].find("C1"), std::string::npos) << records[0];

  r = testing::run_program(testing::built_program("zqtool"), {"check", "DB.STR"}, "",
                           db_.path(), unknown);
  EXPECT_EQ(r.exit_code, 0) << r.standard_output;
  EXPECT_NE(r.standard_error.find("zqtool: " + told), std::string::npos)
      << r.standard_error;
  r = testing::run_program(testing::built_program("zqtool"), {"check", "DB.STR"}, "",
                           db_.path(), {{"ZQ_SYNC", "normal"}});
  EXPECT_EQ(r.standard_error.find("ZQ_SYNC"), std::string::npos) << r.standard_error;
}

}  // namespace
}  // namespace zq
