// A power cut during a record operation: the writes and syncs of one
// operation are recorded, and every state the disk may be left in is
// replayed onto a copy of the files as they were before it. What a file
// wrote before its last sync is on the disk; of what it wrote after, any
// sectors may be. Each state is opened as the next station opens it (the
// write lock undoes what the journal holds) and must be sound: every
// index holds exactly the records' entries, every balance is the sum of
// the amounts posted into it, the object stores are whole, and the
// records are those after the last operation whose commit marker (the
// journal's header written again) reached the disk, or those from before
// the first when none did: a cut after the marker never undoes the
// operation, one before it always undoes it whole.
//
// Each test runs at both sync levels. At the strict level an operation
// has its marker on the disk before it returns, so no cut after that
// undoes it; at the normal level a cut after it returns may still undo it
// (whole), until the next operation's first sync.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/control.h"
#include "records/record_changes_test_fixture.h"
#include "storage/object_store_check.h"

namespace zq {
namespace {

constexpr const char* kFiles[] = {"DB.STR", "DB.TXX",       "DB.IND",
                                  "DB.CHG", "ACCOUNTS.DAT", "ENTRIES.DAT"};
// States replayed per cut point when there are too many to try all.
constexpr int kSampledStates = 256;
constexpr size_t kAllSubsetsUpTo = 10;

using Files = std::map<std::string, std::vector<uint8_t>>;
// The records of the accounts and the entries.
using Records = std::vector<std::vector<uint8_t>>;

// A station opening the files a replay left.
struct ReplayStation {
  explicit ReplayStation(const Files& files) : work(env, env) {
    for (const auto& [path, bytes] : files) {
      FileEvent event{FileEvent::Kind::kWrite, path, 0, bytes};
      if (!apply_file_event(env, event)) ADD_FAILURE() << path;
    }
    changes.set_posting(&posting);
  }

  // Opens the database and takes the write lock once, as a station
  // opening it for writing does; then what is wrong, or "".
  std::string open_and_check(int accounts, int entries,
                             const std::set<Records>& allowed) {
    FileTable& files = storage.files();
    files.register_file(kStructureFileNumber, "DB.STR", 32);
    files.register_file(kTextFileNumber, "DB.TXX", 32);
    if (!files.open(kStructureFileNumber) || !files.open(kTextFileNumber) ||
        !files.open_by_name(kIndexFileNumber, "DB.IND", 0, kModeSharedReadWrite,
                            FileTable::Fallback::kNone)) {
      return "the files do not open";
    }
    {
      RecordChanges::LockHold lock(changes);
      if (!lock.held()) return "no write lock";
    }
    if (auto refusal = changes.take_journal_refusal())
      return "the journal was refused: " + refusal->reason;
    if (UndoJournal(env).left_set("DB.STR")) return "the journal is still set";
    Records records;
    std::map<int64_t, int64_t> posted;
    std::map<int64_t, int64_t> balances;
    for (const int panel : {accounts, entries}) {
      panels.select(panel);
      OpenPanel& p = open.push(*panels.definition(panel), 1);
      for (uint32_t n = 1; n <= p.file->count(); ++n) {
        records.push_back(p.file->read(n));
        const std::vector<uint8_t>& r = records.back();
        if (panel == accounts) {
          balances[field_integer(*p.definition.field(1), r)] =
              field_integer(*p.definition.field(2), r);
        } else {
          posted[field_integer(*p.definition.field(2), r)] +=
              field_integer(*p.definition.field(3), r);
        }
      }
      if (std::string wrong = index_problem(p); !wrong.empty()) {
        return "panel " + std::to_string(panel) + ": " + wrong;
      }
      open.pop();
    }
    for (const auto& [account, balance] : balances) {
      if (balance != posted[account]) {
        return "account " + std::to_string(account) + " holds " +
               std::to_string(balance) + ", its entries post " +
               std::to_string(posted[account]);
      }
    }
    for (ObjectStore* store : {&storage.structure_store(), &storage.text_store()}) {
      if (const StoreCheck check = check_object_store(*store); !check.ok())
        return check.problems[0];
    }
    if (!allowed.count(records))
      return "the records are not those the commit markers on the disk name";
    return {};
  }

  // Each index reaches every record once under its key, in key order,
  // and nothing else.
  static std::string index_problem(OpenPanel& p) {
    for (const PanelIndex& index : p.definition.indexes()) {
      PanelIndexes& indexes = *p.indexes;
      if (!indexes.select(index.number))
        return "index " + std::to_string(index.number) + " missing";
      indexes.engine().set_show_stale(true);
      std::vector<bool> seen(p.file->count() + 1, false);
      KeyBuffer previous;
      uint32_t entries = 0;
      for (IndexResult r = indexes.first(); r.found; r = indexes.next()) {
        KeyBuffer key;
        if (r.record < 1 || r.record > p.file->count() || seen[r.record] ||
            !indexes.key_of(index.number, p.file->read(r.record), key) ||
            (entries > 0 &&
             !std::ranges::lexicographical_compare(previous.view(), key.view()))) {
          return "index " + std::to_string(index.number) +
                 ": a wrong entry for record " + std::to_string(r.record);
        }
        seen[r.record] = true;
        previous = key;
        ++entries;
      }
      indexes.engine().set_show_stale(false);
      if (entries != p.file->count()) {
        return "index " + std::to_string(index.number) + " holds " +
               std::to_string(entries) + " entries for " +
               std::to_string(p.file->count()) + " records";
      }
    }
    return {};
  }

  MemoryEnv env;
  testing::RecordWork work;
  Storage& storage = work.storage;
  PanelStore& panels = work.panels;
  OpenPanels& open = work.open;
  RecordChanges& changes = work.changes;
  Posting posting{{storage,
                   panels,
                   open,
                   changes,
                   work.calculations,
                   work.collation,
                   {},
                   [](OpenPanel&) { return false; }}};
};

class PowerCutTest : public testing::PostingChangesTest,
                     public ::testing::WithParamInterface<SyncLevel> {
 protected:
  PowerCutTest() : PostingChangesTest(GetParam()) {}

  void SetUp() override {
    PostingChangesTest::SetUp();
    add_accounts({2, 3});
  }

  // An entry stored as record entry stores it: the record and its
  // posting, one operation.
  void store_entry(const std::string& tag, int account, int amount) {
    RecordChanges::LockHold lock(changes_);
    RecordChanges::Operation operation(changes_);
    p_->state.working = entry(tag, account, amount);
    p_->state.mode = RecordMode::kEntering;
    ASSERT_EQ(changes_.append_record(*p_), 0);
    posting_.post_record(*p_, +1, 0);
    operation.commit();
  }

  Files disk() {
    Files files;
    for (const char* path : kFiles) {
      if (env_.file_exists(path)) files[path] = env_.contents(path);
    }
    return files;
  }
  Records records() {
    Records out;
    for (OpenPanel* p : {a_, p_}) {
      for (uint32_t n = 1; n <= p->file->count(); ++n) out.push_back(p->file->read(n));
    }
    return out;
  }

  // Operations one after the other as the disk saw them: the records
  // before the first, and after each, with the event that is its commit
  // marker and the number of events once it returned.
  struct Commit {
    size_t marker;
    size_t returned;
    Records after;
  };
  struct Recorded {
    Files before;
    std::vector<FileEvent> events;
    Records records_before;
    std::vector<Commit> committed;
  };
  Recorded run_recorded(const std::vector<std::function<void()>>& operations) {
    Recorded r{disk(), {}, records(), {}};
    recorder_.clear();
    for (const std::function<void()>& operation : operations) {
      operation();
      const std::vector<FileEvent>& events = recorder_.events();
      size_t marker = events.size();
      for (size_t i = events.size(); i-- > 0;) {
        const FileEvent& e = events[i];
        if (e.kind == FileEvent::Kind::kWrite && e.path == "DB.CHG" && e.offset == 0 &&
            e.bytes.size() == kUndoJournalHeaderBytes) {
          marker = i;
          break;
        }
      }
      EXPECT_LT(marker, events.size()) << "no commit marker";
      r.committed.push_back({marker, events.size(), records()});
    }
    r.events = recorder_.events();
    return r;
  }
  Recorded run_recorded(const std::function<void()>& operation) {
    return run_recorded(std::vector<std::function<void()>>{operation});
  }

  // Replays every state a power cut during the operation may leave;
  // returns how many states were opened.
  int replay_cuts(const std::string& what, const std::function<void()>& operation) {
    return replay_cuts(what, run_recorded(operation));
  }
  int replay_cuts(const std::string& what, const Recorded& recorded) {
    const Files& before = recorded.before;
    const std::vector<FileEvent>& events = recorded.events;
    std::mt19937 rng(17);
    std::set<std::vector<size_t>> tried;
    int states = 0;
    // Cuts before every write and sync, and after the last event.
    for (size_t cut = 0; cut <= events.size(); ++cut) {
      std::map<std::string, size_t>
          synced_before;  // a file's writes before this are on the disk
      for (size_t i = 0; i < cut; ++i) {
        if (events[i].kind == FileEvent::Kind::kSync) synced_before[events[i].path] = i;
      }
      std::vector<size_t> durable, pending;
      for (size_t i = 0; i < cut; ++i) {
        if (events[i].kind == FileEvent::Kind::kSync) continue;
        const auto s = synced_before.find(events[i].path);
        (s != synced_before.end() && i < s->second ? durable : pending).push_back(i);
      }
      std::vector<std::vector<bool>> choices;
      if (pending.size() <= kAllSubsetsUpTo) {
        for (uint32_t mask = 0; mask < (1u << pending.size()); ++mask) {
          std::vector<bool> c(pending.size());
          for (size_t k = 0; k < pending.size(); ++k) c[k] = (mask >> k) & 1;
          choices.push_back(c);
        }
      } else {
        choices.push_back(std::vector<bool>(pending.size(), true));
        choices.push_back(std::vector<bool>(pending.size(), false));
        for (int k = 0; k < kSampledStates; ++k) {
          std::vector<bool> c(pending.size());
          for (size_t j = 0; j < c.size(); ++j) c[j] = rng() & 1;
          choices.push_back(c);
        }
      }
      for (const std::vector<bool>& chosen : choices) {
        std::vector<size_t> applied = durable;
        for (size_t k = 0; k < pending.size(); ++k) {
          if (chosen[k]) applied.push_back(pending[k]);
        }
        std::sort(applied.begin(), applied.end());
        // The last operation whose marker is on the disk is kept (a state
        // met before, at an earlier cut, still counts for this one).
        const Records* expected = &recorded.records_before;
        for (const Commit& commit : recorded.committed) {
          const bool kept =
              std::binary_search(applied.begin(), applied.end(), commit.marker);
          if (kept) expected = &commit.after;
          if (!kept && cut >= commit.returned) ++undone_after_return_;
        }
        if (!tried.insert(applied).second) continue;
        ReplayStation station(before);
        for (const size_t i : applied)
          EXPECT_TRUE(apply_file_event(station.env, events[i]));
        std::string wrong;
        try {
          wrong = station.open_and_check(accounts_, entries_, {*expected});
        } catch (const ErrorAbort& e) {
          wrong = "error " + std::to_string(e.number()) + " " + e.notice();
        }
        ++states;
        if (!wrong.empty()) {
          std::string shown, all;
          for (const size_t i : applied) shown += " " + std::to_string(i);
          for (const FileEvent& e : events) {
            all += e.kind == FileEvent::Kind::kSync       ? "\n  sync "
                   : e.kind == FileEvent::Kind::kTruncate ? "\n  cut "
                                                          : "\n  write ";
            all += e.path + " at " + std::to_string(e.offset) + " " +
                   std::to_string(e.bytes.size());
          }
          ADD_FAILURE() << what << ": cut before event " << cut << " of "
                        << events.size() << ", events written:" << shown << ": "
                        << wrong << "; the events:" << all;
          return states;
        }
      }
    }
    return states;
  }

  // States replayed in which an operation that had returned was undone.
  int undone_after_return_ = 0;
};

// What each level promises of an operation that returned: at the strict
// level it is never undone; at the normal level the last one may be.
void expect_the_levels_promise(SyncLevel level, int undone_after_return) {
  if (level == SyncLevel::kStrict) {
    EXPECT_EQ(undone_after_return, 0) << "states in which a cut after an operation "
                                         "returned undid it";
  } else {
    EXPECT_GT(undone_after_return, 0) << "the marker was synced at the normal level";
  }
}

TEST_P(PowerCutTest, EveryStateACutLeavesOpensSound) {
  store_entry("E1", 1, 50);
  store_entry("E2", 2, 20);
  EXPECT_GT(replay_cuts("a store", [&] { store_entry("E3", 1, 5); }), 1);
  EXPECT_GT(replay_cuts("a change of account and amount",
                        [&] {
                          p_->state.record = 1;
                          p_->state.working = p_->file->read(1);
                          p_->state.unedited = p_->state.working;
                          p_->state.mode = RecordMode::kEditing;
                          p_->state.working = entry("E1", 3, 70);
                          ASSERT_EQ(changes_.update_record(*p_), 0);
                        }),
            1);
  EXPECT_GT(replay_cuts("a deletion that moves the last entry",
                        [&] {
                          p_->state.record = 1;
                          p_->state.working = p_->file->read(1);
                          p_->state.mode = RecordMode::kViewing;
                          ASSERT_TRUE(changes_.delete_record(*p_).done);
                        }),
            1);
  // A store whose index entry splits a node: the nodes it rewrites and
  // adds may reach the disk in any mixture.
  for (int i = 0;; ++i) {
    ASSERT_LT(i, 500) << "no store split a node";
    const uint32_t blocks = storage_.files().at(kIndexFileNumber).count;
    const std::string tag = "T" + std::to_string(1000 + i);
    const Recorded store = run_recorded([&] { store_entry(tag, 1 + i % 3, i); });
    if (storage_.files().at(kIndexFileNumber).count == blocks) continue;
    EXPECT_GT(replay_cuts("a store that splits an index node", store), 1);
    break;
  }
  expect_the_levels_promise(GetParam(), undone_after_return_);
}

// Two stores one after the other. At the normal level the first one's
// commit marker is not synced on its own, so the second begins while a
// power cut may still lose it; the second must then leave the first one's
// entries whole (the first is undone whole, or kept), whatever mixture of
// its own writes reaches the disk. Once the second's journal is synced
// the first's marker is on the disk with it.
TEST_P(PowerCutTest, AStoreBeforeTheLastMarkerIsSyncedKeepsItsEntriesWhole) {
  store_entry("E1", 1, 50);
  // Low and high places in turn: each pair of stores shows both orders.
  for (int pair = 0; pair < 2; ++pair) {
    const std::string tag = std::to_string(pair);
    EXPECT_GT(replay_cuts("two stores " + tag,
                          run_recorded({[&] { store_entry("F" + tag, 2, 7); },
                                        [&] { store_entry("G" + tag, 3, 9); }})),
              1);
  }
  expect_the_levels_promise(GetParam(), undone_after_return_);
}

// The batch deletion holds the write lock across its deletions: each one
// must be committed to the disk before the next starts, so a stop halfway
// keeps the records deleted so far, and deleted whole.
TEST_P(PowerCutTest, DeletionsUnderOneHeldLockReachTheDiskOneByOne) {
  store_entry("E1", 1, 50);
  store_entry("E2", 2, 20);
  store_entry("E3", 1, 5);
  RecordChanges::LockHold lock(changes_);
  for (uint32_t left : {2u, 1u, 0u}) {
    p_->state.record = 1;
    p_->state.working = p_->file->read(1);
    p_->state.mode = RecordMode::kViewing;
    ASSERT_TRUE(changes_.delete_record(*p_).done);
    ASSERT_EQ(p_->file->count(), left);
    ReplayStation station(disk());
    EXPECT_EQ(station.open_and_check(accounts_, entries_, {records()}), "")
        << left << " entries left";
  }
}

INSTANTIATE_TEST_SUITE_P(, PowerCutTest,
                         ::testing::Values(SyncLevel::kStrict, SyncLevel::kNormal),
                         testing::sync_level_test_name);

}  // namespace
}  // namespace zq
