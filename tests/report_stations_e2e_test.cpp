// Reports between stations: what a station typed into a report while
// another one keeps the database locked, and the shared count of open
// reports left behind by a station that stopped without leaving its
// report.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "tests/held_database_lock.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::HeldDatabaseLock;
using testing::ProgramRun;
using testing::TestDatabase;

constexpr char kItems[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code  {1}
 Name  {2}
end
field 1 U6 required
field 2 A20
index 1 keys 1
report 1 "First"
report 1 "Second"
)";

constexpr char kNotSaved[] = "the report could not be saved";

void touch(const std::string& path) { std::ofstream(path.c_str()) << ""; }

// Byte 100 of the structure file: the reports open at all stations.
int open_report_count(const TestDatabase& db) {
  const std::string bytes = testing::read_file(db.file("DB.STR"));
  return bytes.size() > 100 ? static_cast<unsigned char>(bytes[100]) : -1;
}

// A station that types `edit` into a report while this test holds the
// database's write lock, leaves the report (Esc gives the lock wait up),
// shows what it is asked (snapshot 1, counted from 0) and, once the lock
// is free again, answers `answer`.
ProgramRun leave_while_locked(const TestDatabase& db, const std::string& edit,
                              const std::string& answer) {
  const std::string held = db.file("held");
  const std::string released = db.file("released");
  const std::string keys = TestDatabase::opening() + "S-F7\n" + edit +
                           "<dump>\n<wait " + held +
                           ">\nEscape\nEscape\n<dump>\n<wait " + released + ">\n" +
                           answer + "\n<dump>\nF7\nF7\n";
  testing::StartedProgram a = testing::start_program(
      testing::built_program("zq26yu"), {"/D=" + db.path()}, keys, db.path(), {}, "a");
  EXPECT_TRUE(testing::wait_for_snapshot(a, 1));
  {
    HeldDatabaseLock lock(db.file("DB.IND"), HeldDatabaseLock::kStoring);
    EXPECT_TRUE(lock.held());
    touch(held);
    EXPECT_TRUE(testing::wait_for_snapshot(a, 2));
  }
  touch(released);
  ProgramRun run = testing::finish_program(a, 120);
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  return run;
}

TEST(ReportsOfStations, OptionsLeftWhileLockedAreAskedAboutAndStoredOnRetry) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  // Option 5 switched on in the first report's options, then Esc.
  const ProgramRun r = leave_while_locked(db, "Enter\n5\n", "1");
  EXPECT_TRUE(r.shows(1, kNotSaved)) << "the refusal is told";
  EXPECT_TRUE(r.shows(1, "try again"));
  EXPECT_NE(db.schema().find("report 1 \"First\" option5"), std::string::npos)
      << db.schema();
  EXPECT_EQ(open_report_count(db), 0) << "the station counted itself out";
  const std::vector<std::string> problems = db.problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(ReportsOfStations, ABodyLeftWhileLockedIsDroppedOnlyWhenTheUserSaysSo) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  const std::string before = db.schema();
  // "B" opens the first report's body; typed text, then Esc leaves the
  // editor (which keeps the text) and the report.
  const ProgramRun r = leave_while_locked(db, "b\n'Typed text\n", "2");
  EXPECT_TRUE(r.shows(1, kNotSaved));
  EXPECT_TRUE(r.shows(1, "discard the changes"));
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(2, "First")) << "back in the report list";
  EXPECT_EQ(db.schema(), before) << "discarded as chosen";
}

TEST(ReportsOfStations, TheOpenCountIsClearedOnlyByAStationOpeningAlone) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  // Station A opens a report and is killed in it: its count stays.
  testing::StartedProgram a =
      testing::start_program(testing::built_program("zq26yu"), {"/D=" + db.path()},
                             TestDatabase::opening() + "S-F7\nEnter\n<dump>\n<wait " +
                                 db.file("never") + ">\n",
                             db.path(), {}, "a");
  ASSERT_TRUE(testing::wait_for_snapshot(a, 1));
  EXPECT_EQ(open_report_count(db), 1);
  // While A still has the database open, B's opening leaves the count.
  const ProgramRun b = db.work("S-F7\nDown\nDC\n<dump>\nEnter\nEscape\nF7\n");
  ASSERT_GE(b.screens.size(), 1u);
  EXPECT_TRUE(b.shows(0, "A report is open at some station"));
  EXPECT_EQ(open_report_count(db), 1);
  ASSERT_EQ(kill(a.pid, SIGKILL), 0);
  (void)testing::finish_program(a, 120);
  EXPECT_EQ(open_report_count(db), 1) << "left by the stopped station";
  // Alone now, C's opening clears it, and deleting works again.
  const ProgramRun c = db.work("S-F7\nDown\nDC\nY\n<dump>\nEscape\nF7\n");
  EXPECT_EQ(open_report_count(db), 0);
  ASSERT_GE(c.screens.size(), 1u);
  EXPECT_EQ(c.cells(0, 9, 1, 20), "") << "the second report is deleted";
  const std::vector<std::string> problems = db.problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
}  // namespace zq
