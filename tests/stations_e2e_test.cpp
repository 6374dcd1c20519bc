// Stations sharing a database: two programs storing, changing and
// deleting at once, and programs killed at random points while they do.
// Afterwards the database must be sound, every completed store there and
// every account's balance the sum of its entries' postings.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

constexpr char kLedger[] = R"(panel 1 ENTRIES.DAT "Entries"
flags typing-new
window 1 2 70 8
text
 Tag     {1}
 Account {2}
 Amount  {3}
end
field 1 U7 required
field 2 G9
field 3 G-ZZZZ9 post add 2 2
index 1 keys 1
index 2 keys 2 1
link 2 panel 2 index 1 keys 2

panel 2 ACCOUNTS.DAT "Accounts"
window 1 2 70 6
text
 Account {1} Balance {2}
end
field 1 G9 required
field 2 G-ZZZZZZ9
index 1 keys 1
)";

constexpr int kAccounts = 5;

struct Entry {
  int account = 0;
  int amount = 0;
  bool operator==(const Entry&) const = default;
};
using Entries = std::map<std::string, Entry>;

// What differs between two sets of entries, for failure messages.
std::string difference(const Entries& got, const Entries& want) {
  std::string out;
  auto show = [](const Entry& e) { return std::to_string(e.account) + "/" + std::to_string(e.amount); };
  for (const auto& [tag, e] : want) {
    auto g = got.find(tag);
    if (g == got.end()) out += " missing " + tag + " " + show(e);
    else if (!(g->second == e)) out += " " + tag + " is " + show(g->second) + " not " + show(e);
  }
  for (const auto& [tag, e] : got) {
    if (!want.count(tag)) out += " extra " + tag + " " + show(e);
  }
  return out;
}

// A station's work: new entries, changes of their amounts, deletions, one
// step a time; the keys and the entries they leave.
class StationScript {
 public:
  StationScript(int station, uint32_t seed) : station_(station), rng_(seed) {}

  // Keys of one more step, and (for the kill test) a snapshot after it.
  std::string step(bool dump = false) {
    std::string keys;
    const int choice = static_cast<int>(rng_() % 10);
    if (entries_.empty() || choice < 5) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "P%d-%04d", station_, ++serial_);
      const Entry e{1 + static_cast<int>(rng_() % kAccounts), 1 + static_cast<int>(rng_() % 999)};
      entries_[tag] = e;
      keys = std::string(tag) + "\nTab\n" + std::to_string(e.account) + "\nTab\n" +
             std::to_string(e.amount) + "\nF7\nTab\n";
      last_ = tag;
    } else {
      auto it = entries_.begin();
      std::advance(it, static_cast<long>(rng_() % entries_.size()));
      last_ = it->first;
      keys = "Up\n" + it->first + "\nEnter\n";
      if (choice < 8) {
        it->second.amount = 1 + static_cast<int>(rng_() % 999);
        keys += "F6\nTab\nTab\n" + std::to_string(it->second.amount) + "\nF7\nTab\n";
      } else {
        keys += "S-F5\ny\n";
        entries_.erase(it);
      }
    }
    if (dump) keys += "<dump>\n";
    return keys;
  }

  const Entries& entries() const { return entries_; }
  // The tag the last step worked on.
  const std::string& last() const { return last_; }

 private:
  int station_;
  std::mt19937 rng_;
  int serial_ = 0;
  Entries entries_;
  std::string last_;
};

class StationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.created()) << db_.error();
    std::string keys;
    for (int a = 1; a <= kAccounts; ++a) keys += (a > 1 ? "PageDown\n" : "") + std::to_string(a) + "\nF7\n";
    db_.work(keys + "F7\n", 1);
    ASSERT_EQ(db_.records(2).size(), static_cast<size_t>(kAccounts));
  }

  // The entries as stored: tag -> account and amount.
  Entries stored_entries() {
    Entries out;
    for (const std::string& line : db_.records(1)) {
      std::istringstream in(line);
      std::string number, tag, account, amount;
      std::getline(in, number, '\t');
      std::getline(in, tag, '\t');
      std::getline(in, account, '\t');
      std::getline(in, amount, '\t');
      out[tag] = {std::stoi(account), std::stoi(amount)};
    }
    return out;
  }
  // The balance of each account, and what its entries add up to.
  void expect_balances_match(const Entries& entries) {
    std::map<int, int> sums;
    for (const auto& [tag, e] : entries) sums[e.account] += e.amount;
    for (const std::string& line : db_.records(2)) {
      const int account = std::stoi(line.substr(line.find('\t') + 1));
      const int balance = std::stoi(line.substr(line.rfind('\t') + 1));
      EXPECT_EQ(balance, sums[account]) << "account " << account;
    }
  }

  TestDatabase db_{kLedger};
};

TEST_F(StationsTest, TwoStationsWorkingAtOnceLeaveEverythingRight) {
  const int steps = 1000;
  StationScript one(1, 1101), two(2, 2202);
  std::string keys_one = TestDatabase::opening(), keys_two = TestDatabase::opening();
  for (int i = 0; i < steps; ++i) {
    keys_one += one.step();
    keys_two += two.step();
  }
  const std::string program = testing::built_program("zq26yu");
  const std::vector<std::string> args = {"/D=" + db_.path()};
  testing::StartedProgram a = testing::start_program(program, args, keys_one + "F7\nF7\n", db_.path(), {}, "1");
  testing::StartedProgram b = testing::start_program(program, args, keys_two + "F7\nF7\n", db_.path(), {}, "2");
  ProgramRun ra = testing::finish_program(a, 120);
  ProgramRun rb = testing::finish_program(b, 120);
  ASSERT_EQ(ra.exit_code, 0) << ra.standard_error;
  ASSERT_EQ(rb.exit_code, 0) << rb.standard_error;

  Entries expected = one.entries();
  expected.insert(two.entries().begin(), two.entries().end());
  const Entries stored = stored_entries();
  EXPECT_EQ(difference(stored, expected), "") << "every entry as its station left it";
  expect_balances_match(stored);
  const std::vector<std::string> problems = db_.problems();
  EXPECT_TRUE(problems.empty()) << problems[0];
}

}  // namespace
}  // namespace zq
