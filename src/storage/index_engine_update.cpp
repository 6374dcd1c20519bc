// Insertion and deletion on the current index: the tie rule, the stored
// length of new entries, node splits and their propagation, new roots,
// the repairs after a deletion and the removal of emptied nodes.
//
// The tie rule: from the entry the search reached, every entry whose
// stored bytes the new key matches has its full key rebuilt from its
// record; the new entry goes before the first that is greater, and an
// equal one refuses the insertion. The walk stays in the leaf the key was
// routed to, since every key of the next leaf is greater than that key.
//
// How many key bytes a leaf entry keeps: enough to tell it from both its
// neighbours in the node, that is one byte past the longer of the two
// common prefixes (the whole key when it is a prefix of its follower).
// A new entry at the end of its node keeps one byte more than it needs
// against the entry before it, since its follower in the next leaf is not
// looked at. Neighbours whose stored bytes the new key ties with have had
// their full keys rebuilt for the tie rule; they grow to that length too.
//
// A split separator tells the last key of the left node from the first of
// the right one: the left key up to and including the first byte where
// the two differ. When the left key is a prefix of the right one the
// separator is the right key up to its first non-zero byte past that
// prefix, that byte one lower. Keys equal to or beginning with a
// separator, and keys it begins with, go left.

#include <algorithm>
#include <cstring>

#include "platform/control.h"
#include "storage/collation.h"
#include "storage/index_engine.h"

namespace zq {

namespace {

// -1, 0 or +1 over the common length: 0 when one is a prefix of the other.
int compare_common(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return (c > 0) - (c < 0);
}

int compare_full(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const int c = compare_common(a, b);
  if (c != 0) return c;
  return (a.size() > b.size()) - (a.size() < b.size());
}

// A separator between a left key `a` and a right key `b` (a < b); false
// when these bytes give none. `a_is_whole`: a is known to be the whole key
// of its entry (not a stored prefix of it).
bool separator_between(std::span<const uint8_t> a, std::span<const uint8_t> b,
                       bool a_is_whole, std::vector<uint8_t>& out) {
  const size_t c = common_prefix(a, b);
  if (c < a.size() && c < b.size()) {
    if (a[c] > b[c]) return false;
    out.assign(a.begin(), a.begin() + static_cast<long>(c + 1));
    return true;
  }
  if (!a_is_whole || c != a.size() || c == b.size()) return false;
  for (size_t d = c; d < b.size(); ++d) {
    if (b[d] != 0) {
      out.assign(b.begin(), b.begin() + static_cast<long>(d + 1));
      out.back() = static_cast<uint8_t>(b[d] - 1);
      return true;
    }
  }
  return false;
}

}  // namespace

bool IndexEngine::rebuild(uint32_t record, KeyBuffer& key) {
  return host_ != nullptr && live(record) && host_->rebuild_key(record, key);
}

// The plan of an insertion, worked out on a copy of the leaf (the tie
// rule reads records, which may take the leaf's buffer).
InsertOutcome IndexEngine::plan_insert(NodeBytes leaf, uint16_t scan_offset,
                                       std::span<const uint8_t> s, InsertPlan& plan) {
  // The entries up to the one the scan stopped at, keeping the keys of the
  // last two.
  KeyBuffer keys[2];
  int current = 0;
  EntryWalk w(leaf);
  EntryRef previous_entry;
  auto load = [&](const EntryRef& e) {
    KeyBuffer& k = keys[current];
    k.length = e.p + e.t;
    if (e.p > 0) std::memcpy(k.bytes.data(), keys[1 - current].bytes.data(), e.p);
    std::memcpy(k.bytes.data() + e.p, e.tail, e.t);
  };
  auto advance = [&] {
    previous_entry = w.entry();
    current = 1 - current;
    ++plan.index;
    w.advance();
    if (!w.done()) load(w.entry());
  };
  // Up to the entry the scan stopped at only the last key counts: one
  // running key, each entry's own bytes put in after those it shares with
  // the one before.
  KeyBuffer& running = keys[current];
  while (!w.done() && w.entry().offset != scan_offset) {
    const EntryRef& e = w.entry();
    std::memcpy(running.bytes.data() + e.p, e.tail, e.t);
    running.length = e.p + e.t;
    previous_entry = e;
    ++plan.index;
    w.advance();
  }
  if (plan.index > 0) keys[1 - current] = running;
  if (!w.done()) load(w.entry());

  // The tie rule: entries whose stored bytes the key matches are settled
  // from their records; stale ones carrying the key are removed.
  bool prev_known = false;
  bool next_known = false;
  KeyBuffer prev_full;
  KeyBuffer next_full;
  for (; !w.done(); advance()) {
    const std::span<const uint8_t> here = keys[current].view();
    const int order = compare_common(s, here);
    if (order < 0) break;
    if (order > 0) {
      // Past a key that is a prefix of later ones: smaller than the key.
      prev_known = false;
      continue;
    }
    if (!live(w.entry().pointer)) {
      plan.stale_index = plan.index;
      return InsertOutcome::kInserted;
    }
    if (!rebuild(w.entry().pointer, rebuilt_)) break;  // unknown: taken as greater
    const int c = compare_full(rebuilt_.view(), s);
    if (c == 0) {
      duplicate_record_ = w.entry().pointer;
      return InsertOutcome::kDuplicate;
    }
    const bool consistent = starts_with(rebuilt_.view(), here);
    if (c > 0) {
      next_known = consistent;
      next_full = rebuilt_;
      break;
    }
    prev_known = consistent;
    prev_full = rebuilt_;
  }
  plan.prev = plan.index > 0 ? previous_entry : EntryRef{};
  plan.next = w.done() ? EntryRef{} : w.entry();
  plan.prev_key = keys[1 - current];
  plan.next_key = keys[current];

  // The new entry's stored length, and its neighbours grown to theirs.
  const bool has_prev = plan.prev.offset != 0;
  const bool has_next = plan.next.offset != 0;
  size_t shared_prev = 0;
  size_t shared_next = 0;
  if (has_prev) {
    shared_prev = common_prefix(prev_known ? prev_full.view() : plan.prev_key.view(), s);
    const size_t need = std::min<size_t>(prev_full.length, shared_prev + 1);
    if (prev_known && need > static_cast<size_t>(plan.prev_key.length)) {
      plan.prev_key.assign(prev_full.view().first(need));
      plan.prev_grows = true;
    }
  }
  if (has_next) {
    shared_next = common_prefix(next_known ? next_full.view() : plan.next_key.view(), s);
    const size_t need = std::min<size_t>(next_full.length, shared_next + 1);
    if (next_known && need > static_cast<size_t>(plan.next_key.length)) {
      plan.next_key.assign(next_full.view().first(need));
      plan.next_grows = true;
    }
  }
  size_t length = has_next ? std::max(shared_prev, shared_next) + 1 : shared_prev + 2;
  length = std::clamp<size_t>(length, 1, s.size());
  plan.stored.assign(s.first(length));
  if (has_prev && plan.stored == plan.prev_key) {
    // Only an index that disagrees with its records gets here.
    error_abort(IndexNode::kErrorEqualAppend);
  }
  return InsertOutcome::kInserted;
}

bool IndexEngine::insert_in_place(uint32_t block, NodeBytes leaf, const InsertPlan& plan,
                                  uint32_t record) {
  const uint16_t end = node_end(leaf);
  // The entries written anew: the one before (when it grows), the new one,
  // the one after (its shared count changes).
  uint8_t region[3 * (IndexNode::kMaxKeyBytes + IndexNode::kEntryOverhead)];
  size_t length = 0;
  auto put = [&](std::span<const uint8_t> key, size_t shared, uint32_t pointer) {
    const size_t t = key.size() - shared;
    region[length] = static_cast<uint8_t>(t);
    region[length + 1] = static_cast<uint8_t>(shared);
    std::memcpy(region + length + 2, key.data() + shared, t);
    put_u24(region + length + 2 + t, pointer);
    length += IndexNode::kEntryOverhead + t;
  };
  auto shared = [](std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return std::min(common_prefix(a, b), b.size() - 1);
  };
  size_t from = plan.next.offset != 0 ? plan.next.offset : end;
  size_t to = plan.next.offset != 0 ? plan.next.next_offset() : end;
  if (plan.prev_grows) {
    from = plan.prev.offset;
    put(plan.prev_key.view(), plan.prev.p, plan.prev.pointer);
  }
  const std::span<const uint8_t> stored = plan.stored.view();
  put(stored, plan.prev.offset != 0 ? shared(plan.prev_key.view(), stored) : 0, record);
  if (plan.next.offset != 0) {
    put(plan.next_key.view(), shared(stored, plan.next_key.view()), plan.next.pointer);
  }
  const size_t new_end = end - (to - from) + length;
  if (new_end > IndexNode::kFillLimit) return false;

  uint8_t image[IndexNode::kBytes] = {};
  std::memcpy(image, leaf.data(), from);
  std::memcpy(image + from, region, length);
  std::memcpy(image + from + length, leaf.data() + to, end - to);
  put_u16(image + IndexNode::kEndAt, static_cast<uint16_t>(new_end));
  MutableNodeBytes out = blocks_.write(block);
  std::memcpy(out.data(), image, IndexNode::kBytes);
  return true;
}

InsertOutcome IndexEngine::insert_planned(int level, NodeBytes leaf, const InsertPlan& plan,
                                          uint32_t record) {
  const uint32_t block = cursor_.frames[level].block;
  bool written = insert_in_place(block, leaf, plan, record);
  if (!written) {
    // A split.
    DecodedNode& n = scratch(level);
    n.decode(leaf);
    if (plan.prev_grows) n.set_key(plan.index - 1, plan.prev_key.view());
    if (plan.next_grows) n.set_key(plan.index, plan.next_key.view());
    n.insert(plan.index, plan.stored.view(), record);
    written = rewrite(level, n);
  }
  cursor_.clear();
  return written ? InsertOutcome::kInserted : InsertOutcome::kNoSeparator;
}

InsertOutcome IndexEngine::index_insert(const KeyBuffer& key, uint32_t record) {
  if (key.length == 0) return InsertOutcome::kEmptyKey;
  KeyBuffer new_key = key;  // the key buffer may be rebuilt meanwhile
  const std::span<const uint8_t> s = new_key.view();
  if (root_ == 0) {
    root_ = create_tree();
    if (host_ != nullptr) host_->root_changed(root_);
  }
  // Each further attempt follows the removal of a stale entry.
  StepBudget attempts(blocks_, kMaxEntriesPerNode);
  for (;;) {
    attempts.spend();
    const NodeScan scan = descend(s);
    const int level = cursor_.depth - 1;
    const uint32_t block = cursor_.frames[level].block;
    std::array<uint8_t, IndexNode::kBytes> copy;
    {
      NodeBytes n = node(block);
      std::copy(n.begin(), n.end(), copy.begin());
    }
    const NodeBytes leaf(copy);
    InsertPlan plan;
    const uint16_t at = scan.kind == NodeScan::kEnd ? uint16_t{0} : scan.offset;
    if (plan_insert(leaf, at, s, plan) == InsertOutcome::kDuplicate) {
      cursor_.clear();
      return InsertOutcome::kDuplicate;
    }
    if (plan.stale_index >= 0) {
      DecodedNode& n = scratch(level);
      n.decode(leaf);
      remove_at(level, n, plan.stale_index);
      continue;
    }
    return insert_planned(level, leaf, plan, record);
  }
}

InsertOutcome IndexEngine::prepare_insert(const KeyBuffer& key, PreparedInsert& prepared) {
  prepared.key_ = key;
  prepared.planned_ = false;
  if (key.length == 0) return InsertOutcome::kEmptyKey;
  if (root_ == 0) return InsertOutcome::kInserted;
  const std::span<const uint8_t> s = prepared.key_.view();
  const NodeScan scan = descend(s);
  // The path's nodes as they are now: finish_insert plans again unless
  // every one is unchanged.
  prepared.root_ = root_;
  prepared.depth_ = cursor_.depth;
  prepared.frames_ = cursor_.frames;
  prepared.nodes_.resize(static_cast<size_t>(cursor_.depth) * IndexNode::kBytes);
  for (int level = 0; level < cursor_.depth; ++level) {
    const NodeBytes n = node(cursor_.frames[level].block);
    std::copy(n.begin(), n.end(),
              prepared.nodes_.begin() + static_cast<long>(level) * IndexNode::kBytes);
  }
  const NodeBytes leaf(prepared.nodes_.data() +
                           static_cast<size_t>(cursor_.depth - 1) * IndexNode::kBytes,
                       IndexNode::kBytes);
  const uint16_t at = scan.kind == NodeScan::kEnd ? uint16_t{0} : scan.offset;
  prepared.plan_ = InsertPlan{};
  const InsertOutcome planned = plan_insert(leaf, at, s, prepared.plan_);
  cursor_.clear();
  if (planned == InsertOutcome::kDuplicate) return planned;
  if (prepared.plan_.stale_index >= 0) {
    // The stale entry goes only when the key is inserted; meanwhile the
    // search that passes over stale entries tells whether the key is new.
    const IndexResult r = index_find(prepared.key_);
    cursor_.clear();
    if (r.found) {
      duplicate_record_ = r.record;
      return InsertOutcome::kDuplicate;
    }
    return InsertOutcome::kInserted;
  }
  prepared.planned_ = true;
  return InsertOutcome::kInserted;
}

InsertOutcome IndexEngine::finish_insert(const PreparedInsert& prepared, uint32_t record) {
  if (!prepared.planned_ || root_ != prepared.root_) return index_insert(prepared.key_, record);
  for (int level = 0; level < prepared.depth_; ++level) {
    const NodeBytes n = node(prepared.frames_[level].block);
    if (!std::equal(n.begin(), n.end(),
                    prepared.nodes_.begin() + static_cast<long>(level) * IndexNode::kBytes)) {
      return index_insert(prepared.key_, record);
    }
  }
  cursor_.clear();
  cursor_.frames = prepared.frames_;
  cursor_.depth = prepared.depth_;
  cursor_.parents_known = true;
  const int level = prepared.depth_ - 1;
  const NodeBytes leaf(prepared.nodes_.data() + static_cast<size_t>(level) * IndexNode::kBytes,
                       IndexNode::kBytes);
  return insert_planned(level, leaf, prepared.plan_, record);
}

IndexResult IndexEngine::index_find(const KeyBuffer& key) {
  const std::span<const uint8_t> s = key.view();
  IndexResult r = index_search(key, kContinueIntoNextLeaf);
  KeyBuffer full;
  // Entries whose stored bytes the key exceeds are smaller than it; a key
  // that is a prefix of later keys can leave such entries after a tie.
  int order = r.match ? 0 : -1;
  StepBudget budget(blocks_, kMaxEntriesPerNode);
  while (r.found && order >= 0) {
    budget.spend();
    if (order == 0 && rebuild(r.record, full)) {
      const int c = compare_full(full.view(), s);
      if (c == 0) return r;
      if (c > 0) break;
    }
    r = index_next();
    if (r.found) order = compare_common(s, leaf_entry_key());
  }
  return {};
}

bool IndexEngine::leaf_separator(const DecodedNode& n, int left,
                                 std::vector<uint8_t>& out) {
  const std::span<const uint8_t> a = n.key(left);
  const std::span<const uint8_t> b = n.key(left + 1);
  if (separator_between(a, b, false, out)) return true;
  // The stored bytes do not tell the two apart: their records do.
  KeyBuffer full_a;
  KeyBuffer full_b;
  const bool known_a = rebuild(n.pointer(left), full_a) && starts_with(full_a.view(), a);
  const bool known_b = rebuild(n.pointer(left + 1), full_b) && starts_with(full_b.view(), b);
  if (!known_a && !known_b) return false;
  if (known_a && known_b && compare_full(full_a.view(), full_b.view()) >= 0) return false;
  return separator_between(known_a ? full_a.view() : a, known_b ? full_b.view() : b,
                           known_a, out);
}

bool IndexEngine::plan(const DecodedNode& n, int begin, int end,
                       std::vector<Piece>& pieces,
                       std::vector<std::vector<uint8_t>>& separators) {
  if (n.encoded_size(begin, end) <= IndexNode::kFillLimit) {
    pieces.push_back({begin, end});
    return true;
  }
  if (end - begin < 2) return false;
  // The first entry boundary at or after the middle of a node.
  int target = n.first_size_reaching(begin, end, IndexNode::kHalf);
  if (target == end) target = end - 1;
  std::vector<uint8_t> separator;
  // Boundaries nearest the target first; in the first round only those
  // that leave both halves whole nodes.
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < end - begin; ++d) {
      for (int k : {target - d, target + d + 1}) {
        if (k <= begin || k >= end) continue;
        if (round == 0 && (n.encoded_size(begin, k) > IndexNode::kFillLimit ||
                           n.encoded_size(k, end) > IndexNode::kFillLimit)) {
          continue;
        }
        if (n.leaf) {
          if (!leaf_separator(n, k - 1, separator)) continue;
        } else {
          const std::span<const uint8_t> up = n.key(k - 1);
          separator.assign(up.begin(), up.end());
        }
        const size_t mark_pieces = pieces.size();
        const size_t mark_separators = separators.size();
        if (plan(n, begin, k, pieces, separators)) {
          separators.push_back(separator);
          if (plan(n, k, end, pieces, separators)) return true;
        }
        pieces.resize(mark_pieces);
        separators.resize(mark_separators);
      }
    }
  }
  return false;
}

bool IndexEngine::rewrite(int level, DecodedNode& n) {
  const uint32_t block = cursor_.frames[level].block;
  std::vector<Piece> pieces;
  std::vector<std::vector<uint8_t>> separators;
  if (n.size() == 0) {
    pieces.push_back({0, 0});
  } else if (!plan(n, 0, n.size(), pieces, separators)) {
    return false;
  }
  const size_t count = pieces.size();
  std::vector<uint32_t> nodes(count, block);
  for (size_t k = 1; k < count; ++k) nodes[k] = blocks_.allocate();
  const uint32_t old_next = n.next;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t next = k + 1 < count ? nodes[k + 1] : old_next;
    const uint32_t prev = k == 0 ? n.prev : nodes[k - 1];
    n.encode(pieces[k].begin, pieces[k].end, next, prev, blocks_.write(nodes[k]));
  }
  if (count == 1) return true;
  if (blocks_.is_node_block(old_next)) {
    put_u24(blocks_.write(old_next).data() + IndexNode::kPrevAt, nodes[count - 1]);
  }

  // The parent: the entry that pointed here keeps its separator and now
  // points to the last piece; the earlier pieces get entries before it.
  DecodedNode new_root;
  DecodedNode* parent = &new_root;
  int parent_level = level - 1;
  int j = 0;
  if (level == 0) {
    if (cursor_.depth >= kMaxDepth) error_abort(IndexNode::kErrorInternalEnd);
    const uint32_t root = blocks_.allocate();
    for (int d = cursor_.depth; d > 0; --d) cursor_.frames[d] = cursor_.frames[d - 1];
    cursor_.frames[0] = {root, IndexNode::kFirstEntryAt};
    ++cursor_.depth;
    ++depth_shift_;
    parent_level = 0;
    new_root.reset(false, 0, 0);
    const uint8_t sentinel[1] = {IndexNode::kSentinel};
    new_root.insert(0, sentinel, block);
    root_ = root;
    if (host_ != nullptr) host_->root_changed(root_);
  } else {
    parent = &scratch(parent_level);
    parent->decode(node(cursor_.frames[parent_level].block));
    j = parent->index_of_offset(cursor_.frames[parent_level].offset);
    if (j < 0 || parent->pointer(j) != block) error_abort(IndexNode::kErrorInternalEnd);
  }
  parent->set_pointer(j, nodes[count - 1]);
  for (size_t k = 0; k + 1 < count; ++k) {
    parent->insert(j + static_cast<int>(k), separators[k], nodes[k]);
  }
  return rewrite(parent_level, *parent);
}

void IndexEngine::unlink(const DecodedNode& n) {
  if (blocks_.is_node_block(n.prev)) {
    put_u24(blocks_.write(n.prev).data() + IndexNode::kNextAt, n.next);
  }
  if (blocks_.is_node_block(n.next)) {
    put_u24(blocks_.write(n.next).data() + IndexNode::kPrevAt, n.prev);
  }
}

void IndexEngine::remove_at(int level, DecodedNode& n, int i) {
  const uint32_t block = cursor_.frames[level].block;
  if (n.size() == 1) {
    if (level == 0) {
      // The root becomes an empty leaf.
      n.reset(true, 0, 0);
      n.encode(0, 0, 0, 0, blocks_.write(block));
      return;
    }
    unlink(n);
    blocks_.free(block);
    DecodedNode& parent = scratch(level - 1);
    parent.decode(node(cursor_.frames[level - 1].block));
    const int j = parent.index_of_offset(cursor_.frames[level - 1].offset);
    if (j < 0 || parent.pointer(j) != block) error_abort(IndexNode::kErrorInternalEnd);
    remove_at(level - 1, parent, j);
    return;
  }

  const bool was_last = i == n.size() - 1;
  n.erase(i);
  std::vector<uint8_t> separator;
  bool replace = false;
  auto shared_with_previous = [&n](int k) {
    return k == 0 ? size_t{0} : common_prefix(n.key(k - 1), n.key(k));
  };
  if (n.leaf && !was_last && i > 0) {
    // The entry before drops bytes it no longer needs against its new
    // follower.
    const std::span<const uint8_t> a = n.key(i - 1);
    const size_t need =
        std::max(shared_with_previous(i - 1), common_prefix(a, n.key(i))) + 1;
    if (need < a.size()) n.set_key(i - 1, a.first(need));
  } else if (n.leaf && was_last) {
    // The new last entry bounds the leaf: its separator above becomes that
    // key against the next leaf's first one, and it keeps one byte past
    // what it shares with the entry before it.
    const int last = n.size() - 1;
    const std::span<const uint8_t> a = n.key(last);
    if (level > 0 && blocks_.is_node_block(n.next)) {
      EntryWalk w(node(n.next));
      if (!w.done()) {
        const std::vector<uint8_t> first(w.entry().tail, w.entry().tail + w.entry().t);
        replace = separator_between(a, first, false, separator);
      }
    }
    const size_t need = shared_with_previous(last) + 1;
    if (need < a.size()) n.set_key(last, a.first(need));
  } else if (!n.leaf && was_last) {
    const uint8_t sentinel[1] = {IndexNode::kSentinel};
    n.set_key(n.size() - 1, sentinel);
  }
  const int shift = depth_shift_;
  rewrite(level, n);
  if (replace) replace_separator_above(level + depth_shift_ - shift, separator);
}

void IndexEngine::replace_separator_above(int level,
                                          std::span<const uint8_t> separator) {
  for (int l = level - 1; l >= 0; --l) {
    DecodedNode& n = scratch(l);
    n.decode(node(cursor_.frames[l].block));
    const int j = n.index_of_offset(cursor_.frames[l].offset);
    if (j < 0) error_abort(IndexNode::kErrorInternalEnd);
    if (j == n.size() - 1) continue;  // the sentinel: the bound is higher up
    if (separator.size() <= n.key(j).size()) {
      n.set_key(j, separator);
      rewrite(l, n);
    }
    return;
  }
}

IndexResult IndexEngine::index_delete() {
  if (!cursor_.positioned) return {};
  ensure_parents();
  const int level = cursor_.depth - 1;
  const uint32_t leaf_block = cursor_.frames[level].block;
  DecodedNode& leaf = scratch(level);
  leaf.decode(node(leaf_block));
  const int i = leaf.index_of_offset(cursor_.frames[level].offset);
  if (i < 0) error_abort(IndexNode::kErrorSavedPosition);
  const bool follower_here = i + 1 < leaf.size();
  const uint32_t next_leaf = leaf.next;
  remove_at(level, leaf, i);

  // The cursor moves to the entry that followed.
  if (follower_here) {
    EntryWalk w(node(leaf_block));
    for (int k = 0; k < i && !w.done(); ++k) w.advance();
    if (!w.done()) {
      cursor_.set_leaf_only({leaf_block, w.entry().offset});
      return skip_stale(result_here(true), true, {});
    }
  }
  if (!blocks_.is_node_block(next_leaf)) {
    cursor_.clear();
    return {};
  }
  const bool has_entries = checked_node_end(node(next_leaf)) > IndexNode::kFirstEntryAt;
  cursor_.set_leaf_only({next_leaf, has_entries ? IndexNode::kFirstEntryAt : uint16_t{0}});
  const IndexResult r = has_entries ? result_here(true) : step(true);
  if (!r.found) {
    cursor_.clear();
    return {};
  }
  cursor_.positioned = true;
  return skip_stale(r, true, {});
}

}  // namespace zq
