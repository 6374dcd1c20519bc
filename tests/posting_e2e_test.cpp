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

}  // namespace
}  // namespace zq
