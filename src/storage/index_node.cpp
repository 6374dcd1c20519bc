/*
 * Unpacks a 512-byte node into a list of editable entries and packs ranges of that list back into
 * nodes. Decoding rebuilds each full key in one shared byte arena, which edits only append to, so
 * replaced or erased keys stay there until the next reset. Edits also mark the prefix counts they
 * invalidate, and these are worked out again when a range is measured or written. Measure a range
 * before encoding it, since encoding does not check that it fits.
 */
#include "storage/index_node.h"

#include <algorithm>
#include <cstring>

#include "platform/control.h"
#include "storage/collation.h"

namespace zq {

namespace {

constexpr uint8_t kSentinelKey[1] = {IndexNode::kSentinel};

}  // namespace

void raise_damaged_node() { error_abort(IndexNode::kErrorBadEntry); }

void DecodedNode::reset(bool is_leaf, uint32_t next_link, uint32_t prev_link) {
  leaf = is_leaf;
  next = next_link;
  prev = prev_link;
  entries_.clear();
  offsets_.clear();
  keys_.clear();
}

void DecodedNode::decode(NodeBytes node) {
  reset(node_is_leaf(node), node_next(node), node_prev(node));
  uint32_t previous_at = 0;
  for (EntryWalk w(node); !w.done(); w.advance()) {
    const EntryRef& e = w.entry();
    const uint32_t at = static_cast<uint32_t>(keys_.size());
    // Growing the arena can move it, so the previous key is kept as an offset and pointers are
    // taken only afterwards.
    keys_.resize(at + e.p + e.t);
    uint8_t* key = keys_.data() + at;
    if (e.p > 0) std::memcpy(key, keys_.data() + previous_at, e.p);
    std::memcpy(key + e.p, e.tail, e.t);
    entries_.push_back({at, static_cast<uint16_t>(e.p + e.t), static_cast<int16_t>(e.p),
                        e.pointer});
    offsets_.push_back(e.offset);
    previous_at = at;
  }
}

// The key must not point into this node's own arena, because appending to the arena may reallocate
// it.
void DecodedNode::insert(int i, std::span<const uint8_t> key, uint32_t pointer) {
  const uint32_t at = static_cast<uint32_t>(keys_.size());
  keys_.insert(keys_.end(), key.begin(), key.end());
  entries_.insert(entries_.begin() + i,
                  Entry{at, static_cast<uint16_t>(key.size()), kUnknown, pointer});
  // The follower now has a different predecessor, so its old prefix count no longer holds.
  if (i + 1 < size()) entries_[i + 1].shared = kUnknown;
  // After an edit, index_of_offset returns -1 for every offset until the next decode.
  offsets_.clear();
}

void DecodedNode::erase(int i) {
  entries_.erase(entries_.begin() + i);
  if (i < size()) entries_[i].shared = kUnknown;
  offsets_.clear();
}

void DecodedNode::set_key(int i, std::span<const uint8_t> key) {
  const uint32_t at = static_cast<uint32_t>(keys_.size());
  keys_.insert(keys_.end(), key.begin(), key.end());
  entries_[i].key_at = at;
  entries_[i].key_length = static_cast<uint16_t>(key.size());
  entries_[i].shared = kUnknown;
  if (i + 1 < size()) entries_[i + 1].shared = kUnknown;
  offsets_.clear();
}

int DecodedNode::index_of_offset(uint16_t offset) const {
  auto it = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
  if (it == offsets_.end() || *it != offset) return -1;
  return static_cast<int>(it - offsets_.begin());
}

std::span<const uint8_t> DecodedNode::written_key(int j, int b) const {
  if (!leaf && j == b - 1) return kSentinelKey;
  return key(j);
}

int DecodedNode::shared_count(int j, int a, int b) const {
  if (j == a || (!leaf && j == b - 1)) return 0;
  if (entries_[j].shared != kUnknown) return entries_[j].shared;
  const std::span<const uint8_t> k = written_key(j, b);
  if (k.empty()) return 0;
  // After ABCD, the key AB shares 2 bytes but is written with p = 1, t = 1.
  const size_t c = common_prefix(written_key(j - 1, b), k);
  // At least one byte of its own, so that the entry word is never 0.
  return static_cast<int>(std::min<size_t>({c, k.size() - 1, 255}));
}

int DecodedNode::encoded_size(int a, int b) const {
  int size = IndexNode::kFirstEntryAt;
  for (int j = a; j < b; ++j) {
    size += IndexNode::kEntryOverhead + static_cast<int>(written_key(j, b).size()) -
            shared_count(j, a, b);
  }
  return size;
}

int DecodedNode::first_size_reaching(int a, int b, int limit) const {
  // encoded_size(a, k): the header, entries a .. k-2 as any run longer
  // than k - 1 entries writes them, and entry k-1 as the last (the
  // sentinel in an internal node).
  int before_last = IndexNode::kFirstEntryAt;
  // For leaf keys AB, AC, AD the sizes are 16, then 22 as AC adds 5 + 1, so a limit of 20 returns
  // 2.
  for (int k = a + 1; k < b; ++k) {
    const int j = k - 1;
    const int as_last = IndexNode::kEntryOverhead +
                        static_cast<int>(written_key(j, k).size()) - shared_count(j, a, k);
    if (before_last + as_last >= limit) return k;
    // Once another entry follows, an internal entry counts with its real key instead of the
    // sentinel; passing k + 1 as the end does this.
    before_last += IndexNode::kEntryOverhead + static_cast<int>(key(j).size()) -
                   shared_count(j, a, k + 1);
  }
  return b;
}

void DecodedNode::encode(int a, int b, uint32_t next_link, uint32_t prev_link,
                         MutableNodeBytes out) const {
  std::fill(out.begin(), out.end(), uint8_t{0});
  out[IndexNode::kFlagsAt] = leaf ? IndexNode::kLeafFlag : 0;
  put_u24(out.data() + IndexNode::kNextAt, next_link);
  put_u24(out.data() + IndexNode::kPrevAt, prev_link);
  size_t at = IndexNode::kFirstEntryAt;
  for (int j = a; j < b; ++j) {
    const std::span<const uint8_t> k = written_key(j, b);
    const int p = shared_count(j, a, b);
    const int t = static_cast<int>(k.size()) - p;
    out[at] = static_cast<uint8_t>(t);
    out[at + 1] = static_cast<uint8_t>(p);
    std::memcpy(out.data() + at + 2, k.data() + p, static_cast<size_t>(t));
    put_u24(out.data() + at + 2 + t, pointer(j));
    at += static_cast<size_t>(IndexNode::kEntryOverhead + t);
  }
  // An empty range gets end offset 9.
  put_u16(out.data() + IndexNode::kEndAt, static_cast<uint16_t>(at));
}

}  // namespace zq
