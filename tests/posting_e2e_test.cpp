// Posting through the real program: an order line's amount carried into its
// customer's balance as lines are stored, changed, moved and deleted, and
// on along a chain of posting fields.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/coding.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// Lines post their amount into the customer's balance and, through the
// same link, take their payment off it; the amount's second target is a
// derived field, which is left alone.
constexpr char kLedger[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
 Number  {1}
 Balance {2}
 Net     {3}
end
field 1 G99 required
field 2 G-ZZZ9
field 3 G-ZZZ9 derived calc "{2} * 2"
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
field 3 G-ZZZ9 post add 2 2 post add 2 3
field 4 G-ZZZ9 post subtract 2 2
index 1 keys 1
link 2 panel 1 index 1 keys 2
)";

// How often a data file was written: its change counter (control record
// byte 16), raised by every flush.
uint32_t flushes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(32, '\0');
  in.read(head.data(), 32);
  return get_u32(reinterpret_cast<const uint8_t*>(head.data()) + 16);
}

class PostingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.created()) << db_.error();
    db_.work("1\nF7\nPageDown\n2\nF7\nF7\n");
    ASSERT_EQ(db_.records(1), (std::vector<std::string>{"1\t01\t    0", "2\t02\t    0"}));
  }
  // The balances of customers 1 and 2.
  std::vector<std::string> balances() {
    std::vector<std::string> out;
    for (const std::string& r : db_.records(1)) out.push_back(r.substr(r.rfind('\t') + 1));
    return out;
  }
  // Works in the lines panel.
  ProgramRun lines(const std::string& keys) { return db_.work(keys + "F7\n", 1); }

  TestDatabase db_{kLedger};
};

TEST_F(PostingTest, StoringChangingMovingAndDeletingALine) {
  lines("1\nTab\n1\nTab\n10\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"   10", "    0"})) << "a new line adds 10";

  lines("F6\nTab\nTab\n15\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"   15", "    0"})) << "10 to 15 adds 5";

  lines("F6\nTab\nTab\nTab\n4\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"   11", "    0"})) << "a payment is subtracted";

  // Amount and payment change together: one store of the customer.
  const uint32_t before = flushes(db_.file("CUST.DAT"));
  lines("F6\nTab\nTab\n20\nTab\n6\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"   14", "    0"}));
  EXPECT_EQ(flushes(db_.file("CUST.DAT")), before + 1) << "both fields posted in one store";

  lines("F6\nTab\n2\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"    0", "   14"}))
      << "moved to customer 2: taken off 1, added to 2";

  lines("S-F5\ny\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"    0", "    0"})) << "deleting takes it back";
  EXPECT_TRUE(db_.records(2).empty());
  EXPECT_TRUE(db_.problems().empty());
}

TEST_F(PostingTest, APaymentAloneReversesEverything) {
  lines("1\nTab\n2\nTab\nTab\n7\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"    0", "   -7"}));
  lines("F6\nTab\nTab\nTab\n3\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"    0", "   -3"}));
  lines("F6\nTab\n1\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"   -3", "    0"}));
  lines("S-F5\ny\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"    0", "    0"}));
}

TEST_F(PostingTest, DeletingEveryLineAtOnceWithAndWithoutTakingBack) {
  lines("1\nTab\n1\nTab\n10\nF7\nPageDown\nBTab\nBTab\n2\nTab\n2\nTab\n5\nF7\n"
        "PageDown\nBTab\nBTab\n3\nTab\n1\nTab\n7\nF7\n");
  ASSERT_EQ(balances(), (std::vector<std::string>{"   17", "    5"}));
  ProgramRun r = lines("M-F5\n<dump>\n1\n<dump>\ny\n<dump>\ny\n<dump>\nx\n");
  ASSERT_GE(r.screens.size(), 4u);
  EXPECT_TRUE(r.shows(0, "delete every record of this panel")) << "screen 50";
  EXPECT_TRUE(r.shows(1, "Delete? (Y/N)"));
  EXPECT_TRUE(r.shows(2, "Take those values back?")) << "screen 274";
  EXPECT_TRUE(r.shows(3, "The records are deleted.")) << "message 91";
  EXPECT_TRUE(db_.records(2).empty());
  EXPECT_EQ(balances(), (std::vector<std::string>{"    0", "    0"}));
  // Without taking them back the balances stay.
  lines("1\nTab\n1\nTab\n10\nF7\n");
  lines("M-F5\n1\ny\nn\nx\n");
  EXPECT_TRUE(db_.records(2).empty());
  EXPECT_EQ(balances(), (std::vector<std::string>{"   10", "    0"}));
  EXPECT_TRUE(db_.problems().empty());
}

TEST_F(PostingTest, ALineWithoutItsCustomerPostsNothing) {
  lines("1\nTab\n9\nTab\n10\nF7\n");
  EXPECT_EQ(balances(), (std::vector<std::string>{"    0", "    0"}));
  EXPECT_EQ(db_.records(2), (std::vector<std::string>{"1\t01\t09\t   10\t    0"}));
}

TEST(PostingWorkList, SixtyEntriesOfOneFieldAreAllPosted) {
  // More items than the work list holds at once (512 bytes, about 50).
  std::string posts;
  for (int i = 0; i < 60; ++i) posts += " post add 1 2";
  TestDatabase db(std::string(R"(panel 1 CUST.DAT
window 1 2 70 6
text
 Number {1} Balance {2}
end
field 1 G99
field 2 G-ZZZZ9
index 1 keys 1

panel 2 LINES.DAT
window 1 2 70 6
text
 Customer {1} Amount {2}
end
field 1 G99
field 2 G-ZZZ9)") + posts + R"(
index 1 keys 1
link 1 panel 1 index 1 keys 1
)");
  ASSERT_TRUE(db.created()) << db.error();
  db.work("1\nF7\nF7\n");
  db.work("1\nTab\n3\nF7\nF7\n", 1);
  EXPECT_EQ(db.records(1), (std::vector<std::string>{"1\t01\t   180"})) << "60 times 3";
  db.work("S-F5\ny\nF7\n", 1);
  EXPECT_EQ(db.records(1), (std::vector<std::string>{"1\t01\t     0"}));
}

// Lines post into their account's balance, and the balance is itself a
// posting field: accounts post into their group's total.
constexpr char kChain[] = R"(panel 1 LINES.DAT "Lines"
window 1 2 70 6
text
 Line {1} Account {2} Amount {3}
end
field 1 G99 required
field 2 G99
field 3 G-ZZZ9 post add 2 2
index 1 keys 1
link 2 panel 2 index 1 keys 2

panel 2 ACCOUNTS.DAT "Accounts"
window 1 2 70 6
text
 Account {1} Balance {2} Group {3}
end
field 1 G99 required
field 2 G-ZZZ9 post add 3 2
field 3 G99
index 1 keys 1
link 3 panel 3 index 1 keys 3
record 1 1 3 1
record 1 2 3 2

panel 3 GROUPS.DAT "Groups"
window 1 2 70 6
text
 Group {1} Total {2}
end
field 1 G99 required
field 2 G-ZZZ9
index 1 keys 1
record 1 1
record 1 2
)";

TEST(PostingChain, AStoreReachesTheTargetOfItsTarget) {
  TestDatabase db(kChain);
  ASSERT_TRUE(db.created()) << db.error();
  // The balances of accounts 1 and 2, then the totals of groups 1 and 2:
  // the second field of each record.
  auto totals = [&] {
    std::vector<std::string> out;
    for (int panel : {2, 3}) {
      for (const std::string& r : db.records(panel)) {
        const size_t start = r.find('\t', r.find('\t') + 1) + 1;
        out.push_back(r.substr(start, r.find('\t', start) - start));
      }
    }
    return out;
  };
  ASSERT_EQ(totals(), (std::vector<std::string>{"    0", "    0", "    0", "    0"}));
  db.work("1\nTab\n1\nTab\n10\nF7\nF7\n");
  EXPECT_EQ(totals(), (std::vector<std::string>{"   10", "    0", "   10", "    0"}))
      << "a new line: its account and the account's group";
  db.work("F6\nTab\nTab\n15\nF7\nF7\n");
  EXPECT_EQ(totals(), (std::vector<std::string>{"   15", "    0", "   15", "    0"}))
      << "10 to 15: the difference all along the chain";
  db.work("F6\nTab\n2\nF7\nF7\n");
  EXPECT_EQ(totals(), (std::vector<std::string>{"    0", "   15", "    0", "   15"}))
      << "moved to account 2, in group 2";
  db.work("S-F5\ny\nF7\n");
  EXPECT_EQ(totals(), (std::vector<std::string>{"    0", "    0", "    0", "    0"}));
  EXPECT_TRUE(db.problems().empty());
}

// A customer's number field leads to its lines (index 2: customer, line);
// a line posts its amount into the balance of the customer it names, and
// the customer posts its balance into its region's total in turn.
constexpr char kAccounts[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
 Number  {1}
 Name    {2}
 Balance {3}
 Region  {4}
end
field 1 G99
field 2 A10 required
field 3 G-ZZZ9 post add 4 2
field 4 G9 initial "1" timing 1
index 1 keys 1
index 2 keys 2
link 1 panel 2 index 2 keys 1
link 4 panel 3 index 1 keys 4
record 1 1 2 Bob 4 1
record 1 2 2 Cid 4 1

panel 2 LINES.DAT "Lines"
window 1 2 70 8
text
 Line     {1}
 Customer {2}
 Amount   {3}
end
field 1 G99 required
field 2 G99
field 3 G-ZZZ9 post add 2 3
index 1 keys 1
index 2 keys 2 1
link 2 panel 1 index 1 keys 2

panel 3 REGIONS.DAT "Regions"
window 1 2 70 8
text
 Region {1} Total {2}
end
field 1 G9
field 2 G-ZZZZ9
index 1 keys 1
record 1 1
)";

// The customer is being entered or edited when the user follows its link
// to its lines and stores a line there: the line's amount and what the
// user typed into the customer both reach the stored customer (and, once,
// its region), and the customer shown on coming back is the stored one,
// so that storing or changing it later neither takes the amount back nor
// adds it twice.
TEST(PostingIntoAnOpenPanel, TheLineReachesTheCustomerBeingEnteredOrEdited) {
  // From the customer's number field: its lines, where line 1 of amount
  // 10 is stored (its customer as the link gave it, or `customer` typed
  // over it), then back.
  auto line_of = [](const std::string& customer) {
    return "Down\nx\n1\nTab\n" + (customer.empty() ? "" : customer + "\n") +
           "Tab\n10\nF7\nF7\n<dump>\n";
  };
  const std::string start_new = "PageDown\nPageDown\n3\nTab\n";
  const std::string edit_bob = "F6\nTab\n";
  struct Case {
    const char* what;
    std::string keys;
    // On coming back to the customer: the status line and its balance.
    const char* shown;
    const char* balance;
    std::vector<std::string> customers;
    std::string line;
  };
  const std::vector<std::string> untouched = {"1\t01\tBob\t    0\t1", "2\t02\tCid\t    0\t1"};
  const Case cases[] = {
      {"a new customer is stored with the amount",
       start_new + "Ann\nBTab\n" + line_of("") + "F7\n", "Viewing.", "Balance    10",
       {untouched[0], untouched[1], "3\t03\tAnn\t   10\t1"}, "1\t01\t03\t   10"},
      {"a new customer that cannot be stored yet keeps the amount",
       start_new + "BTab\n" + line_of("") + "Tab\nAnn\nF7\nF7\n", "This field must be filled in.",
       "Balance    10", {untouched[0], untouched[1], "3\t03\tAnn\t   10\t1"}, "1\t01\t03\t   10"},
      // Refused for another customer's name while the line's store holds
      // the lock: said once the user is back, not while the lock is held.
      {"a new customer refused for a stored key keeps the amount",
       start_new + "Bob\nBTab\n" + line_of("") + "x\nTab\nAnn\nF7\nF7\n", "A record with the same key",
       "Balance    10", {untouched[0], untouched[1], "3\t03\tAnn\t   10\t1"}, "1\t01\t03\t   10"},
      {"the customer being edited is stored with the typing and the amount",
       edit_bob + "Bobby\nBTab\n" + line_of("") + "F7\n", "Viewing.", "Balance    10",
       {"1\t01\tBobby\t   10\t1", untouched[1]}, "1\t01\t01\t   10"},
      {"a balance typed into the customer is kept and the amount added to it",
       edit_bob + "Tab\n100\nBTab\nBTab\n" + line_of("") + "F7\n", "Viewing.", "Balance   110",
       {"1\t01\tBob\t  110\t1", untouched[1]}, "1\t01\t01\t   10"},
      {"a line of another customer leaves the edit alone",
       edit_bob + "Bobby\nBTab\n" + line_of("2") + "F7\nF7\n", "Editing.", "Balance     0",
       {"1\t01\tBobby\t    0\t1", "2\t02\tCid\t   10\t1"}, "1\t01\t02\t   10"},
      {"an edit that cannot be stored yet gets the amount as the stored customer does",
       "F6\n2\nTab\nTab\n100\nBTab\nBTab\n" + line_of("1") + "1\nF7\nF7\n", "Editing.",
       "Balance   110", {"1\t01\tBob\t  110\t1", untouched[1]}, "1\t01\t01\t   10"},
  };
  // Column n of each record.
  auto column = [](const std::vector<std::string>& records, int n) {
    std::vector<std::string> out;
    for (const std::string& r : records) {
      size_t at = 0;
      for (int i = 0; i < n; ++i) at = r.find('\t', at) + 1;
      out.push_back(r.substr(at, r.find('\t', at) - at));
    }
    return out;
  };
  auto total = [](const std::vector<std::string>& numbers) {
    int sum = 0;
    for (const std::string& n : numbers) sum += std::stoi(n);
    return sum;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db(kAccounts);
    ASSERT_TRUE(db.created()) << db.error();
    ProgramRun r = db.work(c.keys);
    ASSERT_FALSE(r.screens.empty());
    std::string first;
    for (const std::string& row : r.screens[0]) first += row + "\n";
    EXPECT_TRUE(r.shows(0, c.shown) && r.shows(0, c.balance)) << first;
    EXPECT_EQ(db.records(2), std::vector<std::string>{c.line});
    EXPECT_EQ(db.records(1), c.customers);
    EXPECT_EQ(total(column(db.records(3), 2)), total(column(c.customers, 3))) << "region";
    // A later change of the first customer keeps every balance as it is.
    db.work("F6\nTab\nEve\nF7\nF7\n");
    EXPECT_EQ(column(db.records(1), 3), column(c.customers, 3));
    EXPECT_EQ(column(db.records(1), 2).at(0), "Eve");
    EXPECT_EQ(total(column(db.records(3), 2)), total(column(c.customers, 3))) << "region";
    EXPECT_TRUE(db.problems().empty());
  }
}

// A panel that links to itself: following its marker opens it once more.
constexpr char kDeep[] = R"(panel 1 DEEP.DAT "Deep"
window 1 2 70 6
text
 Key {1} Account {2} Amount {3} Next {4}
end
field 1 G99
field 2 G99
field 3 G-ZZZ9 post add 2 2
field 4 marker
index 1 keys 1
link 2 panel 2 index 1 keys 2
link 4 panel 1 index 1 keys 1

panel 2 ACCOUNTS.DAT "Accounts"
window 1 2 70 6
text
 Account {1} Balance {2}
end
field 1 G99
field 2 G-ZZZ9
index 1 keys 1
)";

TEST(PostingDepth, NothingIsPostedWithTwelvePanelsOpen) {
  TestDatabase db(kDeep);
  ASSERT_TRUE(db.created()) << db.error();
  db.work("1\nF7\nF7\n", 1);
  db.work("1\nTab\n1\nF7\nF7\n");
  auto balance = [&] { return db.records(2).at(0); };
  ASSERT_EQ(balance(), "1\t01\t    0");
  // n - 1 follows of the marker leave n panels open; the record is then
  // changed there.
  auto change_at_depth = [&](int open, const std::string& amount) {
    std::string keys;
    for (int i = 1; i < open; ++i) keys += "Tab\nTab\nTab\nDown\n";
    keys += "F6\nTab\nTab\n" + amount + "\nF7\n";
    for (int i = 0; i < open; ++i) keys += "F7\n";
    db.work(keys);
  };
  change_at_depth(11, "10");
  EXPECT_EQ(balance(), "1\t01\t   10") << "with 11 panels open the account is one more";
  change_at_depth(12, "15");
  EXPECT_EQ(balance(), "1\t01\t   10") << "with 12 open nothing is posted";
  EXPECT_EQ(db.records(1).at(0), "1\t01\t01\t   15") << "the line itself is stored";
}

// Lines with a number drawn automatically, a value calculated when the
// line is stored, and the amount posted into the customer's balance; the
// customers come with the schema.
constexpr char kNumberedLedger[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
 Number  {1}
 Balance {2}
end
field 1 G99 required
field 2 G-ZZZ9
index 1 keys 1
record 1 "1"
record 1 "2"

panel 2 LINES.DAT "Lines"
window 1 2 70 8
text
 Customer {1}
 Amount   {2}
 Doubled  {3}
 Line     {4}
end
field 1 G99 required
field 2 G-ZZZ9 post add 1 2
field 3 G-ZZZZ9 protected timing 2 calc "{2} * 2"
field 4 G999 protected autonumber 100
index 1 keys 4
link 1 panel 1 index 1 keys 1
)";

TEST(RecordLines, StoreTheSameRecordsAsTypingThem) {
  // Only what a user types: no number, no calculated value, no balance.
  TestDatabase from_schema(std::string(kNumberedLedger) +
                           "record 1 \"1\" 2 \"10\"\nrecord 1 \"2\" 2 \"5\"\nrecord 1 \"1\" 2 \"7\"\n");
  TestDatabase typed{kNumberedLedger};
  ASSERT_TRUE(from_schema.created()) << from_schema.error();
  ASSERT_TRUE(typed.created()) << typed.error();
  typed.work("1\nTab\n10\nF7\nPageDown\nBTab\n2\nTab\n5\nF7\nPageDown\nBTab\n1\nTab\n7\nF7\nF7\n",
             1);

  const std::vector<std::string> lines = {"1\t01\t   10\t    20\t100",
                                          "2\t02\t    5\t    10\t101",
                                          "3\t01\t    7\t    14\t102"};
  EXPECT_EQ(typed.records(2), lines);
  EXPECT_EQ(from_schema.records(2), lines);
  EXPECT_EQ(typed.records(1), (std::vector<std::string>{"1\t01\t   17", "2\t02\t    5"}));
  EXPECT_EQ(from_schema.records(1), typed.records(1));
  EXPECT_TRUE(from_schema.problems().empty());
  EXPECT_TRUE(typed.problems().empty());
}

}  // namespace
}  // namespace zq
