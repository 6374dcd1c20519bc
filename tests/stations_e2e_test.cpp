// Stations sharing a database: two programs storing, changing and
// deleting at once, and programs killed at random points while they do.
// Afterwards the database must be sound, every completed store there and
// every account's balance the sum of its entries' postings (a stopped
// store with all its postings, or none of it).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// Entries post their amounts into their accounts' balances. Index 2 holds
// the account, so moving an entry to another account changes a key.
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
using Balances = std::map<int, int>;

std::string show(const Entry& e) { return std::to_string(e.account) + "/" + std::to_string(e.amount); }

// What differs between two sets of entries, for failure messages.
std::string difference(const Entries& got, const Entries& want) {
  std::string out;
  for (const auto& [tag, e] : want) {
    auto g = got.find(tag);
    if (g == got.end()) {
      out += " missing " + tag + " " + show(e);
    } else if (!(g->second == e)) {
      out += " " + tag + " is " + show(g->second) + " not " + show(e);
    }
  }
  for (const auto& [tag, e] : got) {
    if (!want.count(tag)) out += " extra " + tag + " " + show(e);
  }
  return out;
}

// One step of a station: its keys and what it does to one entry.
struct Step {
  std::string keys;
  std::string tag;
  std::optional<Entry> before, after;

  // The changes of balances the step posts, in the order they are made
  // (what was taken back first).
  std::vector<std::pair<int, int>> postings() const {
    std::vector<std::pair<int, int>> out;
    if (before && after && before->account == after->account) {
      out.push_back({after->account, after->amount - before->amount});
      return out;
    }
    if (before) out.push_back({before->account, -before->amount});
    if (after) out.push_back({after->account, after->amount});
    return out;
  }
};

// A station's work on the entries: new ones, changes of their amounts or
// accounts, deletions. Entries are found through the list window by tag.
class StationScript {
 public:
  StationScript(std::string prefix, uint32_t seed, Entries entries = {})
      : prefix_(std::move(prefix)), rng_(seed), entries_(std::move(entries)) {}

  Step next(bool dump = false) {
    Step s;
    const int choice = static_cast<int>(rng_() % 10);
    if (entries_.empty() || choice < 4) {
      // Tags are 7 characters: the prefix, then the serial number.
      std::string serial = std::to_string(++serial_);
      serial.insert(0, 7 - prefix_.size() - std::min(serial.size(), 7 - prefix_.size()), '0');
      s.tag = prefix_ + serial;
      s.after = Entry{random_account(), random_amount()};
      s.keys = s.tag + "\nTab\n" + std::to_string(s.after->account) + "\nTab\n" +
               std::to_string(s.after->amount) + "\nF7\nTab\n";
    } else {
      auto it = entries_.begin();
      std::advance(it, static_cast<long>(rng_() % entries_.size()));
      s.tag = it->first;
      s.before = it->second;
      s.keys = "Up\n" + s.tag + "\nEnter\n";
      if (choice < 7) {
        s.after = Entry{s.before->account, random_amount()};
        s.keys += "F6\nTab\nTab\n" + std::to_string(s.after->amount) + "\nF7\nTab\n";
      } else if (choice < 8) {
        s.after = Entry{1 + s.before->account % kAccounts, s.before->amount};
        s.keys += "F6\nTab\n" + std::to_string(s.after->account) + "\nF7\nTab\nTab\n";
      } else {
        s.keys += "S-F5\ny\n";
      }
    }
    if (s.after) {
      entries_[s.tag] = *s.after;
    } else {
      entries_.erase(s.tag);
    }
    if (dump) s.keys += "<dump>\n";
    return s;
  }

  const Entries& entries() const { return entries_; }

 private:
  int random_account() { return 1 + static_cast<int>(rng_() % kAccounts); }
  int random_amount() { return 1 + static_cast<int>(rng_() % 999); }

  std::string prefix_;
  std::mt19937 rng_;
  int serial_ = 0;
  Entries entries_;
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

  // The entries as stored: tag -> account and amount, and their record
  // numbers.
  Entries stored_entries(std::map<std::string, int>* numbers = nullptr) {
    Entries out;
    for (const std::string& line : db_.records(1)) {
      std::istringstream in(line);
      std::string number, tag, account, amount;
      std::getline(in, number, '\t');
      std::getline(in, tag, '\t');
      std::getline(in, account, '\t');
      std::getline(in, amount, '\t');
      out[tag] = {std::stoi(account), std::stoi(amount)};
      if (numbers) (*numbers)[tag] = std::stoi(number);
    }
    return out;
  }
  Balances balances() {
    Balances out;
    for (const std::string& line : db_.records(2)) {
      out[std::stoi(line.substr(line.find('\t') + 1))] = std::stoi(line.substr(line.rfind('\t') + 1));
    }
    return out;
  }
  static Balances sums(const Entries& entries) {
    Balances out;
    for (int a = 1; a <= kAccounts; ++a) out[a] = 0;
    for (const auto& [tag, e] : entries) out[e.account] += e.amount;
    return out;
  }

  TestDatabase db_{kLedger};
};

TEST_F(StationsTest, TwoStationsWorkingAtOnceLeaveEverythingRight) {
  const int steps = 1000;
  StationScript one("P1-", 1101), two("P2-", 2202);
  std::string keys_one = TestDatabase::opening(), keys_two = TestDatabase::opening();
  for (int i = 0; i < steps; ++i) {
    keys_one += one.next().keys;
    keys_two += two.next().keys;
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
  EXPECT_EQ(balances(), sums(stored)) << "every posting made once";
  const std::vector<std::string> problems = db_.problems();
  EXPECT_TRUE(problems.empty()) << problems[0];
}

// ---- A station reading while another stores -------------------------------------------

// Records long enough that many lie across two blocks of the data file;
// a station storing keeps the two values of each record equal.
constexpr char kWide[] = R"(panel 1 WIDE.DAT "Wide"
window 1 2 78 8
text
 Tag  {1}
 A    {2}
 Fill {3}
 B    {4}
end
field 1 U3 required
field 2 G999999
field 3 U60
field 4 G999999
index 1 keys 1
)";

TEST(ReadingStationTest, AStationReadingWhileAnotherStoresSeesEveryRecordWholeAndCurrent) {
  TestDatabase db(kWide);
  ASSERT_TRUE(db.created()) << db.error();
  const int records = 10, passes = 6;
  auto tag = [](int k) { return std::string(k < 10 ? "R0" : "R") + std::to_string(k); };
  auto value = [](int pass, int k) { return 100 * pass + k; };
  std::string keys;
  for (int k = 1; k <= records; ++k) {
    keys += (k > 1 ? "PageDown\n" : "") + tag(k) + "\nTab\n0\nTab\n" + std::string(60, 'F') + "\nTab\n0\nF7\nTab\n";
  }
  db.work(keys + "F7\n");
  ASSERT_EQ(db.records().size(), static_cast<size_t>(records));

  // The writer changes every record once, says so, and goes on.
  std::string writer = TestDatabase::opening();
  for (int pass = 1; pass <= passes; ++pass) {
    for (int k = 1; k <= records; ++k) {
      const std::string v = std::to_string(value(pass, k));
      writer += "Up\n" + tag(k) + "\nEnter\nF6\nTab\n" + v + "\nTab\nTab\n" + v + "\nF7\nTab\n";
    }
    if (pass == 1) writer += "<dump>\n";
  }
  // The reader has its first record from before the writer's changes,
  // then walks the records up and down.
  const std::string go = db.file("go");
  std::string reader = TestDatabase::opening() + "<wait " + go + ">\n";
  for (int round = 0; round < 4; ++round) {
    for (int i = 1; i < records; ++i) reader += "PageDown\n<dump>\n";
    for (int i = 1; i < records; ++i) reader += "PageUp\n<dump>\n";
  }
  const std::string program = testing::built_program("zq26yu");
  const std::vector<std::string> args = {"/D=" + db.path()};
  testing::StartedProgram w = testing::start_program(program, args, writer + "F7\nF7\n", db.path(), {}, "w");
  testing::StartedProgram r = testing::start_program(program, args, reader + "F7\nF7\n", db.path(), {}, "r");
  ASSERT_TRUE(testing::wait_for_snapshot(w, 1));
  { std::ofstream(go.c_str()) << ""; }
  const ProgramRun rr = testing::finish_program(r, 120);
  const ProgramRun rw = testing::finish_program(w, 120);
  ASSERT_EQ(rr.exit_code, 0) << rr.standard_error;
  ASSERT_EQ(rw.exit_code, 0) << rw.standard_error;

  static const std::regex tag_shown(R"(Tag +R(\d\d))"), a_shown(R"(\bA +(\d{6}))"), b_shown(R"(\bB +(\d{6}))");
  ASSERT_EQ(rr.screens.size(), static_cast<size_t>(4 * 2 * (records - 1) + 1));
  for (size_t n = 0; n + 1 < rr.screens.size(); ++n) {
    std::string screen;
    for (const std::string& row : rr.screens[n]) screen += row + "\n";
    std::smatch t, a, b;
    ASSERT_TRUE(std::regex_search(screen, t, tag_shown) && std::regex_search(screen, a, a_shown) &&
                std::regex_search(screen, b, b_shown))
        << "snapshot " << n << ":\n" << screen;
    const int k = std::stoi(t[1]);
    EXPECT_EQ(a[1], b[1]) << "snapshot " << n << ": record " << k << " shown half changed";
    EXPECT_GE(std::stoi(a[1]), value(1, k))
        << "snapshot " << n << ": record " << k << " shown as it was before the writer's first pass";
  }
  // What the writer stored last, in both fields.
  for (const std::string& line : db.records()) {
    const int k = std::stoi(line.substr(line.find('\t') + 2, 2));
    std::string v = std::to_string(value(passes, k));
    v.insert(0, 6 - v.size(), '0');
    EXPECT_EQ(line, std::to_string(k) + "\t" + tag(k) + "\t" + v + "\t" + std::string(60, 'F') + "\t" + v);
  }
  const std::vector<std::string> problems = db.problems();
  EXPECT_TRUE(problems.empty()) << problems[0];
}

// ---- Stops at random points --------------------------------------------------------

void copy_files(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& f : std::filesystem::directory_iterator(from)) {
    if (f.is_regular_file() && f.path().filename().string()[0] != '.') {
      std::filesystem::copy_file(f.path(), to / f.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

// What zqtool check found after a stop: stale entries (pointing past the
// last record), entries of single records, the records of a change it
// reports interrupted, and anything else.
struct Findings {
  int stale = 0;
  std::set<int> records;
  std::set<int> interrupted;
  std::vector<std::string> other;
};

Findings classify(const std::vector<std::string>& problems) {
  static const std::regex record(
      R"(record (\d+) (has two entries|has an entry it should not have|is entered under another key|has no entry))");
  static const std::regex named(R"(record (\d+))");
  Findings f;
  for (const std::string& p : problems) {
    std::smatch m;
    if (p.find("past the last record") != std::string::npos) {
      ++f.stale;
    } else if (p.find("was interrupted; the next store puts") != std::string::npos) {
      for (std::sregex_iterator it(p.begin(), p.end(), named), end; it != end; ++it) {
        f.interrupted.insert(std::stoi((*it)[1]));
      }
    } else if (std::regex_search(p, m, record)) {
      f.records.insert(std::stoi(m[1]));
    } else {
      f.other.push_back(p);
    }
  }
  return f;
}

TEST_F(StationsTest, StopsAtRandomPointsLoseNothingStored) {
  // The database every run starts from: 40 entries.
  StationScript setup("S", 7);
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += setup.next().keys;
  db_.work(keys + "F7\n");
  const Entries base_entries = setup.entries();
  ASSERT_EQ(stored_entries(), base_entries);
  ASSERT_EQ(balances(), sums(base_entries));
  const std::filesystem::path base = db_.file("base");
  std::filesystem::create_directory(base);
  copy_files(db_.path(), base);

  const int runs = 300;
  const int steps = 12;
  std::mt19937 rng(4242);
  const std::string program = testing::built_program("zq26yu");
  const std::vector<std::string> args = {"/D=" + db_.path()};
  // How long a whole run takes, to spread the stops over it.
  std::chrono::microseconds full{0};
  int stale_runs = 0, record_runs = 0, interrupted_runs = 0, before_runs = 0, after_runs = 0, completed_steps = 0;
  for (int run = 0; run < runs; ++run) {
    copy_files(base, db_.path());
    StationScript script("R", static_cast<uint32_t>(run) + 1, base_entries);
    std::vector<Step> plan;
    std::string run_keys = TestDatabase::opening();
    for (int i = 0; i < steps; ++i) {
      plan.push_back(script.next(/*dump=*/true));
      run_keys += plan.back().keys;
    }
    const auto started = std::chrono::steady_clock::now();
    testing::StartedProgram p = testing::start_program(program, args, run_keys + "F7\nF7\n", db_.path());
    if (run > 0) {
      const auto stop_after = std::chrono::microseconds(rng() % static_cast<uint32_t>(full.count() + 1));
      std::this_thread::sleep_until(started + stop_after);
      kill(p.pid, SIGKILL);
    }
    const ProgramRun finished = testing::finish_program(p, 60);
    if (run == 0) full = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - started);

    // Steps whose snapshot was written are complete; the one after them
    // may have got anywhere. (The final snapshot comes after every step.)
    const int done = std::min(static_cast<int>(finished.screens.size()), steps);
    completed_steps += done;
    Entries expected = base_entries;
    Balances expected_balances = sums(base_entries);
    for (int i = 0; i < done; ++i) {
      const Step& s = plan[static_cast<size_t>(i)];
      if (s.after) {
        expected[s.tag] = *s.after;
      } else {
        expected.erase(s.tag);
      }
      for (const auto& [account, amount] : s.postings()) expected_balances[account] += amount;
    }
    std::map<std::string, int> numbers;
    Entries stored = stored_entries(&numbers);
    const Step* in_flight = done < steps ? &plan[static_cast<size_t>(done)] : nullptr;
    if (in_flight) {
      // Either as it was or as the step leaves it.
      auto it = stored.find(in_flight->tag);
      const std::optional<Entry> now = it == stored.end() ? std::nullopt : std::optional<Entry>(it->second);
      EXPECT_TRUE(now == in_flight->before || now == in_flight->after)
          << "run " << run << ": " << in_flight->tag << " is " << (now ? show(*now) : "gone");
      stored.erase(in_flight->tag);
      expected.erase(in_flight->tag);
    }
    EXPECT_EQ(difference(stored, expected), "") << "run " << run << " after " << done << " steps";
    // The index: stale entries at most, but for the records of the step
    // in flight that a stop between the data file and the index leaves
    // behind (the one changed, or the one deleted and the one moved into
    // its slot), which check names as an interrupted change.
    const Findings f = classify(db_.problems());
    EXPECT_TRUE(f.other.empty()) << "run " << run << ": " << f.other[0];
    for (int r : f.records) {
      EXPECT_TRUE(f.interrupted.count(r))
          << "run " << run << ": record " << r << " is out of its index";
    }
    // (A new entry's postings change records too.)
    if (!f.interrupted.empty()) {
      EXPECT_TRUE(in_flight) << "run " << run << ": no step was in flight";
    }
    if (f.stale > 0) ++stale_runs;
    if (!f.records.empty()) ++record_runs;
    if (!f.interrupted.empty()) ++interrupted_runs;
    // Opening the database undoes the interrupted change: the entry in
    // flight and the balances are exactly as before the step or exactly
    // as after it (never a part of its postings).
    db_.work("F7\nF7\n");
    {
      Balances after_step = expected_balances;
      if (in_flight) {
        for (const auto& [account, amount] : in_flight->postings()) after_step[account] += amount;
      }
      Entries reopened = stored_entries();
      auto it = reopened.find(in_flight ? in_flight->tag : std::string());
      const std::optional<Entry> now = it == reopened.end() ? std::nullopt : std::optional<Entry>(it->second);
      const Balances balances_now = balances();
      const bool as_before = (!in_flight || now == in_flight->before) && balances_now == expected_balances;
      const bool as_after = in_flight && now == in_flight->after && balances_now == after_step;
      EXPECT_TRUE(as_before || as_after)
          << "run " << run << ": " << (in_flight ? in_flight->tag : "") << " is "
          << (now ? show(*now) : "gone") << " and the balances are off";
      if (in_flight) reopened.erase(in_flight->tag);
      EXPECT_EQ(difference(reopened, expected), "") << "run " << run << " after opening";
      if (in_flight && as_before) ++before_runs;
      if (in_flight && as_after) ++after_runs;
    }
    // Nothing but stale entries after opening, and not even those after
    // the next store.
    auto expect_sound = [&](const Findings& found, const char* when) {
      EXPECT_TRUE(found.other.empty()) << "run " << run << " " << when << ": " << found.other[0];
      EXPECT_TRUE(found.records.empty())
          << "run " << run << " " << when << ": record " << *found.records.begin()
          << " is out of its index";
      EXPECT_TRUE(found.interrupted.empty())
          << "run " << run << " " << when << ": the journal stayed set";
    };
    expect_sound(classify(db_.problems()), "after opening");
    db_.work("Z000000\nTab\n1\nTab\n1\nF7\nF7\n");
    const Findings later = classify(db_.problems());
    EXPECT_EQ(later.stale, 0) << "run " << run << ": stale entries stayed";
    expect_sound(later, "after the next store");
  }
  std::cout << runs - 1 << " stops after " << completed_steps
            << " completed steps: " << stale_runs << " left stale entries, "
            << interrupted_runs << " an interrupted change, " << record_runs
            << " its records out of their index; none after opening; the step in flight found as before "
            << before_runs << " times, as after " << after_runs << "\n";
}

}  // namespace
}  // namespace zq
