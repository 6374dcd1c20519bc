// Record work through the real program: typing, storing, moving, editing,
// checks, links and automatic numbers; each test looks at the screen and
// at the stored records.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <sstream>

#include "testing/temp_dir.h"
#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

constexpr char kItems[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 12
text
 Code  {1}
 Name  {2}
 Qty   {3}
 Twice {4}
end
field 1 U6 required
field 2 A20
field 3 G-ZZZ9 validate entry range "0" "500"
field 4 G-ZZZZ9 timing 2 calc "{3} * 2"
index 1 keys 1
index 2 keys 2 1
)";

class RecordEntry : public ::testing::Test {
 protected:
  void make(const std::string& schema) {
    db_.emplace(schema);
    ASSERT_TRUE(db_->created()) << db_->error();
  }
  // Opens the database and the panel (the first in the list, or the one
  // `down` rows further), then plays `keys`.
  testing::ProgramRun work(const std::string& keys, int down = 0) { return db_->work(keys, down); }
  std::vector<std::string> records(int panel = 1) { return db_->records(panel); }
  // Whatever a test did, the files stay sound: zqtool check finds every
  // record under its keys in every index once, and the counts right.
  void TearDown() override {
    if (db_ && db_->created()) {
      EXPECT_EQ(db_->problems(), std::vector<std::string>{});
    }
  }

  std::optional<testing::TestDatabase> db_;
};

TEST_F(RecordEntry, ANewRecordIsTypedAndStored) {
  make(kItems);
  testing::ProgramRun r = work("a1\nTab\nWidget\nTab\n3\nTab\n<dump>\nF7\n<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "New record.")) << "status of mode 2";
  EXPECT_TRUE(r.shows(1, "Viewing.")) << "stored, back to viewing";
  EXPECT_TRUE(r.shows(1, "Code  A1")) << "upper-case picture";
  EXPECT_TRUE(r.shows(1, "Twice      6")) << "the timing-2 value computed at storing";
  EXPECT_EQ(records(), (std::vector<std::string>{"1\tA1\tWidget\t    3\t     6"}));
}

TEST_F(RecordEntry, KeysOfFunctionsNotBuiltSaySoAndKeepTheRecordBeingTyped) {
  make(kItems);
  // Each of these keys hands its command to a group that does not have
  // the function yet (menus, help, utilities, reports): the status line
  // says so, the cursor stays, and what was typed stays. (The F8 keys
  // open the panel designer, not while a record holds typed changes:
  // panel_designer_e2e_test.)
  // (The report keys, Shift+F7 and F12 for Ctrl+PrtSc, open the report
  // list: reports_e2e_test.)
  // (Shift+F6, Alt+F3, Alt+F4 and Ctrl+F7 open the utilities menu:
  // utilities_e2e_test; Shift+F10 and Ctrl+F10 the import dialog:
  // utilities_exchange_e2e_test.)
  const char* keys[] = {"F2",   "S-F1", "S-F2", "S-F3", "S-F9",
                        "M-F1", "C-F3", "C-F5", "C-F9"};
  std::string typed = "a1\nTab\nWid\n";
  for (const char* k : keys) typed += std::string(k) + "\n<dump>\n";
  typed += "End\nget\nF7\n<dump>\nF7\nF7\n";
  testing::ProgramRun r = work(typed);
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_GE(r.screens.size(), std::size(keys) + 1);
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_TRUE(r.shows(i, "That key or menu entry does nothing in this version yet.")) << keys[i];
    EXPECT_TRUE(r.shows(i, "Name  Wid")) << keys[i] << ": the typed name stays";
    EXPECT_FALSE(r.shows(i, "Error number")) << keys[i];
  }
  EXPECT_TRUE(r.shows(std::size(keys), "Viewing.")) << "stored";
  EXPECT_EQ(records(), (std::vector<std::string>{"1\tA1\tWidget\t    0\t     0"}))
      << "the cursor stayed in the name: the rest of it went on there";
}

TEST_F(RecordEntry, ACalculatedFieldFollowsOnlyTheFieldsItReads) {
  std::string schema = kItems;
  schema.replace(schema.find("timing 2"), 8, "timing 3");
  make(schema);
  work("a1\nTab\nWidget\nTab\n3\nF7\nF7\nF7\n");
  EXPECT_EQ(records(), (std::vector<std::string>{"1\tA1\tWidget\t    3\t     6"}));
  // While editing, a value typed into the calculated field stays, also
  // when a field it does not read is typed; typing the quantity it reads
  // recomputes it. Storing applies timing 3 again.
  testing::ProgramRun r =
      work("F6\nTab\nTab\nTab\n55\nBTab\nBTab\nX\nTab\n<dump>\n4\nTab\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Twice     55")) << "typed, and the name does not touch it";
  EXPECT_TRUE(r.shows(1, "Twice      8")) << "the quantity it reads";
  EXPECT_EQ(records(), (std::vector<std::string>{"1\tA1\tX\t    4\t     8"}));
  // A value typed into it alone is replaced when the change is stored.
  work("F6\nTab\nTab\nTab\n55\nTab\nF7\nF7\nF7\n");
  EXPECT_EQ(records(), (std::vector<std::string>{"1\tA1\tX\t    4\t     8"}));
}

TEST_F(RecordEntry, PageKeysFollowTheIndexOrder) {
  make(kItems);
  // Three records typed out of order (PgDn past the last record gives an
  // empty screen to type a new one), then walked from the first.
  work("c\nF7\nPageDown\na\nF7\nPageDown\nPageDown\nb\nF7\nF7\n");
  ASSERT_EQ(records().size(), 3u);
  testing::ProgramRun r = work("<dump>\nPageDown\n<dump>\nPageDown\n<dump>\nPageUp\nPageUp\n<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 4u);
  EXPECT_TRUE(r.shows(0, "Code  A ")) << "the first in index order";
  EXPECT_TRUE(r.shows(1, "Code  B "));
  EXPECT_TRUE(r.shows(2, "Code  C "));
  EXPECT_TRUE(r.shows(3, "Code  A "));
}

TEST_F(RecordEntry, EditingAStoredRecordAndEscapeUndoingAField) {
  make(kItems);
  work("a\nTab\nold\nF7\nF7\n");
  testing::ProgramRun r = work("F6\nTab\nnew name\n<dump>\nEscape\n<dump>\nnewer\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Name  new name"));
  EXPECT_TRUE(r.shows(1, "Name  old ")) << "Esc undid the field";
  EXPECT_TRUE(r.shows(1, "Editing.")) << "still on the record";
  EXPECT_EQ(records(), (std::vector<std::string>{"1\tA\tnewer\t    0\t     0"}));
}

TEST_F(RecordEntry, TypingIntoAViewedRecordStartsANewOneWhenTheFlagsSaySo) {
  std::string schema = kItems;
  schema.replace(schema.find("window"), 0, "flags typing-new\n");
  make(schema);
  work("a\nTab\nfirst\nF7\nF7\n");
  testing::ProgramRun r = work("x\nTab\n<dump>\nF7\nF7\nF7\n");
  EXPECT_TRUE(r.shows(0, "New record.")) << "once the field is left";
  EXPECT_TRUE(r.shows(0, "Code  X ")) << "the new record holds the typed character";
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(RecordEntry, ADuplicateKeyIsRefusedAndNothingStored) {
  make(kItems);
  work("a\nTab\none\nF7\nF7\n");
  testing::ProgramRun r = work("PageDown\na\nTab\ntwo\nF7\n<dump>\nx\nF1\ny\nF7\nF7\n");
  EXPECT_TRUE(r.shows(0, "A record with the same key is stored already")) << "message 16";
  EXPECT_TRUE(r.shows(0, "Panel: 1"));
  EXPECT_EQ(records(), (std::vector<std::string>{"1\tA\tone\t    0\t     0"}));
}

TEST_F(RecordEntry, ARequiredFieldAndARangeAreChecked) {
  make(kItems);
  testing::ProgramRun r = work("Tab\nname\nF7\n<dump>\nTab\nTab\n900\nTab\n<dump>\nF1\ny\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "This field must be filled in.")) << "message 200";
  EXPECT_TRUE(r.shows(1, "The value is not valid here.")) << "message 63";
  EXPECT_TRUE(records().empty());
}

TEST_F(RecordEntry, ATextRangeComparesOverTheShorterText) {
  std::string schema = kItems;
  schema.replace(schema.find("field 2 A20"), 11, "field 2 A20 validate entry range \"a\" \"m\"");
  make(schema);
  // "Mary" lies within "a" to "m" (case-blind, over the bound's length);
  // "Nora" does not.
  testing::ProgramRun r = work("a1\nTab\nMary\nTab\n<dump>\nBTab\nNora\nTab\n<dump>\nF1\ny\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_FALSE(r.shows(0, "The value is not valid here.")) << "Mary";
  EXPECT_TRUE(r.shows(1, "The value is not valid here.")) << "Nora: message 63";
}

TEST(RecordEntryDemo, LeavingAnEditedRecordThroughAMarkerAsksWhetherToStore) {
  testing::TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  // The first customer edited, then its Orders marker followed: message 27;
  // "n" keeps the stored record and the orders open.
  // (Down on another field goes to the next linked one: the marker.)
  testing::ProgramRun r =
      db.work("F6\nTab\nChanged street\nDown\nDown\n<dump>\nn\n<dump>\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Store the changes?")) << "message 27";
  EXPECT_TRUE(r.shows(1, "Viewing a linked record.")) << "the link was followed";
  EXPECT_TRUE(r.shows(1, "Order number"));
  EXPECT_EQ(db.records(1)[0].find("Changed street"), std::string::npos) << "nothing stored";
}

constexpr char kLinked[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
 Number {1}
 Name   {2}
end
field 1 G9999 required
field 2 A20
index 1 keys 1

panel 2 ORDERS.DAT "Orders"
window 1 2 70 8
text
 Order    {1}
 Customer {2}
end
field 1 G9999 required autonumber 100
field 2 G9999
index 1 keys 1
link 2 panel 1 index 1 keys 2 start 2
)";

TEST_F(RecordEntry, FollowingALinkToAStoredAndToAMissingRecord) {
  make(kLinked);
  work("7\nTab\nSeven Ltd\nF7\nF7\n");
  // An order for customer 7: Down on the customer field follows the link.
  testing::ProgramRun r = work("Tab\n7\nDown\n<dump>\nF7\nF7\nF7\nF7\n", 1);
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "Seven Ltd")) << "the linked customer";
  EXPECT_TRUE(r.shows(0, "Viewing a linked record."));
  // Customer 8 does not exist: message 74, then a new record with its key.
  r = work("Tab\n8\nDown\n<dump>\nx\nEight\nTab\n<dump>\nF7\nF7\nF1\ny\nF7\nF7\n", 1);
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "No linked record was found.")) << "message 74";
  EXPECT_TRUE(r.shows(1, "Number 0008")) << "pre-filled from the link key";
  EXPECT_EQ(records(1).size(), 2u);
}

TEST_F(RecordEntry, LinksNineteenDeepAndTheTwentiethIsRefused) {
  make(R"(panel 1 SELF.DAT "Self"
window 1 2 70 6
text
 Key {1} Next {2}
end
field 1 G99
field 2 marker
index 1 keys 1
link 2 panel 1 index 1 keys 1
)");
  work("1\nF7\nF7\n");
  std::string keys;
  for (int i = 0; i < 18; ++i) keys += "Tab\nDown\n";
  keys += "<dump>\nTab\nDown\n<dump>\n";
  testing::ProgramRun r = work(keys + "x\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_FALSE(r.shows(0, "Too many panels are open.")) << "19 panels open";
  EXPECT_TRUE(r.shows(1, "Too many panels are open.")) << "message 236";
}

TEST_F(RecordEntry, ReservedNumbersDifferBetweenStationsAndAbandonedOnesLeaveAGap) {
  std::string schema = kLinked;
  schema.replace(schema.find("autonumber 100"), 14, "autonumber-reserve 100");
  make(schema);
  // Two programs start new orders; each reserves its number.
  testing::ProgramRun first = work("Tab\n1\nTab\n<dump>\nF1\ny\nF7\nF7\n", 1);
  testing::ProgramRun second = work("Tab\n2\nTab\n<dump>\nF7\nF7\nF7\n", 1);
  EXPECT_TRUE(first.shows(0, "Order    0100"));
  EXPECT_TRUE(second.shows(0, "Order    0101")) << "the abandoned 100 is not given again";
  EXPECT_EQ(records(2), (std::vector<std::string>{"1\t0101\t0002"}));
}

TEST(ReservedNumbers, TwoStationsStoringAtOnceNeverDrawTheSameNumber) {
  testing::TestDatabase db(R"(panel 1 TICKETS.DAT "Tickets"
flags typing-new
window 1 2 70 6
text
 Ticket  {1}
 Station {2}
end
field 1 G9999 autonumber-reserve 1
field 2 A4
index 1 keys 1
)");
  ASSERT_TRUE(db.created()) << db.error();
  // Each station starts and stores 60 tickets; typing into the station
  // field of the record on view starts a new one, which reserves its
  // number while the other station does the same.
  constexpr int kTickets = 60;
  auto station = [&](const std::string& name) {
    // The screen after the opening is kept, to tell where a station that
    // stored nothing stopped.
    std::string keys = testing::TestDatabase::opening() + "<dump>\n";
    for (int i = 0; i < kTickets; ++i) keys += "C-Home\nTab\n" + name + "\nF7\n";
    return testing::start_program(testing::built_program("zq26yu"), {"/D=" + db.path()},
                                  keys + "F7\nF7\n", db.path(), {}, name);
  };
  testing::StartedProgram a = station("A");
  testing::StartedProgram b = station("B");
  const testing::ProgramRun ra = testing::finish_program(a, 120);
  const testing::ProgramRun rb = testing::finish_program(b, 120);
  // A station whose store was refused ends with the refusal on its screen;
  // one that stopped early shows where, after its opening.
  auto final_screen = [](const testing::ProgramRun& r) {
    std::string out = r.standard_error;
    if (r.screens.empty()) out += "(no screen)\n";
    for (const std::vector<std::string>& screen : r.screens) {
      out += "----\n";
      for (const std::string& row : screen) out += row + "\n";
    }
    return out;
  };
  ASSERT_EQ(ra.exit_code, 0) << final_screen(ra);
  ASSERT_EQ(rb.exit_code, 0) << final_screen(rb);
  std::set<std::string> numbers;
  std::map<std::string, int> per_station;
  for (const std::string& line : db.records()) {
    std::istringstream fields(line);
    std::string n, ticket, name;
    std::getline(fields, n, '\t');
    std::getline(fields, ticket, '\t');
    std::getline(fields, name, '\t');
    EXPECT_TRUE(numbers.insert(ticket).second) << "ticket " << ticket << " twice";
    ++per_station[name.substr(0, 1)];
  }
  EXPECT_EQ(per_station["A"], kTickets) << "a refused duplicate would leave a ticket out\n"
                                        << final_screen(ra);
  EXPECT_EQ(per_station["B"], kTickets) << final_screen(rb);
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zq
