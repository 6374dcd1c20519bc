// Searching and walking the current index. Insertion and deletion are in
// index_engine_update.cpp.

#include "storage/index_engine.h"

#include <algorithm>
#include <cstring>

#include "platform/control.h"

namespace zq {

namespace {

// Where an entry lies in its node and who its neighbours are.
struct EntryInfo {
  bool found = false;
  uint32_t pointer = 0;
  uint16_t prev_offset = 0;  // 0 = it is the first
  uint16_t next_offset = 0;  // 0 = it is the last
  uint16_t last_offset = 0;  // of the node's last entry
};

// Offset 0 matches no entry: found stays false, but last_offset is still filled in, which step
// uses when it goes back into a leaf.
EntryInfo locate_entry(NodeBytes node, uint16_t offset) {
  EntryInfo info;
  uint16_t previous = 0;
  for (EntryWalk w(node); !w.done(); w.advance()) {
    const EntryRef& e = w.entry();
    if (info.found && info.next_offset == 0) info.next_offset = e.offset;
    if (e.offset == offset) {
      info.found = true;
      info.pointer = e.pointer;
      info.prev_offset = previous;
    }
    previous = e.offset;
    info.last_offset = e.offset;
  }
  return info;
}

}  // namespace

IndexEngine::IndexEngine(BlockCache& cache, FileTable& files)
    : files_(files), blocks_(cache, files), cursor_(blocks_) {}

void IndexEngine::select(uint32_t root, IndexHost* host, int data_file_number) {
  root_ = root;
  host_ = host;
  data_file_number_ = data_file_number;
  cursor_.clear();
}

void IndexEngine::select_checked(uint32_t root, IndexHost* host,
                                 int data_file_number) {
  if (root == 0) error_abort(IndexNode::kErrorNoRoot);
  select(root, host, data_file_number);
}

uint32_t IndexEngine::create_tree() { return blocks_.allocate(); }

void IndexEngine::free_tree(uint32_t root) {
  if (!blocks_.is_node_block(root)) return;
  // Every node reachable from the root once, even through a damaged tree;
  // a damaged entry ends the walk of its node.
  std::vector<bool> seen(blocks_.block_count(), false);
  // The blocks are collected first and freed afterwards, because free clears a node or drops its
  // block, and the child pointers would be lost.
  std::vector<uint32_t> pending = {root};
  std::vector<uint32_t> nodes;
  while (!pending.empty()) {
    const uint32_t b = pending.back();
    pending.pop_back();
    // The range test comes first: seen has one element per block, and a damaged pointer could
    // index past it.
    if (!blocks_.is_node_block(b) || seen[b]) continue;
    seen[b] = true;
    nodes.push_back(b);
    NodeBytes n = node(b);
    if (node_is_leaf(n)) continue;
    const uint16_t end = node_end(n);
    if (end > IndexNode::kFillLimit) continue;
    for (uint32_t at = IndexNode::kFirstEntryAt; at + 2 <= end;) {
      const uint32_t next = at + IndexNode::kEntryOverhead + n[at];
      if (next > end || (n[at] == 0 && n[at + 1] == 0)) break;
      pending.push_back(get_u24(n.data() + next - 3));
      at = next;
    }
  }
  // From the highest block down, so that blocks at the end of the file
  // shrink it instead of going to the free list.
  std::sort(nodes.begin(), nodes.end(), std::greater<>());
  // With 10 blocks in the file and nodes 9, 8 and 4 to free, 9 and 8 cut the count to 8 and 4 goes
  // to the free list. In rising order, 8 would have gone to the list as well.
  for (uint32_t b : nodes) blocks_.free(b);
  if (root == root_) {
    root_ = 0;
    cursor_.clear();
  }
}

// Finds the first entry whose key is not smaller than the search key, without rebuilding stored
// keys; this relies on the entries being in key order. Searching ABD among ABC and ABE, the first
// entry agrees on 2 bytes and its C is smaller than D, so m is 2. The second has p = 2 and tail E:
// the comparison resumes at the third byte, D is less than E, and the result is kLess at that
// entry.
IndexEngine::NodeScan IndexEngine::scan_node(NodeBytes node,
                                             std::span<const uint8_t> key) {
  const uint8_t* d = node.data();
  const uint32_t end = checked_node_end(node);
  const uint8_t* k = key.data();
  const size_t n = key.size();
  if (end > IndexNode::kFirstEntryAt && d[IndexNode::kFirstEntryAt + 1] != 0) {
    error_abort(IndexNode::kErrorBadEntry);
  }
  size_t m = 0;  // key bytes known equal to the previous entry's key
  for (uint32_t at = IndexNode::kFirstEntryAt; at < end;) {
    const uint32_t t = d[at];
    const uint32_t p = d[at + 1];
    const uint32_t next = at + IndexNode::kEntryOverhead + t;
    if (next > end || (t | p) == 0) error_abort(IndexNode::kErrorBadEntry);
    // An entry that shares more with its predecessor than the key does is
    // smaller than the key: skipped.
    if (p <= m) {
      const uint8_t* tail = d + at + 2;
      // p <= m <= n holds here, so n - p cannot wrap below 0.
      const size_t limit = std::min<size_t>(t, n - p);
      size_t j = 0;
      while (j < limit && k[p + j] == tail[j]) ++j;
      m = p + j;
      // Either key being a prefix of the other counts as a match: AB matches a stored ABC, and ABC
      // a stored AB. Past this line both keys have a byte left to compare.
      if (j == t || m == n) return {NodeScan::kMatch, static_cast<uint16_t>(at), get_u24(tail + t)};
      if (k[m] < tail[j]) return {NodeScan::kLess, static_cast<uint16_t>(at), get_u24(tail + t)};
    }
    at = next;
  }
  return {NodeScan::kEnd, 0, 0};
}

NodeBytes IndexEngine::node(uint32_t block) {
  if (!blocks_.is_node_block(block)) error_abort(IndexNode::kErrorInternalEnd);
  return blocks_.read(block);
}

bool IndexEngine::live(uint32_t record) const {
  const FileControlBlock* f = files_.find(data_file_number_);
  // Without an open data file there is no count to compare with, and the record passes as live.
  // With a count of 500, record 500 is live and 501 is stale.
  return f == nullptr || !f->is_open() || record <= f->count;
}

IndexResult IndexEngine::result_here(bool match) {
  const IndexFrame& f = cursor_.leaf();
  return entry_result(node(f.block), f.offset, match);
}

std::vector<uint8_t> IndexEngine::leaf_entry_key() {
  const IndexFrame& f = cursor_.leaf();
  std::vector<uint8_t> key;
  for (EntryWalk w(node(f.block)); !w.done(); w.advance()) {
    const EntryRef& e = w.entry();
    // Cutting the key before to p bytes keeps the shared part, so the walk must start at the
    // node's first entry and pass each one up to the cursor's.
    key.resize(e.p);
    key.insert(key.end(), e.tail, e.tail + e.t);
    if (e.offset == f.offset) return key;
  }
  error_abort(IndexNode::kErrorSavedPosition);
}

IndexEngine::NodeScan IndexEngine::descend(std::span<const uint8_t> key) {
  cursor_.clear();
  if (root_ == 0) return {};
  uint32_t b = root_;
  for (;;) {
    if (cursor_.depth == kMaxDepth) error_abort(IndexNode::kErrorInternalEnd);
    NodeBytes n = node(b);
    const NodeScan s = scan_node(n, key);
    cursor_.frames[cursor_.depth++] = {b, s.offset};
    if (node_is_leaf(n)) {
      cursor_.parents_known = true;
      return s;
    }
    // The last separator of an internal node is the 0xFF sentinel, which no key exceeds, so
    // running off the end means damage.
    if (s.kind == NodeScan::kEnd) error_abort(IndexNode::kErrorInternalEnd);
    b = s.pointer;
  }
}

// Used when a leaf held only smaller keys. It goes by the parents rather than the leaf chain, so
// the path in the cursor stays complete.
bool IndexEngine::continue_into_next_leaf(std::span<const uint8_t> key,
                                          NodeScan& scan) {
  StepBudget budget(blocks_, 1);
  for (;;) {
    budget.spend();
    // The nearest ancestor with an entry after the one the path took.
    int level = cursor_.depth - 2;
    for (; level >= 0; --level) {
      IndexFrame& f = cursor_.frames[level];
      const EntryInfo info = locate_entry(node(f.block), f.offset);
      if (!info.found) error_abort(IndexNode::kErrorInternalEnd);
      if (info.next_offset != 0) {
        f.offset = info.next_offset;
        break;
      }
    }
    if (level < 0) return false;
    // Down again from that entry, comparing the key on the way.
    const IndexFrame& from = cursor_.frames[level];
    uint32_t b = locate_entry(node(from.block), from.offset).pointer;
    cursor_.depth = level + 1;
    for (;;) {
      if (cursor_.depth == kMaxDepth) error_abort(IndexNode::kErrorInternalEnd);
      NodeBytes n = node(b);
      const NodeScan s = scan_node(n, key);
      cursor_.frames[cursor_.depth++] = {b, s.offset};
      if (node_is_leaf(n)) {
        if (s.kind != NodeScan::kEnd) {
          scan = s;
          return true;
        }
        break;
      }
      if (s.kind == NodeScan::kEnd) error_abort(IndexNode::kErrorInternalEnd);
      b = s.pointer;
    }
  }
}

IndexResult IndexEngine::index_search(const KeyBuffer& key, int mode) {
  const std::span<const uint8_t> k = key.view();
  NodeScan s = descend(k);
  if (cursor_.depth == 0) return {};
  if (s.kind == NodeScan::kEnd) {
    if (mode == kStopAtLeafEnd || cursor_.depth == 1 || !continue_into_next_leaf(k, s)) {
      cursor_.positioned = false;
      return {};
    }
  }
  cursor_.leaf().offset = s.offset;
  cursor_.positioned = true;
  IndexResult r;
  r.found = true;
  // A found entry need not match: with A and C stored, a search for B stops at C with match false.
  r.match = s.kind == NodeScan::kMatch;
  r.record = s.pointer;
  r.stale = !live(r.record);
  return skip_stale(r, true, k);
}

// Needs the block of frames[level] set and the frames above it right; it fills in the offsets and
// the frames below, down to the first or last leaf of that subtree. An empty leaf gives offset 0
// and an unpositioned cursor.
void IndexEngine::descend_edge(int level, bool last) {
  for (;;) {
    if (level >= kMaxDepth) error_abort(IndexNode::kErrorInternalEnd);
    IndexFrame& f = cursor_.frames[level];
    NodeBytes n = node(f.block);
    const bool leaf = node_is_leaf(n);
    uint16_t offset = 0;
    uint32_t child = 0;
    if (checked_node_end(n) > IndexNode::kFirstEntryAt) {
      EntryWalk w(n);
      offset = w.entry().offset;
      child = w.entry().pointer;
      if (last) {
        for (; !w.done(); w.advance()) {
          offset = w.entry().offset;
          child = w.entry().pointer;
        }
      }
    } else if (!leaf) {
      error_abort(IndexNode::kErrorInternalEnd);
    }
    f.offset = offset;
    if (leaf) {
      cursor_.depth = level + 1;
      cursor_.parents_known = true;
      cursor_.positioned = offset != 0;
      return;
    }
    ++level;
    if (level >= kMaxDepth) error_abort(IndexNode::kErrorInternalEnd);
    cursor_.frames[level] = {child, 0};
  }
}

IndexResult IndexEngine::edge(bool last) {
  cursor_.clear();
  if (root_ == 0) return {};
  cursor_.frames[0] = {root_, 0};
  descend_edge(0, last);
  if (!cursor_.positioned) {
    // An empty leaf below the root: the chain leads on.
    const IndexResult r = cursor_.depth == 1 ? IndexResult{} : step(!last);
    if (!r.found) return {};
    cursor_.positioned = true;
    return skip_stale(r, !last, {});
  }
  return skip_stale(result_here(true), !last, {});
}

IndexResult IndexEngine::index_first() { return edge(false); }
IndexResult IndexEngine::index_last() { return edge(true); }

IndexResult IndexEngine::entry_result(NodeBytes n, uint16_t offset, bool match) {
  const uint16_t end = node_end(n);
  // The offset may come from an older position, so it is checked against the node's present end
  // before the length byte is read, and the entry's full length after that.
  if (offset < IndexNode::kFirstEntryAt || offset + IndexNode::kEntryOverhead > end) {
    error_abort(IndexNode::kErrorSavedPosition);
  }
  const uint8_t t = n[offset];
  if (offset + IndexNode::kEntryOverhead + t > end) error_abort(IndexNode::kErrorBadEntry);
  IndexResult r;
  r.found = true;
  r.match = match;
  r.record = get_u24(n.data() + offset + 2 + t);
  r.stale = !live(r.record);
  return r;
}

// Moves by one entry, within the leaf if possible and otherwise along the chain. At the end of the
// chain it returns not found and leaves the cursor where it was.
IndexResult IndexEngine::step(bool forward) {
  IndexFrame& f = cursor_.leaf();
  NodeBytes n = node(f.block);
  if (!node_is_leaf(n)) error_abort(IndexNode::kErrorInternalEnd);
  if (f.offset != 0 && forward) {
    // The next entry starts right after this one.
    const uint16_t end = checked_node_end(n);
    if (f.offset + 2u > end) error_abort(IndexNode::kErrorSavedPosition);
    // An entry at 9 with t = 4 ends at 9 + 5 + 4 = 18, where the next one starts; if 18 is the end
    // offset, this was the leaf's last entry.
    const uint16_t next = static_cast<uint16_t>(f.offset + IndexNode::kEntryOverhead + n[f.offset]);
    if (next > end) error_abort(IndexNode::kErrorBadEntry);
    if (next < end) {
      f.offset = next;
      return entry_result(n, next, true);
    }
  } else if (f.offset != 0) {
    const EntryInfo info = locate_entry(n, f.offset);
    if (!info.found) error_abort(IndexNode::kErrorSavedPosition);
    if (info.prev_offset != 0) {
      f.offset = info.prev_offset;
      return entry_result(n, info.prev_offset, true);
    }
  }
  // Along the leaf chain, over empty leaves.
  uint32_t b = forward ? node_next(n) : node_prev(n);
  // A turn starts a new allowance; otherwise going back and forth over the same leaves would use
  // it up on a sound chain.
  if (cursor_.hops_forward != forward) {
    cursor_.hops_forward = forward;
    cursor_.hops.reset();
  }
  while (b != 0) {
    cursor_.hops.spend();
    NodeBytes m = node(b);
    if (!node_is_leaf(m)) error_abort(IndexNode::kErrorInternalEnd);
    if (checked_node_end(m) > IndexNode::kFirstEntryAt) {
      const uint16_t offset =
          forward ? IndexNode::kFirstEntryAt : locate_entry(m, 0).last_offset;
      cursor_.set_leaf_only({b, offset});
      return entry_result(m, offset, true);
    }
    b = forward ? node_next(m) : node_prev(m);
  }
  return {};
}

// Steps on in the given direction until a live entry is met, unless stale ones are to be shown.
// Running off the chain drops the position, unlike a plain step, since the cursor may by then rest
// on a stale entry.
IndexResult IndexEngine::skip_stale(IndexResult r, bool forward,
                                    std::span<const uint8_t> key) {
  if (show_stale_ || !r.found || !r.stale) return r;
  StepBudget budget(blocks_, kMaxEntriesPerNode);
  while (r.stale) {
    budget.spend();
    r = step(forward);
    if (!r.found) {
      cursor_.positioned = false;
      return {};
    }
  }
  // The cursor has left the entry the search compared, so match is worked out again over the
  // shorter of the two lengths, the prefix rule of scan_node.
  if (!key.empty()) {
    const std::vector<uint8_t> stored = leaf_entry_key();
    const size_t n = std::min(stored.size(), key.size());
    r.match = std::memcmp(stored.data(), key.data(), n) == 0;
  }
  return r;
}

IndexResult IndexEngine::index_next() {
  if (!cursor_.positioned) return {};
  return skip_stale(step(true), true, {});
}

IndexResult IndexEngine::index_prev() {
  if (!cursor_.positioned) return {};
  return skip_stale(step(false), false, {});
}

// Collects what repeated index_next calls would give, reading a leaf's entries in one go. From a
// positioned cursor, fewer than out.size() records means that the chain has ended; if none was
// written, the position is dropped.
size_t IndexEngine::index_next_records(std::span<uint32_t> out) {
  if (!cursor_.positioned || out.empty()) return 0;
  // The stale filter, with the count read once.
  const FileControlBlock* data = files_.find(data_file_number_);
  const bool filter = !show_stale_ && data != nullptr && data->is_open();
  const uint32_t count = filter ? data->count : 0;
  if (!cursor_.hops_forward) {
    cursor_.hops_forward = true;
    cursor_.hops.reset();
  }
  // The cursor moves once, to the last entry written.
  const IndexFrame start = cursor_.leaf();
  IndexFrame last_written{};
  size_t n = 0;
  auto finish = [&] {
    if (n == 0) {
      cursor_.positioned = false;  // past only stale entries to the end
    } else if (last_written.block == start.block) {
      cursor_.leaf().offset = last_written.offset;
    } else {
      cursor_.set_leaf_only(last_written);
    }
    return n;
  };
  uint32_t block = start.block;
  for (bool first_leaf = true;; first_leaf = false) {
    NodeBytes leaf = node(block);
    if (!node_is_leaf(leaf)) error_abort(IndexNode::kErrorInternalEnd);
    const uint16_t end = checked_node_end(leaf);
    // In the cursor's leaf, the entry after the cursor's starts right
    // after it (offset 0: the leaf is done).
    uint32_t at = IndexNode::kFirstEntryAt;
    if (first_leaf) {
      at = end;
      if (start.offset != 0) {
        if (start.offset + 2u > end) error_abort(IndexNode::kErrorSavedPosition);
        at = start.offset + IndexNode::kEntryOverhead + leaf[start.offset];
        if (at > end) error_abort(IndexNode::kErrorBadEntry);
      }
    }
    while (at < end) {
      if (at + IndexNode::kEntryOverhead > end)
        error_abort(IndexNode::kErrorSavedPosition);
      const uint8_t t = leaf[at];
      if (at + IndexNode::kEntryOverhead + t > end)
        error_abort(IndexNode::kErrorBadEntry);
      const uint32_t record = get_u24(leaf.data() + at + 2 + t);
      if (!filter || record <= count) {
        out[n++] = record;
        last_written = {block, static_cast<uint16_t>(at)};
        // Stopping on the entry just written lets the next call go on right after it.
        if (n == out.size()) return finish();
      }
      at += IndexNode::kEntryOverhead + t;
    }
    // Along the leaf chain, over empty leaves.
    block = node_next(leaf);
    while (block != 0) {
      cursor_.hops.spend();
      NodeBytes m = node(block);
      if (!node_is_leaf(m)) error_abort(IndexNode::kErrorInternalEnd);
      if (checked_node_end(m) > IndexNode::kFirstEntryAt) break;
      block = node_next(m);
    }
    if (block == 0) return finish();
  }
}

IndexResult IndexEngine::index_seek(const KeyBuffer& key) {
  IndexResult r = index_search(key, kContinueIntoNextLeaf);
  if (!r.found) r = index_last();
  index_save_position();
  return r;
}

IndexResult IndexEngine::index_step_after(const KeyBuffer& key) {
  const IndexResult r = index_search(key, kContinueIntoNextLeaf);
  // Without a match the search already stands on the first greater entry, the one wanted: with A
  // and C stored, the step after B gives C.
  if (!r.found || !r.match) return r;
  return index_next();
}

IndexResult IndexEngine::index_step_before(const KeyBuffer& key) {
  const IndexResult r = index_search(key, kContinueIntoNextLeaf);
  // When no entry is at or above the key, the last entry is the one before it. With A and C
  // stored, the step before D gives C, and before B the search stops at C and steps back to A.
  if (!r.found) return index_last();
  return index_prev();
}

IndexResult IndexEngine::index_position_by_key(const KeyBuffer& key) {
  const IndexResult r = index_search(key, kContinueIntoNextLeaf);
  if (!r.found) error_abort(IndexNode::kErrorSavedPosition);
  return r;
}

void IndexEngine::index_save_position() {
  // An unpositioned cursor saves block 0, which index_restore_position refuses with an error.
  saved_[0] = cursor_.positioned ? cursor_.leaf() : IndexFrame{};
}

void IndexEngine::index_swap_positions() { std::swap(saved_[0], saved_[1]); }

IndexResult IndexEngine::index_restore_position() {
  const IndexFrame f = saved_[0];
  if (!blocks_.is_node_block(f.block)) error_abort(IndexNode::kErrorSavedPosition);
  NodeBytes n = node(f.block);
  // The node may have changed since the position was saved, so the offset must still be the start
  // of an entry in a leaf.
  if (!node_is_leaf(n) || !locate_entry(n, f.offset).found) {
    error_abort(IndexNode::kErrorSavedPosition);
  }
  cursor_.set_leaf_only(f);
  cursor_.hops.reset();
  return skip_stale(result_here(true), true, {});
}

// Finds the parents of a known leaf by searching for its first key, then moving right leaf by
// leaf, since the search can stop further left when equal keys run over several leaves. target is
// passed by value because ensure_parents hands in the cursor's own leaf frame, which descend
// overwrites.
void IndexEngine::descend_to_leaf_of(IndexFrame target) {
  std::vector<uint8_t> first;
  {
    EntryWalk w(node(target.block));
    if (w.done()) error_abort(IndexNode::kErrorSavedPosition);
    // The first entry shares nothing, so its tail is its whole key; it is copied because descend
    // reads other blocks.
    first.assign(w.entry().tail, w.entry().tail + w.entry().t);
  }
  descend(first);
  StepBudget budget(blocks_, 1);
  while (cursor_.leaf().block != target.block) {
    budget.spend();
    if (!next_leaf_by_path()) error_abort(IndexNode::kErrorInternalEnd);
  }
  cursor_.leaf().offset = target.offset;
  cursor_.positioned = true;
}

void IndexEngine::ensure_parents() {
  if (cursor_.parents_known) return;
  descend_to_leaf_of(cursor_.leaf());
}

// Moves to the first entry of the next leaf through the parents, which must be known. When no
// ancestor has a further entry it returns false and leaves the path unchanged.
bool IndexEngine::next_leaf_by_path() {
  for (int level = cursor_.depth - 2; level >= 0; --level) {
    IndexFrame& f = cursor_.frames[level];
    const EntryInfo info = locate_entry(node(f.block), f.offset);
    if (!info.found) error_abort(IndexNode::kErrorInternalEnd);
    if (info.next_offset == 0) continue;
    f.offset = info.next_offset;
    cursor_.frames[level + 1] = {locate_entry(node(f.block), f.offset).pointer, 0};
    descend_edge(level + 1, false);
    return true;
  }
  return false;
}

}  // namespace zq
