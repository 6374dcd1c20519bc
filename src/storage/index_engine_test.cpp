// Directed tests of the index engine: the node bytes it writes, search
// modes, the tie rule, splits, deletion repairs, stale entries, saved
// positions and the errors of a damaged index.

#include "storage/index_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "storage/index_test_util.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

// The number is padded to four digits so that byte order equals numeric order from 0 to 9999:
// "K0009" sorts before "K0010". A negative number keeps its sign, so -1 with prefix "A" gives
// "A-001", which sorts before "A0000" because '-' (0x2D) is below '0' (0x30).
Key numbered(const char* prefix, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%04d", prefix, n);
  return key_of(text);
}

// One entry of a node written by hand: a record number as pointer in a leaf, a child block in an
// internal node.
struct NodeEntry {
  Key key;
  uint32_t pointer;
};

// Writes a node by hand into a new block.
uint32_t write_node(IndexWorld& w, bool leaf, const std::vector<NodeEntry>& entries,
                    uint32_t next = 0, uint32_t prev = 0) {
  const uint32_t block = w.engine->blocks().allocate();
  DecodedNode n;
  n.reset(leaf, 0, 0);
  // Each entry is appended at the end, so the caller must pass the keys in ascending order.
  for (const NodeEntry& e : entries) n.insert(n.size(), e.key, e.pointer);
  n.encode(0, n.size(), next, prev, w.engine->blocks().write(block));
  return block;
}

// Changes just the two chain links of an encoded leaf. Two leaves that name each other need it,
// since neither block number is known until both are allocated.
void relink(IndexWorld& w, uint32_t block, uint32_t next, uint32_t prev) {
  MutableNodeBytes n = w.engine->blocks().write(block);
  put_u24(n.data() + IndexNode::kNextAt, next);
  put_u24(n.data() + IndexNode::kPrevAt, prev);
}

// Two leaves under a root: A, AZ | C, D; the separator of the first leaf
// is "B", so that keys beginning with B reach the first leaf's end.
struct HandTree {
  explicit HandTree(IndexWorld& w) {
    for (const char* k : {"A", "AZ", "C", "D"}) w.host.add(key_of(k));
    // The records 1 to 4 are within the count, so no entry of the tree is stale.
    w.set_record_count(4);
    left = write_node(w, true, {{key_of("A"), 1}, {key_of("AZ"), 2}});
    right = write_node(w, true, {{key_of("C"), 3}, {key_of("D"), 4}});
    relink(w, left, right, 0);
    relink(w, right, 0, left);
    // The root must end in the one-byte key 0xFF: a key greater than "B" would otherwise reach the
    // end of an internal node, which is error 51.
    root = write_node(w, false, {{key_of("B"), left}, {Key{0xFF}, right}});
    // Nodes written by hand never pass through root_changed, so the host learns its root here.
    w.host.root = root;
    w.engine->select(root, &w.host, IndexWorld::kDataFile);
  }
  uint32_t left, right, root;
};

// Lets an expected list stand inside EXPECT_EQ: a bare braced list would be split at its commas
// into macro arguments.
std::vector<uint32_t> records(std::initializer_list<uint32_t> r) { return r; }

TEST(IndexEngine, WritesTheEntriesOfARootLeafInTheNodeFormat) {
  IndexWorld w;
  w.add(key_of("ABC"));
  w.add(key_of("ABD"));
  // The first insertion into an index without a root makes one and reports it to the host, so
  // engine and host must agree on it.
  ASSERT_NE(w.host.root, 0u);
  EXPECT_EQ(w.engine->root(), w.host.root);
  NodeBytes n = w.engine->blocks().read(w.host.root);
  // Leaf, end offset 23, no neighbours; ABC kept whole against ABD, which
  // shares two bytes with it.
  const std::vector<uint8_t> head = {1, 23, 0, 0, 0, 0, 0, 0, 0,
                                     3, 0, 'A', 'B', 'C', 1, 0, 0,
                                     1, 2, 'D', 2, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(n.begin(), n.begin() + 23), head);
  // The bytes after the end offset are zero, not left over from earlier contents.
  EXPECT_TRUE(std::all_of(n.begin() + 23, n.end(), [](uint8_t b) { return b == 0; }));
}

TEST(IndexEngine, SearchModeOneGoesOnIntoTheNextLeaf) {
  IndexWorld w;
  HandTree t(w);
  // "BB" matches the separator "B" on their common byte and so routes to the left leaf, where both
  // A and AZ are less. Mode 0 stops there; mode 1 goes on to C.
  const KeyBuffer bb = buffer_of(key_of("BB"));
  EXPECT_FALSE(w.engine->index_search(bb, IndexEngine::kStopAtLeafEnd).found);
  const IndexResult r = w.engine->index_search(bb, IndexEngine::kContinueIntoNextLeaf);
  EXPECT_TRUE(r.found);
  EXPECT_FALSE(r.match);
  EXPECT_EQ(r.record, 3u) << "the next greater key, C";
  // A prefix of a stored key, and a key a stored key is a prefix of, match.
  const IndexResult a = w.engine->index_search(buffer_of(key_of("A")), 0);
  EXPECT_TRUE(a.match);
  EXPECT_EQ(a.record, 1u);
  // "B" is less than "CX", so the root's 0xFF entry leads to the right leaf. There the stored "C"
  // agrees with "CX" on its one byte and counts as a match.
  const IndexResult cx = w.engine->index_search(buffer_of(key_of("CX")), 0);
  EXPECT_TRUE(cx.match);
  EXPECT_EQ(cx.record, 3u);
  EXPECT_EQ(w.forward(), records({1, 2, 3, 4}));
  EXPECT_EQ(w.backward(), records({4, 3, 2, 1}));
}

TEST(IndexEngine, AKeyLedBy0xFFIsFoundThroughTheSentinel) {
  IndexWorld w;
  for (int i = 0; i < 600; ++i) w.add(numbered("K", i));
  const uint32_t ff = w.add(Key{0xFF});
  // The sentinel exists only in internal nodes, so the test needs a root that has split.
  ASSERT_FALSE(node_is_leaf(w.engine->blocks().read(w.host.root)));
  // The sentinel is the single byte 0xFF, a prefix of this key, so the descent matches it and
  // enters the last leaf instead of running off the end of the root.
  const IndexResult r = w.engine->index_search(buffer_of(Key{0xFF, 'A', 'B'}), 0);
  EXPECT_TRUE(r.found && r.match);
  EXPECT_EQ(r.record, ff);
  EXPECT_EQ(w.engine->index_last().record, ff);
  EXPECT_TRUE(w.check().ok()) << problems_of(w.check());
}

TEST(IndexEngine, TheTieRuleReadsTheRecordsAndRefusesEqualKeys) {
  IndexWorld w;
  const uint32_t r1 = w.add(key_of("ABCD1"));
  const int before = w.host.rebuilds;
  const uint32_t r2 = w.add(key_of("ABCD2"));
  EXPECT_GT(w.host.rebuilds, before) << "ABCD2 ties with the stored AB";
  // Inserted last, ABCD0 must still come first. The walk gives r0, r1, r2, which is the order of
  // the full keys and not that of insertion.
  const uint32_t r0 = w.add(key_of("ABCD0"));
  EXPECT_EQ(w.forward(), records({r0, r1, r2}));

  // Adds the record to the host without indexing it. With the count raised to include it, the
  // refusal below comes from the equal full key of r1 and not from a stale entry.
  const uint32_t again = w.host.add(key_of("ABCD1"));
  w.set_record_count(again);
  EXPECT_EQ(w.insert(key_of("ABCD1"), again), InsertOutcome::kDuplicate);
  EXPECT_EQ(w.insert(Key{}, again), InsertOutcome::kEmptyKey);
  EXPECT_EQ(w.forward(), records({r0, r1, r2}));
}

TEST(IndexEngine, KeysThatArePrefixesOfOthersKeepTheirOrder) {
  IndexWorld w;
  const uint32_t ab = w.add(key_of("AB"));
  const uint32_t abcd = w.add(key_of("ABCD"));
  const uint32_t abd = w.add(key_of("ABD"));
  const uint32_t abc = w.add(key_of("ABC"));
  const uint32_t a = w.add(key_of("A"));
  // A key sorts after its own prefixes, though a search treats them as matching on the common
  // length. Insertion therefore has to compare full keys to put A, AB, ABC and ABCD in order.
  EXPECT_EQ(w.forward(), records({a, ab, abc, abcd, abd}));
  for (const char* k : {"A", "AB", "ABC", "ABCD", "ABD"}) {
    EXPECT_TRUE(w.engine->index_find(buffer_of(key_of(k))).found) << k;
  }
  // The stored bytes of a shorter key such as ABC can match ABCE, but no record rebuilds to ABCE,
  // so index_find must reject the match.
  EXPECT_FALSE(w.engine->index_find(buffer_of(key_of("ABCE"))).found);
}

// Leaves written elsewhere may keep an entry's key as a prefix it shares
// whole with the entry before it (t = 0): the tie rule tells the two
// records apart, and the check accepts the entry.
TEST(IndexEngine, AnEntryStoringNoKeyByteOfItsOwnIsRead) {
  IndexWorld w;
  w.host.add(key_of("ABC1"));
  w.host.add(key_of("ABC2"));
  w.set_record_count(2);
  const uint32_t leaf = w.engine->blocks().allocate();
  MutableNodeBytes n = w.engine->blocks().write(leaf);
  // The bytes copied below cover just the first 21 of the block; the rest of the node has to be
  // zero.
  std::fill(n.begin(), n.end(), uint8_t{0});
  const std::vector<uint8_t> head = {1, 21, 0,   0,   0, 0, 0, 0, 0,  //
                                     2, 0,  'A', 'B', 1, 0, 0,        // AB, record 1
                                     0, 2,  2,   0,   0};  // the same AB, record 2
  std::copy(head.begin(), head.end(), n.begin());
  w.host.root = leaf;
  w.engine->select(leaf, &w.host, IndexWorld::kDataFile);

  EXPECT_EQ(w.forward(), records({1, 2}));
  // Both entries read as "AB" and match "ABC2". The first one's record rebuilds to "ABC1", so the
  // tie rule passes on to record 2.
  EXPECT_EQ(w.engine->index_find(buffer_of(key_of("ABC2"))).record, 2u);
  EXPECT_TRUE(w.check().ok()) << problems_of(w.check());
  // The second entry starts at offset 16 with its own byte count, 0; offset 17 holds the count of
  // shared bytes. With both at 0 the entry has an empty key, which the check must refuse.
  w.engine->blocks().write(leaf)[17] = 0;  // now no byte of its own and none shared
  EXPECT_FALSE(w.check().ok());
}

// The leaf of the first `n` keys "A0000", "A0002", ... with one more key
// between two of them at `position`: every position, so that for some the
// split falls exactly at the new entry.
TEST(IndexEngine, SplitsAtEveryInsertionPoint) {
  // The number of even-numbered keys that one leaf holds, measured by adding keys until the root
  // is no longer a leaf.
  int full = 0;
  {
    IndexWorld w;
    do {
      w.add(numbered("A", 2 * full++));
    } while (node_is_leaf(w.engine->blocks().read(w.host.root)));
    --full;  // the last one split the leaf
  }
  ASSERT_GT(full, 20);
  bool new_key_opens_right = false;
  bool new_key_closes_left = false;
  // A leaf of `full` entries has full + 1 gaps, the ones before the first and after the last
  // included.
  for (int position = 0; position <= full; ++position) {
    IndexWorld w;
    for (int i = 0; i < full; ++i) w.add(numbered("A", 2 * i));
    ASSERT_TRUE(node_is_leaf(w.engine->blocks().read(w.host.root)));
    // The odd number falls between its neighbours: position 3 gives A0005, between A0004 and
    // A0006. Position 0 gives "A-001", which sorts before A0000. The leaf is full, so this one key
    // must split it.
    const uint32_t fresh = w.add(numbered("A", 2 * position - 1));
    ASSERT_FALSE(node_is_leaf(w.engine->blocks().read(w.host.root))) << position;
    DecodedNode root;
    root.decode(w.engine->blocks().read(w.host.root));
    ASSERT_EQ(root.size(), 2);
    DecodedNode left, right;
    left.decode(w.engine->blocks().read(root.pointer(0)));
    right.decode(w.engine->blocks().read(root.pointer(1)));
    // Notes whether the split fell just before or just after the new entry. The flags add up over
    // all positions, since a single position need not show either case.
    new_key_opens_right |= right.pointer(0) == fresh;
    new_key_closes_left |= left.pointer(left.size() - 1) == fresh;
    const IndexCheckReport report = w.check();
    ASSERT_TRUE(report.ok()) << position << "\n" << problems_of(report);
    std::vector<uint32_t> order;
    for (int i = 0; i <= full; ++i) {
      // Key i of the even series has record i + 1, and the entries after the new one move up by
      // one place. For position 2 the order is 1, 2, fresh, 3, 4.
      order.push_back(i == position ? fresh : static_cast<uint32_t>(i < position ? i + 1 : i));
    }
    ASSERT_EQ(w.forward(), order) << position;
    ASSERT_EQ(w.engine->index_find(buffer_of(numbered("A", 2 * position - 1))).record, fresh);
  }
  // Without these two the loop could pass while the split never fell beside the new entry.
  EXPECT_TRUE(new_key_opens_right);
  EXPECT_TRUE(new_key_closes_left);
}

TEST(IndexEngine, ALeafEmptiedByDeletionLeavesTheChain) {
  IndexWorld w;
  for (int i = 0; i < 200; ++i) w.add(numbered("K", i));
  DecodedNode root;
  root.decode(w.engine->blocks().read(w.host.root));
  // With three children or more, the second one has a leaf on both sides, so both links can be
  // checked.
  ASSERT_TRUE(root.leaf == false && root.size() >= 3);
  const uint32_t middle = root.pointer(1);
  DecodedNode leaf;
  leaf.decode(w.engine->blocks().read(middle));
  // The neighbours and the record numbers are taken before the deletions, because the block is on
  // the free list afterwards.
  const uint32_t before = leaf.prev;
  const uint32_t after = leaf.next;
  std::vector<uint32_t> gone;
  for (int i = 0; i < leaf.size(); ++i) gone.push_back(leaf.pointer(i));
  for (uint32_t r : gone) {
    // index_delete removes the entry at the cursor, so each record is searched first. The host
    // keeps its keys by record number.
    ASSERT_TRUE(w.engine->index_find(buffer_of(w.host.keys[r])).found);
    w.engine->index_delete();
  }
  const IndexCheckReport report = w.check();
  ASSERT_TRUE(report.ok()) << problems_of(report);
  EXPECT_NE(std::find(report.free_blocks.begin(), report.free_blocks.end(), middle),
            report.free_blocks.end());
  EXPECT_EQ(node_next(w.engine->blocks().read(before)), after);
  EXPECT_EQ(node_prev(w.engine->blocks().read(after)), before);
  // From the last record before the gap, next is the first one after it.
  const IndexResult last_before = w.engine->index_find(buffer_of(w.host.keys[gone.front() - 1]));
  ASSERT_TRUE(last_before.found);
  EXPECT_EQ(w.engine->index_next().record, gone.back() + 1);
  EXPECT_EQ(w.forward().size(), 200 - gone.size());
}

TEST(IndexEngine, DeleteMovesToTheFollowerAndEmptiesTheRoot) {
  IndexWorld w;
  const uint32_t a = w.add(key_of("A"));
  const uint32_t b = w.add(key_of("B"));
  ASSERT_TRUE(w.engine->index_find(buffer_of(key_of("A"))).found);
  const IndexResult follower = w.engine->index_delete();
  EXPECT_TRUE(follower.found);
  EXPECT_EQ(follower.record, b);
  // No new search is needed: the first deletion left the cursor on B.
  EXPECT_FALSE(w.engine->index_delete().found) << "B was the last";
  EXPECT_FALSE(w.engine->index_first().found);
  NodeBytes root = w.engine->blocks().read(w.host.root);
  EXPECT_TRUE(node_is_leaf(root));
  // An emptied root stays in place as an empty leaf, its end offset at the place of the first
  // entry, so the index keeps its root.
  EXPECT_EQ(node_end(root), IndexNode::kFirstEntryAt);
  (void)a;
}

TEST(IndexEngine, StaleEntriesAreSkippedAndRemovedByTheNextInsertOfTheirKey) {
  IndexWorld w;
  for (int i = 1; i <= 10; ++i) w.add(numbered("S", i));
  w.set_record_count(7);  // an append of records 8..10 was cut short
  EXPECT_EQ(w.forward(), records({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(w.backward(), records({7, 6, 5, 4, 3, 2, 1}));
  // The entry of S0008 matches, but its record 8 is above the count of 7. Mode 1 passes over it
  // and over 9 and 10, and then the index ends.
  const IndexResult past = w.engine->index_search(buffer_of(numbered("S", 8)), 1);
  EXPECT_FALSE(past.found) << "only stale entries lie at and after S0008";

  // Record 3 is changed to carry the key of stale record 9.
  ASSERT_TRUE(w.engine->index_find(buffer_of(numbered("S", 3))).found);
  // The entry has to go while record 3 still holds its old key, because index_find compares the
  // key rebuilt from the record.
  w.engine->index_delete();
  w.host.keys[3] = numbered("S", 9);
  ASSERT_EQ(w.insert(numbered("S", 9), 3), InsertOutcome::kInserted);
  w.engine->set_show_stale(true);
  // Record 3 has taken the place of stale record 9, which is gone. Records 8 and 10 are stale too
  // but carry other keys, so the insertion leaves them.
  EXPECT_EQ(w.forward(), records({1, 2, 4, 5, 6, 7, 8, 3, 10}));
  w.engine->set_show_stale(false);
  EXPECT_EQ(w.forward(), records({1, 2, 4, 5, 6, 7, 3}));
}

TEST(IndexEngine, NextRecordsGivesWhatIndexNextWouldAndLeavesTheCursorThere) {
  IndexWorld w(12);
  // A fixed seed gives the same keys and the same mix of steps in each run of the test.
  std::mt19937 rng(11);
  for (int i = 1; i <= 1500; ++i) {
    const char prefix[] = {static_cast<char>('A' + rng() % 26),
                           static_cast<char>('A' + rng() % 26), 0};
    w.add(numbered(prefix, i));
  }
  // Stale entries lie all over the key order, a run of them at the end.
  w.set_record_count(1300);
  w.add(key_of("ZZZZ"));
  // Set again after the add, so that the record of "ZZZZ" is above the count as well. That key
  // sorts after each key of two letters and digits, so the walk has to end on a stale entry.
  w.set_record_count(1300);
  const std::vector<uint32_t> want = w.forward();
  // More than 1000 entries, at no more than 84 to a node, need at least 12 leaves, so runs must
  // cross from leaf to leaf.
  ASSERT_GT(want.size(), 1000u);
  // 84 is kMaxEntriesPerNode, the most one leaf can give; 5000 is more than the whole index holds,
  // so a call must stop at the end with a part of `out` filled.
  for (const size_t run : {size_t{1}, size_t{2}, size_t{7}, size_t{84}, size_t{5000}}) {
    // Runs mixed with single steps and steps back.
    std::vector<uint32_t> got;
    std::vector<uint32_t> out(run);
    IndexResult r = w.engine->index_first();
    if (r.found) got.push_back(r.record);
    // At the top of each round the cursor rests on the entry of got.back(). Every branch has to
    // keep this, or the next step would skip or repeat a record.
    for (;;) {
      const unsigned how = rng() % 4;
      if (how == 0) {
        r = w.engine->index_next();
        if (!r.found) break;
        got.push_back(r.record);
      } else if (how == 1 && got.size() > 1) {
        // A step back and forth adds nothing to `got`, but shows that the cursor is on the last
        // record taken, also after a run that ended inside a leaf.
        ASSERT_EQ(w.engine->index_prev().record, got[got.size() - 2]) << "run " << run;
        ASSERT_EQ(w.engine->index_next().record, got.back()) << "run " << run;
      } else {
        const size_t n = w.engine->index_next_records(out);
        if (n == 0) break;
        got.insert(got.end(), out.begin(),
                   out.begin() + static_cast<std::ptrdiff_t>(n));
      }
    }
    EXPECT_EQ(got, want) << "run " << run;
    // At the end the cursor stays on the last entry, so asking again gives nothing rather than
    // starting over.
    EXPECT_EQ(w.engine->index_next_records(out), 0u);
    EXPECT_FALSE(w.engine->index_next().found);
  }
}

TEST(IndexEngine, SeekStepsAndSavedPositions) {
  IndexWorld w;
  for (int i = 1; i <= 300; ++i) w.add(numbered("P", i));
  // Keys 1 to 99 begin with "P00", so the first key that begins with "P01" is P0100.
  EXPECT_EQ(w.engine->index_seek(buffer_of(key_of("P01"))).record, 100u) << "begins with";
  EXPECT_EQ(w.engine->index_seek(buffer_of(key_of("Q"))).record, 300u) << "past all: the last";
  EXPECT_EQ(w.engine->index_seek(buffer_of(numbered("P", 150))).record, 150u);
  // The step moves the cursor but not the saved cell, which still names 150, as the restore after
  // the second swap shows.
  EXPECT_EQ(w.engine->index_next().record, 151u);
  w.engine->index_swap_positions();  // 150 into the alternate cell
  EXPECT_EQ(w.engine->index_seek(buffer_of(numbered("P", 42))).record, 42u);
  EXPECT_EQ(w.engine->index_restore_position().record, 42u);
  w.engine->index_swap_positions();
  EXPECT_EQ(w.engine->index_restore_position().record, 150u);
  EXPECT_EQ(w.engine->index_prev().record, 149u);

  EXPECT_EQ(w.engine->index_step_after(buffer_of(numbered("P", 200))).record, 201u);
  EXPECT_EQ(w.engine->index_step_before(buffer_of(numbered("P", 200))).record, 199u);
  // "Z" is past every key, so the entry before it is the last one, 300, and not the one before the
  // last.
  EXPECT_EQ(w.engine->index_step_before(buffer_of(key_of("Z"))).record, 300u);
  EXPECT_FALSE(w.engine->index_step_after(buffer_of(numbered("P", 300))).found);
}

TEST(IndexEngine, FreeingATreeGivesBackEveryNode) {
  IndexWorld w;
  for (int i = 0; i < 800; ++i) w.add(numbered("F", i));
  ASSERT_GT(w.engine->blocks().block_count(), 10u);
  w.engine->free_tree(w.host.root);
  // Freeing the current tree also leaves the engine without a root, so it cannot go on using freed
  // blocks.
  EXPECT_EQ(w.engine->root(), 0u);
  EXPECT_EQ(w.engine->blocks().block_count(), 1u) << "the tree's blocks ended the file";
  EXPECT_TRUE(check_index_file(w.engine->blocks(), {}).ok());
}

TEST(IndexEngine, ADamagedIndexGivesItsErrorNumbers) {
  struct Case {
    const char* what;
    int error;
    std::function<void(IndexWorld&, HandTree&)> damage;
  };
  // The offsets follow from the node format. The left leaf's first entry has its own byte count at
  // 9 and its shared count at 10; a count of 200 would end the entry at 9 + 200 + 5 = 214, past
  // the end offset 21. In the root, the child of "B" is at 12 and the sentinel's key byte at 17;
  // once that byte is 'C', "D" and "E" reach no entry.
  const std::vector<Case> cases = {
      {"end offset past the fill limit", 556,
       [](IndexWorld& w, HandTree& t) { put_u16(w.engine->blocks().write(t.left).data() + 1, 600); }},
      {"first entry shares bytes", 556,
       [](IndexWorld& w, HandTree& t) { w.engine->blocks().write(t.left)[10] = 1; }},
      {"entry runs past the end offset", 556,
       [](IndexWorld& w, HandTree& t) { w.engine->blocks().write(t.left)[9] = 200; }},
      {"internal node without its sentinel", 51,
       [](IndexWorld& w, HandTree& t) { w.engine->blocks().write(t.root)[17] = 'C'; }},
      {"child outside the file", 51,
       [](IndexWorld& w, HandTree& t) { put_u24(w.engine->blocks().write(t.root).data() + 12, 9999); }},
      {"leaf chain in a circle", 51,
       [](IndexWorld& w, HandTree& t) { relink(w, t.right, t.left, t.left); }},
  };
  // Walks entry by entry, and in runs as a scan takes them.
  for (const bool runs : {false, true}) {
    for (const Case& c : cases) {
      // Each case damages its own new tree, so no damage carries over to the next.
      IndexWorld w;
      HandTree t(w);
      c.damage(w, t);
      const ErrorAbort e = abort_of([&] {
        // Searches, each walking on to the end as a list window would.
        for (const char* k : {"A", "C", "D", "E"}) {
          IndexResult r = w.engine->index_search(buffer_of(key_of(k)), 1);
          uint32_t run[3];
          // The bound ends the walk even if a circle in the leaf chain were not noticed; an
          // undamaged tree has just four entries.
          for (int i = 0; i < 100000 && r.found; ++i) {
            r.found = runs ? w.engine->index_next_records(run) > 0
                           : w.engine->index_next().found;
          }
        }
      });
      EXPECT_EQ(e.number(), c.error) << c.what << (runs ? ", in runs" : "");
    }
  }
}

TEST(IndexEngine, MissingRootsPositionsAndDisagreeingRecordsAreErrors) {
  IndexWorld w;
  EXPECT_EQ(abort_of([&] { w.engine->select_checked(0, &w.host, IndexWorld::kDataFile); }).number(),
            184);
  // Unlike select_checked, select accepts root 0, and movement then finds nothing instead of
  // raising an error.
  w.engine->select(0, &w.host, IndexWorld::kDataFile);
  EXPECT_FALSE(w.engine->index_first().found) << "no root: nothing found";
  // No position has been saved yet, so the saved cell names no entry.
  EXPECT_EQ(abort_of([&] { w.engine->index_restore_position(); }).number(), 557);
  w.add(key_of("M"));
  EXPECT_EQ(abort_of([&] { w.engine->index_position_by_key(buffer_of(key_of("N"))); }).number(),
            557);

  // The record behind the stored "AB" now says "0": the index disagrees
  // with it, and a second "AB" cannot be told from the stored bytes.
  IndexWorld v;
  const uint32_t r = v.add(key_of("AB"));
  v.host.keys[r] = key_of("0");
  const uint32_t again = v.host.add(key_of("AB"));
  v.set_record_count(again);
  // The stored bytes tie with the new key, so the tie rule rebuilds the record's key and gets "0".
  // That differs from "AB", so it is no duplicate, and it is less, so the new entry would go after
  // it; yet the stored bytes cannot tell the two apart.
  EXPECT_EQ(abort_of([&] { (void)v.insert(key_of("AB"), again); }).number(), 558);
}

}  // namespace
}  // namespace zq
