// Insertions worked out before they are made (prepare_insert, then
// finish_insert): the same bytes as index_insert, nothing changed by a
// refused one, and a plan made anew when the tree changed in between.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include "storage/index_engine.h"
#include "storage/index_test_util.h"

namespace zq {
namespace {

// Keys that share prefixes, are prefixes of one another and tie on their
// stored bytes, so that the tie rule, grown neighbours and splits all come.
Key draw(std::mt19937& rng, const std::vector<Key>& present) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Key k;
  if (!present.empty() && pick(2) == 0) {
    k = present[static_cast<size_t>(pick(static_cast<int>(present.size())))];
    if (pick(3) == 0 && k.size() > 1)
      k.resize(1 + static_cast<size_t>(pick(static_cast<int>(k.size()) - 1)));
  }
  const int extra = 1 + pick(pick(5) == 0 ? 40 : 6);
  for (int i = 0; i < extra; ++i) k.push_back(static_cast<uint8_t>('A' + pick(4)));
  return k;
}

InsertOutcome prepared_insert(IndexWorld& w, const Key& k, uint32_t record) {
  IndexEngine::PreparedInsert prepared;
  const InsertOutcome planned = w.engine->prepare_insert(buffer_of(k), prepared);
  if (planned != InsertOutcome::kInserted) return planned;
  return w.engine->finish_insert(prepared, record);
}

TEST(PreparedInsert, WritesTheSameTreeAsAnInsertAndRefusesTheSameKeys) {
  IndexWorld plain;
  IndexWorld prepared;
  std::mt19937 rng(20261225);
  std::vector<Key> present;
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const Key k = draw(rng, present);
    const uint32_t r = plain.host.add(k);
    ASSERT_EQ(prepared.host.add(k), r);
    plain.set_record_count(r);
    prepared.set_record_count(r);
    const InsertOutcome expected = plain.insert(k, r);
    const std::string before = dump_tree(prepared.engine->blocks(), prepared.host.root);
    ASSERT_EQ(prepared_insert(prepared, k, r), expected) << "key " << i;
    if (expected == InsertOutcome::kDuplicate) {
      ++refused;
      EXPECT_EQ(prepared.engine->duplicate_record(), plain.engine->duplicate_record());
      ASSERT_EQ(dump_tree(prepared.engine->blocks(), prepared.host.root), before)
          << "a refused key changed the tree";
      prepared.host.present[r] = false;
      plain.host.present[r] = false;
      continue;
    }
    present.push_back(k);
    ASSERT_EQ(dump_tree(prepared.engine->blocks(), prepared.host.root),
              dump_tree(plain.engine->blocks(), plain.host.root))
        << "key " << i;
  }
  EXPECT_GT(refused, 10);
  const IndexCheckReport report = prepared.check();
  EXPECT_TRUE(report.ok()) << problems_of(report);
  EXPECT_NE(dump_tree(prepared.engine->blocks(), prepared.host.root).find("node"),
            std::string::npos)
      << "the tree never split";
}

// What changes the tree between the two steps: an insertion next to the
// prepared key, one that splits its leaf, a deletion of its neighbour.
TEST(PreparedInsert, ATreeChangedInBetweenHasTheInsertionWorkedOutAgain) {
  struct Case {
    const char* name;
    int keys_before;  // K0000, K0002, ... already in
    std::function<void(IndexWorld&)> change;
  };
  const std::vector<Case> cases = {
      {"a neighbour inserted", 10, [](IndexWorld& w) { w.add(key_of("K0005A")); }},
      {"the leaf split", 0,
       [](IndexWorld& w) {
         for (int i = 0; node_is_leaf(w.engine->blocks().read(w.host.root)); ++i) {
           char text[16];
           std::snprintf(text, sizeof text, "K%04dZ", 2 * i);
           w.add(key_of(text));
         }
       }},
      {"a neighbour deleted", 10,
       [](IndexWorld& w) {
         const IndexResult r = w.engine->index_find(buffer_of(key_of("K0004")));
         ASSERT_TRUE(r.found);
         w.engine->index_delete();
         w.host.present[r.record] = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexWorld w;
    w.add(key_of("K"));  // the tree has a root
    for (int i = 0; i < c.keys_before; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "K%04d", 2 * i);
      w.add(key_of(text));
    }
    // The new record is written after its keys were prepared.
    const Key fresh = key_of("K0005");
    IndexEngine::PreparedInsert prepared;
    ASSERT_EQ(w.engine->prepare_insert(buffer_of(fresh), prepared),
              InsertOutcome::kInserted);
    c.change(w);
    const uint32_t last = w.host.add(fresh);
    w.set_record_count(last);
    ASSERT_EQ(w.engine->finish_insert(prepared, last), InsertOutcome::kInserted);
    const IndexCheckReport report = w.check();
    ASSERT_TRUE(report.ok()) << problems_of(report);
    // Every live key is found, in order.
    std::vector<std::pair<Key, uint32_t>> expected;
    for (uint32_t n = 1; n <= last; ++n) {
      if (w.host.present[n]) expected.push_back({w.host.keys[n], n});
    }
    std::sort(expected.begin(), expected.end());
    std::vector<uint32_t> order;
    for (const auto& e : expected) order.push_back(e.second);
    EXPECT_EQ(w.forward(), order);
    EXPECT_EQ(w.engine->index_find(buffer_of(fresh)).record, last);
  }
}

TEST(PreparedInsert, AStaleEntryOfTheKeyGoesOnlyWhenTheKeyIsInserted) {
  IndexWorld w;
  for (int i = 1; i <= 10; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "S%04d", i);
    w.add(key_of(text));
  }
  w.set_record_count(7);  // an append of records 8..10 was cut short
  // Record 3 takes the key of stale record 9.
  ASSERT_TRUE(w.engine->index_find(buffer_of(key_of("S0003"))).found);
  w.engine->index_delete();
  w.host.keys[3] = key_of("S0009");
  const std::string before = dump_tree(w.engine->blocks(), w.host.root);
  IndexEngine::PreparedInsert prepared;
  ASSERT_EQ(w.engine->prepare_insert(buffer_of(key_of("S0009")), prepared),
            InsertOutcome::kInserted);
  EXPECT_EQ(dump_tree(w.engine->blocks(), w.host.root), before) << "prepared, not made";
  // A live record's key among stale ones is still refused.
  EXPECT_EQ(w.engine->prepare_insert(buffer_of(key_of("S0007")), prepared),
            InsertOutcome::kDuplicate);
  EXPECT_EQ(w.engine->duplicate_record(), 7u);
  ASSERT_EQ(w.engine->prepare_insert(buffer_of(key_of("S0009")), prepared),
            InsertOutcome::kInserted);
  ASSERT_EQ(w.engine->finish_insert(prepared, 3), InsertOutcome::kInserted);
  w.engine->set_show_stale(true);
  EXPECT_EQ(w.forward(), std::vector<uint32_t>({1, 2, 4, 5, 6, 7, 8, 3, 10}));
}

}  // namespace
}  // namespace zq
