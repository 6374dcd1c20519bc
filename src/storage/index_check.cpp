/*
 * Walks the trees from their roots and then the free list, noting in one map which tree or list
 * holds each block. That map ties the passes together: a block met again is shared or part of a
 * circle, and a block missing at the end belongs to nobody. The trees therefore come before the
 * free list, and the ownership pass comes last. Problems are gathered as text in the report, so
 * one finding does not hide those elsewhere.
 */
#include "storage/index_check.h"

#include <algorithm>
#include <unordered_map>

#include "storage/index_cursor.h"
#include "storage/index_node.h"

namespace zq {

namespace {

std::string at_block(uint32_t block, const std::string& what) {
  return "block " + std::to_string(block) + ": " + what;
}

class Checker {
 public:
  Checker(IndexBlocks& blocks, IndexCheckReport& report) : blocks_(blocks), report_(report) {}

  // The levels and the leaf depth are kept per tree, but owner_ is not cleared, so a block used by
  // two trees is reported. The chains wait until visit has listed each level in full.
  void check_tree(uint32_t root, int tree) {
    levels_.clear();
    leaf_depth_ = -1;
    visit(root, 0, tree, true);
    for (size_t level = 0; level < levels_.size(); ++level) check_chain(levels_[level]);
  }

  void check_free_list() {
    uint32_t b = blocks_.free_list_head();
    while (b != 0) {
      if (!blocks_.is_node_block(b)) {
        problem(at_block(b, "free list names a block outside the file"));
        return;
      }
      if (const int owner = owner_of(b); owner != 0) {
        problem(at_block(b, owner < 0 ? "free list runs in a circle"
                                      : "free block is also a tree node"));
        return;
      }
      // Marked before the link is followed, so a list that leads back to this block ends at the
      // owner test.
      owner_[b] = -1;
      report_.free_blocks.push_back(b);
      b = node_next(blocks_.read(b));
    }
  }

  // Runs of blocks that no tree and not the free list hold, one problem
  // each (a damaged block count may name millions of them).
  void check_every_block_owned() {
    std::vector<uint32_t> owned;
    owned.reserve(owner_.size());
    for (const auto& [block, owner] : owner_) owned.push_back(block);
    std::sort(owned.begin(), owned.end());
    // The block count closes the last gap. With blocks 1, 2 and 5 owned and a count of 8, the runs
    // reported are 3..4 and 6..7.
    owned.push_back(blocks_.block_count());
    uint32_t from = 1;
    for (uint32_t b : owned) {
      if (b > from) {
        const std::string what = " neither a tree node nor free";
        problem(b - from == 1 ? at_block(from, what.substr(1))
                              : "blocks " + std::to_string(from) + ".." +
                                    std::to_string(b - 1) + ":" + what);
      }
      from = b + 1;
    }
  }

 private:
  // keys[i] and pointers[i] belong to the same entry. sound means that the entries could be read
  // to the end offset; odd flags or stray bytes after the entries are reported without clearing
  // it.
  struct Decoded {
    bool sound = false;
    std::vector<std::vector<uint8_t>> keys;
    std::vector<uint32_t> pointers;
  };

  void problem(std::string text) { report_.problems.push_back(std::move(text)); }
  // 0 means not met yet, which works because tree numbers start at 1.
  int owner_of(uint32_t block) const {
    auto it = owner_.find(block);
    return it == owner_.end() ? 0 : it->second;
  }

  Decoded decode(uint32_t block, NodeBytes n) {
    Decoded d;
    if ((n[0] & ~IndexNode::kLeafFlag) != 0) problem(at_block(block, "unknown node flags"));
    const uint16_t end = node_end(n);
    if (end < IndexNode::kFirstEntryAt || end > IndexNode::kFillLimit) {
      problem(at_block(block, "end offset " + std::to_string(end)));
      return d;
    }
    std::vector<uint8_t> previous;
    uint32_t at = IndexNode::kFirstEntryAt;
    while (at < end) {
      const uint8_t t = n[at];
      const uint8_t p = n[at + 1];
      const uint32_t next = at + IndexNode::kEntryOverhead + t;
      const std::string where = "entry at " + std::to_string(at) + ": ";
      if (at + 2 > end || next > end) {
        problem(at_block(block, where + "runs past the end offset"));
        return d;
      }
      // An entry may store no key byte when it shares its whole key with
      // the entry before it; one that also shares nothing has no key.
      if (t == 0 && p == 0) {
        problem(at_block(block, where + "has an empty key"));
        return d;
      }
      if (p > previous.size() || (at == IndexNode::kFirstEntryAt && p != 0)) {
        problem(at_block(block, where + "shares " + std::to_string(p) + " bytes"));
        return d;
      }
      // The shared part of the key before, then the stored tail: after ABCD, an entry with p = 2
      // and tail X has the key ABX.
      std::vector<uint8_t> key(previous.begin(), previous.begin() + p);
      key.insert(key.end(), n.data() + at + 2, n.data() + at + 2 + t);
      d.pointers.push_back(get_u24(n.data() + next - 3));
      d.keys.push_back(key);
      previous = std::move(key);
      at = next;
    }
    for (uint32_t k = end; k < IndexNode::kBytes; ++k) {
      if (n[k] != 0) {
        problem(at_block(block, "byte " + std::to_string(k) + " after the entries is not 0"));
        break;
      }
    }
    d.sound = true;
    return d;
  }

  void visit(uint32_t block, int depth, int tree, bool is_root) {
    if (!blocks_.is_node_block(block)) {
      problem(at_block(block, "tree " + std::to_string(tree) + " names a block outside the file"));
      return;
    }
    if (owner_of(block) != 0) {
      problem(at_block(block, "reached twice"));
      return;
    }
    // A deeper path would not fit the frames of IndexCursor. The limit also bounds the recursion.
    if (depth >= IndexCursor::kMaxDepth) {
      problem(at_block(block, "deeper than " + std::to_string(IndexCursor::kMaxDepth) + " levels"));
      return;
    }
    // Set before the children are visited, so a pointer back to an ancestor is reported as reached
    // twice instead of recursing again.
    owner_[block] = tree;
    ++report_.nodes;
    if (static_cast<int>(levels_.size()) <= depth) levels_.resize(depth + 1);
    levels_[depth].push_back(block);
    report_.deepest = std::max(report_.deepest, depth + 1);

    NodeBytes n = blocks_.read(block);
    const bool leaf = node_is_leaf(n);
    const Decoded d = decode(block, n);
    // The children of such a node are not visited, so blocks reached only through it also show up
    // as unowned later.
    if (!d.sound) return;
    if (leaf) {
      if (leaf_depth_ >= 0 && leaf_depth_ != depth) problem(at_block(block, "leaf at another depth"));
      // Each leaf is compared with the leaf before it: depths 2, 2, 3, 3 give one problem, at the
      // first 3.
      leaf_depth_ = depth;
      if (d.keys.empty() && !is_root) problem(at_block(block, "empty leaf below the root"));
      report_.leaf_entries += d.keys.size();
      return;
    }
    if (d.keys.empty()) {
      problem(at_block(block, "empty internal node"));
      return;
    }
    const std::vector<uint8_t>& last = d.keys.back();
    const uint16_t last_offset = last_entry_offset(n);
    if (last.size() != 1 || last[0] != IndexNode::kSentinel || n[last_offset + 1] != 0) {
      problem(at_block(block, "last separator is not the 0xFF sentinel"));
    }
    // The children, left to right, so that each level lists its nodes in
    // key order.
    for (uint32_t child : d.pointers) visit(child, depth + 1, tree, false);
  }

  // Follows the length bytes without checking them, so decode must have found the node sound.
  static uint16_t last_entry_offset(NodeBytes n) {
    uint16_t at = IndexNode::kFirstEntryAt;
    uint16_t last = at;
    while (at < node_end(n)) {
      last = at;
      at = static_cast<uint16_t>(at + IndexNode::kEntryOverhead + n[at]);
    }
    return last;
  }

  // In a level of blocks 4, 9, 6, block 9 must link back to 4 and on to 6; the outer ends must
  // hold 0.
  void check_chain(const std::vector<uint32_t>& level) {
    for (size_t k = 0; k < level.size(); ++k) {
      NodeBytes n = blocks_.read(level[k]);
      const uint32_t want_prev = k == 0 ? 0 : level[k - 1];
      const uint32_t want_next = k + 1 == level.size() ? 0 : level[k + 1];
      if (node_prev(n) != want_prev) {
        problem(at_block(level[k], "previous link " + std::to_string(node_prev(n)) +
                                       ", not " + std::to_string(want_prev)));
      }
      n = blocks_.read(level[k]);
      if (node_next(n) != want_next) {
        problem(at_block(level[k], "next link " + std::to_string(node_next(n)) + ", not " +
                                       std::to_string(want_next)));
      }
    }
  }

  IndexBlocks& blocks_;
  IndexCheckReport& report_;
  std::unordered_map<uint32_t, int> owner_;  // -1 free, else the tree's number
  std::vector<std::vector<uint32_t>> levels_;
  int leaf_depth_ = -1;
};

}  // namespace

IndexCheckReport check_index_file(IndexBlocks& blocks, std::span<const uint32_t> roots) {
  IndexCheckReport report;
  Checker checker(blocks, report);
  int tree = 0;
  for (uint32_t root : roots) {
    // Roots of 0 are counted too, so the number in a message is the root's place in roots,
    // starting at 1.
    ++tree;
    if (root != 0) checker.check_tree(root, tree);
  }
  checker.check_free_list();
  checker.check_every_block_owned();
  return report;
}

}  // namespace zq
