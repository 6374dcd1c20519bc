// The list window through the real program: filling around the record,
// moving, searching, wide columns, restricted ranges, the keys that choose
// or delete a record, lists of linked fields, link windows, and a damaged
// index met while filling.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/coding.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// The list window's six lines are rows 18..23 when the current field is
// in the upper part of the screen; its frame stands in column 0.
constexpr size_t kFirstListRow = 18;

constexpr char kItems[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code  {1}
 Name  {2}
end
field 1 U6 required
field 2 A20
field 3 G9999 at 50 1
index 1 keys 1
index 2 keys 2 1
)";

// The list line `n` (0..5) of snapshot `s`, without the frame.
std::string list_line(const ProgramRun& r, size_t s, size_t n) {
  std::string row = r.row(s, kFirstListRow + n);
  // The frame's vertical line is three bytes of UTF-8.
  if (row.size() >= 3) row.erase(0, 3);
  while (!row.empty() && (row.back() == ' ' || row.back() == '\xe2' || row.back() == '\x94' ||
                          row.back() == '\x82')) {
    row.pop_back();
  }
  return row;
}

class ListWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.created()) << db_.error(); }
  TestDatabase db_{kItems};
};

TEST_F(ListWindowTest, OpenedOnTheFirstOfThreeRecords) {
  db_.work(TestDatabase::typed_pairs({{"a", "alpha"}, {"b", "bravo"}, {"c", "charlie"}}) + "F7\n");
  ProgramRun r = db_.work("Up\n<dump>\nDown\n<dump>\nEnter\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_EQ(list_line(r, 0, 0), "--- start of the list ---");
  EXPECT_EQ(list_line(r, 0, 1), "A");
  EXPECT_EQ(list_line(r, 0, 2), "B");
  EXPECT_EQ(list_line(r, 0, 3), "C");
  EXPECT_EQ(list_line(r, 0, 4), "--- end of the list ---");
  EXPECT_EQ(list_line(r, 0, 5), "");
  EXPECT_TRUE(r.shows(0, "Name  alpha")) << "the cursor line's record is shown behind";
  EXPECT_TRUE(r.shows(1, "Name  bravo")) << "Down moved the cursor to line 2";
  EXPECT_TRUE(r.shows(2, "Name  bravo")) << "Enter took it";
  EXPECT_TRUE(r.shows(2, "Viewing.")) << "the list closed";
}

TEST_F(ListWindowTest, SearchingOnTheNameIndex) {
  db_.work(TestDatabase::typed_pairs({{"a", "delta"}, {"b", "alpha"}, {"c", "charlie"}, {"d", "bravo"}}) + "F7\n");
  // On the name field the list walks index 2 (name, code).
  ProgramRun r =
      db_.work("Tab\nUp\nc\n<dump>\nBSpace\nb\n<dump>\nBSpace\nz\nz\n<dump>\nEnter\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 4u);
  EXPECT_TRUE(r.shows(0, "Name  charlie")) << "C reaches charlie";
  EXPECT_NE(r.row(0, kFirstListRow + 3).find("charlie"), std::string::npos) << "on the cursor line";
  EXPECT_TRUE(r.shows(1, "Name  bravo")) << "after Backspace, B reaches bravo";
  EXPECT_TRUE(r.shows(2, "Name  delta")) << "a text after every key: the last record";
  EXPECT_EQ(list_line(r, 2, 5), "--- end of the list ---");
  EXPECT_TRUE(r.shows(3, "Code  A ")) << "Enter took the last record";
}

TEST_F(ListWindowTest, HomePrefixesMoveSixLinesOrToTheEnds) {
  std::vector<std::pair<std::string, std::string>> list;
  for (int i = 1; i <= 20; ++i) {
    const std::string code = (i < 10 ? "0" : "") + std::to_string(i);
    list.push_back({code, "item " + code});
  }
  db_.work(TestDatabase::typed_pairs(list) + "F7\n");
  std::string to_ten;
  for (int i = 1; i < 10; ++i) to_ten += "PageDown\n";
  ProgramRun r = db_.work(to_ten + "Up\n<dump>\nHome\nUp\n<dump>\nHome\nDown\nPageDown\n<dump>\n"
                          "Home\nHome\nUp\n<dump>\nHome\nHome\nDown\n<dump>\nEscape\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 6u);
  EXPECT_TRUE(r.shows(0, "Code  10 "));
  EXPECT_TRUE(r.shows(1, "Code  04 ")) << "Home, Up: six lines";
  EXPECT_TRUE(r.shows(2, "Code  16 ")) << "Home, Down, then PgDn: twelve lines";
  EXPECT_TRUE(r.shows(3, "Code  01 ")) << "Home, Home, Up: the first record";
  EXPECT_EQ(list_line(r, 3, 0), "--- start of the list ---");
  EXPECT_TRUE(r.shows(4, "Code  20 ")) << "Home, Home, Down: the last record";
  EXPECT_EQ(list_line(r, 4, 5), "--- end of the list ---");
  EXPECT_TRUE(r.shows(5, "Code  10 ")) << "Esc shows the record of before";
}

TEST_F(ListWindowTest, DeletingFromTheListAsksAndRefills) {
  db_.work(TestDatabase::typed_pairs({{"a", "alpha"}, {"b", "bravo"}, {"c", "charlie"}}) + "F7\n");
  ProgramRun r = db_.work("Up\nDown\nDC\n<dump>\nn\n<dump>\nDC\ny\n<dump>\nEnter\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "Delete? (Y/N)")) << "message 123";
  // Refilled around the record at the cursor, on line 3.
  EXPECT_EQ(list_line(r, 1, 3), "B") << "no: nothing deleted";
  EXPECT_EQ(list_line(r, 1, 4), "C");
  EXPECT_EQ(list_line(r, 2, 3), "A");
  EXPECT_EQ(list_line(r, 2, 4), "C") << "yes: B is gone; the record that followed it";
  EXPECT_EQ(list_line(r, 2, 5), "--- end of the list ---");
  EXPECT_TRUE(r.shows(2, "Name  charlie")) << "the record that followed it";
  EXPECT_EQ(db_.records(), (std::vector<std::string>{"1\tA\talpha\t0000", "2\tC\tcharlie\t0000"}));
  EXPECT_TRUE(db_.problems().empty());
}

TEST(ListDeletion, DeletingInAListOfAnotherIndexThanThePanelsKeepsTheListOpen) {
  TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  // The customers' list by name (F8 on the name) while the panel walks
  // the numbers; deleting the first customer moves the last into its slot.
  ProgramRun r = db.work("F8\nS-F5\ny\n<dump>\nEnter\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_FALSE(r.shows(0, "Error number")) << "error 557 threw the user out";
  EXPECT_TRUE(r.shows(0, "Baker & Sons"));
  EXPECT_TRUE(r.shows(0, "Meadow Garden Centre"));
  EXPECT_FALSE(r.shows(0, "Harbour Tools Ltd")) << "deleted";
  EXPECT_TRUE(r.shows(1, "Name      Meadow Garden Centre"))
      << "the list went on from the name that followed the deleted one";
  EXPECT_EQ(db.records(1).size(), 2u);
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

TEST_F(ListWindowTest, NothingToListAndTheWholePanel) {
  db_.work(TestDatabase::typed_pairs({{"a", "alpha"}, {"b", "bravo"}}) + "F7\n");
  // Field 3 is in no index: message 99. Left shows the panel without the
  // list until a key.
  ProgramRun r = db_.work("Tab\nTab\nUp\n<dump>\nx\nBTab\nBTab\nUp\nDown\nLeft\n<dump>\nx\n<dump>\n"
                          "Escape\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "There is nothing to list here.")) << "message 99";
  EXPECT_TRUE(r.shows(1, "Name  bravo"));
  EXPECT_EQ(list_line(r, 1, 1), "") << "the list is hidden";
  EXPECT_EQ(list_line(r, 2, 2), "B") << "the next key brought it back";
}

TEST(ListWindowSearch, RightAlignedCodesAndTheNextKeyField) {
  TestDatabase db(R"(panel 1 CODES.DAT
window 1 2 70 6
text
 Code {1} Name {2}
end
field 1 A4 right
field 2 A10
index 1 keys 1 2
)");
  ASSERT_TRUE(db.created()) << db.error();
  db.work("5\nTab\nfive\nF7\nPageDown\nBTab\n12\nTab\nalpha\nF7\nPageDown\nBTab\n12\nTab\nbeta\nF7\n"
          "PageDown\nBTab\n123\nTab\nlast\nF7\nF7\n");
  ASSERT_EQ(db.records().size(), 4u);
  // "12" is right-justified like the codes: it reaches "  12", not " 123".
  ProgramRun r = db.work("Up\n1\n2\n<dump>\nTab\nb\n<dump>\nBSpace\nBSpace\n3\n<dump>\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "Code   12 Name alpha"));
  EXPECT_TRUE(r.shows(1, "Code   12 Name beta")) << "B on the name, within code 12";
  EXPECT_TRUE(r.shows(2, "Code    5 Name five")) << "back on the code: 3 is \"   3\", before \"   5\"";
}

TEST(ListWindowColumns, ATextListOfOneHundredTwentyColumnsIsCapped) {
  TestDatabase db(R"(panel 1 WIDE.DAT
window 1 2 70 6
text
 {1}
end
field 1 A40 columns 1 1 2 3
field 2 A40 at 1 2
field 3 A40 at 1 3
index 1 keys 1
)");
  ASSERT_TRUE(db.created()) << db.error();
  const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
  ProgramRun r =
      db.work(a + "\nTab\n" + b + "\nTab\n" + c + "\nF7\nTab\nUp\n<dump>\nEscape\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  // Three columns capped at 25 characters fill 77 of the 78 columns.
  EXPECT_EQ(list_line(r, 0, 1), std::string(25, 'a') + " " + std::string(25, 'b') + " " +
                                    std::string(25, 'c'));
}

constexpr char kCustomersAndOrders[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
 Number {1}
 Name   {2}
 Orders {3}
end
field 1 G9999 required
field 2 A20
field 3 marker
index 1 keys 1
link 3 panel 2 index 2 keys 1 start 2

panel 2 ORDERS.DAT "Orders"
window 1 2 70 8
text
 Order    {1}
 Customer {2}
end
field 1 G9999 required autonumber 1
field 2 G9999 required
index 1 keys 1
index 2 keys 2 1
link 2 panel 1 index 1 keys 2 start 2 window 0 30 0 30 columns 2
)";

TEST(RestrictedList, PageDownStopsAtTheLastRecordOfTheLink) {
  TestDatabase db(kCustomersAndOrders);
  ASSERT_TRUE(db.created()) << db.error();
  db.work("1\nTab\nFirst\nF7\nPageDown\nBTab\n2\nTab\nSecond\nF7\nF7\n");
  // Orders 1..8 for customer 1, 9..11 for customer 2.
  std::string orders = "Tab\n1\nF7\n";
  for (int i = 2; i <= 11; ++i) orders += "PageDown\n" + std::string(i <= 8 ? "1" : "2") + "\nF7\n";
  db.work(orders + "F7\n", 1);
  ASSERT_EQ(db.records(2).size(), 11u);
  // Customer 1, its orders through the marker, the list on the order
  // number (index 2 is the link's; its free key field is the order).
  ProgramRun r = db.work("Tab\nTab\nDown\nBTab\nUp\n<dump>\nPageDown\n<dump>\nPageDown\n<dump>\n"
                         "Enter\n<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 4u);
  EXPECT_TRUE(r.shows(0, "Order    0001"));
  EXPECT_TRUE(r.shows(1, "Order    0007"));
  EXPECT_TRUE(r.shows(2, "Order    0008")) << "PgDn stops at customer 1's last order";
  EXPECT_EQ(list_line(r, 2, 5), "--- end of the list ---");
  EXPECT_EQ(list_line(r, 2, 4), "0008");
  EXPECT_TRUE(r.shows(3, "Order    0008"));
}

TEST(MarkerList, AMarkersListHoldsOnlyTheRecordsItLeadsTo) {
  TestDatabase db(testing::demo_schema());
  ASSERT_TRUE(db.created()) << db.error();
  // Customer 1001's Orders marker (Down goes to it), then F8: its orders
  // only, without the customer column the restriction fixes.
  const ProgramRun r = db.work("Down\nF8\n<dump>\nEscape\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(r.shows(0, "005001")) << "the order of customer 1001";
  EXPECT_FALSE(r.shows(0, "005002")) << "another customer's order";
  EXPECT_FALSE(r.shows(0, "001001 005001")) << "the fixed customer column";
}

TEST(LinkedList, ChoosingALinkedRecordFillsTheLinkFieldsAndLinkWindowsFollow) {
  TestDatabase db(kCustomersAndOrders);
  ASSERT_TRUE(db.created()) << db.error();
  db.work("1\nTab\nFirst\nF7\nPageDown\nBTab\n2\nTab\nSecond\nF7\nPageDown\nBTab\n3\nTab\nThird\nF7\nF7\n");
  // A new order: on the customer field, F8 lists the customers; typing 3
  // finds the third, Enter takes its number into the order.
  ProgramRun r = db.work("Tab\n1\nF8\n<dump>\nDown\n<dump>\nEnter\n<dump>\nF7\n<dump>\nF7\n", 1);
  ASSERT_GE(r.screens.size(), 4u);
  EXPECT_TRUE(r.shows(0, "Name   First")) << "the list opens on the linked customer";
  EXPECT_EQ(list_line(r, 0, 1), "First") << "the link's columns";
  EXPECT_TRUE(r.shows(1, "Name   Second"));
  EXPECT_NE(r.row(2, 3).find("Customer\u2666" "0002"), std::string::npos)
      << "its key went into the link field: " << r.row(2, 3);
  EXPECT_TRUE(r.shows(2, "New record.")) << "back in the order, still new";
  EXPECT_EQ(db.records(2), (std::vector<std::string>{"1\t0001\t0002"}));
  // The link window right of the fields shows the linked customer's name.
  EXPECT_NE(r.row(2, 2).find("Second"), std::string::npos) << r.row(2, 2);
  EXPECT_NE(r.row(3, 2).find("Second"), std::string::npos) << "after storing";
}

// A damaged index: record 3's code is changed in the data file behind the
// index's back, so the index still files it under its old code and holds
// no entry at or after its new one.
TEST(DamagedIndex, AListFilledFromARecordItsIndexDoesNotHoldGivesError557) {
  TestDatabase db(std::string(kItems) + "record 1 A 2 alpha\nrecord 1 B 2 bravo\nrecord 1 C 2 charlie\n");
  ASSERT_TRUE(db.created()) << db.error();
  std::string data = testing::read_file(db.file("ITEMS.DAT"));
  // The data file: a 32-byte control record (the record length at byte
  // 26), then the records; the code is the first field.
  const size_t length = get_u16(reinterpret_cast<const uint8_t*>(data.data()) + 26);
  ASSERT_EQ(data.substr(32 + 2 * length, 6), "C     ");
  data[32 + 2 * length] = 'Z';
  std::ofstream(db.file("ITEMS.DAT"), std::ios::binary) << data;
  const std::string index = testing::read_file(db.file("DB.IND"));

  // The index leads from B to record 3, which the list is then filled
  // around.
  ProgramRun r = db.work("PageDown\nPageDown\n<dump>\nUp\n<dump>\nx\n<dump>\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "Code  Z ")) << "record 3 as the data file holds it";
  EXPECT_TRUE(r.shows(1, "Error number: 557"));
  EXPECT_EQ(list_line(r, 1, 1), "") << "no list was drawn";
  EXPECT_TRUE(r.shows(2, "Choose a database")) << "the main loop started again";
  EXPECT_EQ(testing::read_file(db.file("ITEMS.DAT")), data);
  EXPECT_EQ(testing::read_file(db.file("DB.IND")), index);
}

// Two link windows of one customer's orders: the first framed and filled
// from the first order, the second without a frame and filled from where
// it started the last time.
constexpr char kOrderWindows[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 76 6
text
 Number {1} {2}{3}
end
field 1 G99 required
field 2 marker
field 3 marker
index 1 keys 1
link 2 panel 2 index 2 keys 1 window 1 20 1 20
link 3 panel 2 index 2 keys 1 window 2 50 1 20
record 1 1
record 1 2

panel 2 ORDERS.DAT "Orders"
flags typing-new
window 1 2 70 6
text
 Order    {1}
 Customer {2}
end
field 1 G9999 required
field 2 G99 required
index 1 keys 1
index 2 keys 2 1
record 1 2 2 1
record 1 3 2 1
record 1 4 2 2
)";

TEST(LinkWindows, TheFrameAndTheStartKeptFromTheLastTime) {
  TestDatabase db(kOrderWindows);
  ASSERT_TRUE(db.created()) << db.error();
  // Customer 1; then order 1 for customer 1 (before the orders shown);
  // customer 1 again, customer 2, customer 1.
  ProgramRun r = db.work("<dump>\nF7\nDown\nEnter\n1\nTab\n1\nF7\nF7\nUp\nEnter\n<dump>\n"
                         "PageDown\n<dump>\nPageUp\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 4u);
  // The panel's origin is row 2, column 1: the first window's rectangle
  // starts at row 3, column 21, the second's at row 3, column 51.
  auto framed = [&](size_t s, size_t line) { return r.cells(s, 4 + line, 21, 5); };
  auto plain = [&](size_t s, size_t line) { return r.cells(s, 3 + line, 51, 5); };
  EXPECT_EQ(r.cells(0, 3, 21, 2), "┌─") << "the frame on the rectangle's edge";
  EXPECT_EQ(r.cells(0, 24, 21, 2), "└─") << "down to the last row";
  EXPECT_EQ(framed(0, 0), "│0002") << "the records inside it";
  EXPECT_EQ(framed(0, 1), "│0003");
  EXPECT_EQ(framed(0, 2), "│");
  EXPECT_EQ(r.cells(0, 3, 50, 1), "") << "no frame";
  EXPECT_EQ(plain(0, 0), "0002");
  EXPECT_EQ(plain(0, 1), "0003");

  EXPECT_EQ(framed(1, 0), "│0001") << "filled from the first order";
  EXPECT_EQ(framed(1, 1), "│0002");
  EXPECT_EQ(framed(1, 2), "│0003");
  EXPECT_EQ(plain(1, 0), "0002") << "filled from where it started before";
  EXPECT_EQ(plain(1, 1), "0003");
  EXPECT_EQ(plain(1, 2), "");

  EXPECT_EQ(framed(2, 0), "│0004") << "customer 2";
  EXPECT_EQ(plain(2, 0), "0004");
  EXPECT_EQ(plain(2, 1), "");

  EXPECT_EQ(plain(3, 0), "0001") << "customer 1 again: the last start was customer 2's";
  EXPECT_EQ(plain(3, 1), "0002");
  EXPECT_EQ(plain(3, 2), "0003");
}

}  // namespace
}  // namespace zq
