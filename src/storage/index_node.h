// The nodes of the index trees: one 512-byte block of the index file each
// (block 0 is the file header and never a node).
//
// Node:
//
//   offset  width  meaning
//   0       8      node flags: bit 0 set = leaf; all other bits 0
//   1       16     end offset: the first byte after the last entry
//                  (9 for an empty node); never above 510
//   3       24     next node at the same level (0 = none)
//   6       24     previous node at the same level (0 = none)
//   9       ...    entries, packed; every byte from the end offset to 511
//                  is 0, so a zero entry word follows the last entry
//
// Entry (t + 5 bytes):
//
//   offset  width  meaning
//   0       8      t = number of key bytes stored in this entry
//   1       8      p = number of leading key bytes shared with the key
//                  of the entry before it in the node (0 for the first)
//   2       t      key bytes p .. p+t-1
//   2+t     24     leaf: record number; internal node: child block
//
// The key of an entry is the first p bytes of the previous entry's key
// followed by its own t bytes. Leaves keep only as many key bytes as tell
// an entry from its neighbours (the full key is rebuilt from the record
// when two keys tie on the stored bytes); internal entries hold separator
// keys, and the last entry of an internal node is the one-byte separator
// 0xFF (p = 0, t = 1), which catches every key beyond the others.
//
// A node whose first entry has p != 0, whose entries run past its end
// offset, or where p exceeds the previous key is damaged (error 556).

#ifndef ZQ_STORAGE_INDEX_NODE_H_
#define ZQ_STORAGE_INDEX_NODE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "platform/coding.h"

namespace zq {

struct IndexNode {
  static constexpr uint32_t kBytes = 512;
  static constexpr uint32_t kFlagsAt = 0;
  static constexpr uint32_t kEndAt = 1;
  static constexpr uint32_t kNextAt = 3;
  static constexpr uint32_t kPrevAt = 6;
  static constexpr uint16_t kFirstEntryAt = 9;
  static constexpr uint16_t kFillLimit = 510;
  static constexpr uint16_t kHalf = 256;
  static constexpr int kEntryOverhead = 5;
  static constexpr uint8_t kLeafFlag = 0x01;
  static constexpr uint8_t kSentinel = 0xFF;
  static constexpr int kMaxKeyBytes = 255;

  // Errors of a damaged index.
  static constexpr int kErrorInternalEnd = 51;
  static constexpr int kErrorNoRoot = 184;
  static constexpr int kErrorBadEntry = 556;
  static constexpr int kErrorSavedPosition = 557;
  static constexpr int kErrorEqualAppend = 558;
};

using NodeBytes = std::span<const uint8_t, IndexNode::kBytes>;
using MutableNodeBytes = std::span<uint8_t, IndexNode::kBytes>;

inline bool node_is_leaf(NodeBytes n) { return (n[0] & IndexNode::kLeafFlag) != 0; }
inline uint16_t node_end(NodeBytes n) { return get_u16(n.data() + IndexNode::kEndAt); }
inline uint32_t node_next(NodeBytes n) { return get_u24(n.data() + IndexNode::kNextAt); }
inline uint32_t node_prev(NodeBytes n) { return get_u24(n.data() + IndexNode::kPrevAt); }

// The end offset, checked: error 556 outside 9..510.
[[noreturn]] void raise_damaged_node();
inline uint16_t checked_node_end(NodeBytes node) {
  const uint16_t end = node_end(node);
  if (end < IndexNode::kFirstEntryAt || end > IndexNode::kFillLimit) raise_damaged_node();
  return end;
}

// One entry of a node, as a validating walk reads it.
struct EntryRef {
  uint16_t offset = 0;  // of its t byte
  uint8_t t = 0;
  uint8_t p = 0;
  const uint8_t* tail = nullptr;
  uint32_t pointer = 0;
  uint16_t next_offset() const { return static_cast<uint16_t>(offset + IndexNode::kEntryOverhead + t); }
};

// Walks the entries of a node front to back, checking each one (error
// 556): the first has p = 0, each lies wholly before the end offset, and
// p never exceeds the previous entry's key length.
class EntryWalk {
 public:
  explicit EntryWalk(NodeBytes node);
  bool done() const { return at_ >= end_; }
  // REQUIRES: !done().
  const EntryRef& entry() const { return entry_; }
  // The key length of the current entry (p + t).
  int key_length() const { return entry_.p + entry_.t; }
  void advance();

 private:
  void read();

  NodeBytes node_;
  uint16_t end_;
  uint16_t at_;
  int previous_length_ = 0;
  bool first_ = true;
  EntryRef entry_;
};

// Inline: every search and insertion walks entries by the dozen.
inline EntryWalk::EntryWalk(NodeBytes node)
    : node_(node), end_(checked_node_end(node)), at_(IndexNode::kFirstEntryAt) {
  if (!done()) read();
}

inline void EntryWalk::read() {
  if (at_ + 2u > end_) raise_damaged_node();
  entry_.offset = at_;
  entry_.t = node_[at_];
  entry_.p = node_[at_ + 1];
  if (entry_.next_offset() > end_ || (entry_.t == 0 && entry_.p == 0) ||
      (first_ && entry_.p != 0) || entry_.p > previous_length_ ||
      entry_.p + entry_.t > IndexNode::kMaxKeyBytes) {
    raise_damaged_node();
  }
  entry_.tail = node_.data() + at_ + 2;
  entry_.pointer = get_u24(entry_.tail + entry_.t);
}

inline void EntryWalk::advance() {
  previous_length_ = entry_.p + entry_.t;
  first_ = false;
  at_ = entry_.next_offset();
  if (!done()) read();
}

// The key bytes and pointers of a node, decompressed, for editing.
class DecodedNode {
 public:
  struct Entry {
    uint32_t key_at;  // in the key arena
    uint16_t key_length;
    // The shared count it was read with; kUnknown once it or the entry
    // before it changed.
    int16_t shared;
    uint32_t pointer;
  };
  static constexpr int16_t kUnknown = -1;

  // Reads the node (error 556 when damaged).
  void decode(NodeBytes node);
  void reset(bool leaf, uint32_t next, uint32_t prev);

  bool leaf = true;
  uint32_t next = 0;
  uint32_t prev = 0;

  int size() const { return static_cast<int>(entries_.size()); }
  std::span<const uint8_t> key(int i) const {
    const Entry& e = entries_[i];
    return std::span<const uint8_t>(keys_.data() + e.key_at, e.key_length);
  }
  uint32_t pointer(int i) const { return entries_[i].pointer; }
  void set_pointer(int i, uint32_t p) { entries_[i].pointer = p; }

  // Inserts before entry i (i == size() appends).
  void insert(int i, std::span<const uint8_t> key, uint32_t pointer);
  void erase(int i);
  void set_key(int i, std::span<const uint8_t> key);

  // The index of the entry that starts at `offset` in the node as it was
  // decoded; -1 when no entry starts there.
  int index_of_offset(uint16_t offset) const;

  // Bytes that entries a..b-1 take as a node of their own: 9 for the
  // header plus t + 5 for each (the first with p = 0; in an internal
  // node the last is written as the 0xFF sentinel).
  int encoded_size(int a, int b) const;
  // The first k in a+1 .. b-1 whose encoded_size(a, k) reaches `limit`;
  // b when none does. One pass, where asking encoded_size for each k in
  // turn goes over the entries again every time.
  int first_size_reaching(int a, int b, int limit) const;
  // Writes entries a..b-1 as a whole node.
  // REQUIRES: encoded_size(a, b) <= 510.
  void encode(int a, int b, uint32_t next_link, uint32_t prev_link,
              MutableNodeBytes out) const;

 private:
  // The key an entry is written with, and its shared count.
  std::span<const uint8_t> written_key(int j, int b) const;
  int shared_count(int j, int a, int b) const;

  std::vector<Entry> entries_;
  std::vector<uint16_t> offsets_;  // as decoded, for index_of_offset
  std::vector<uint8_t> keys_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_NODE_H_
