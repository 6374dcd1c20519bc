// The index engine: B+-trees of 512-byte nodes in the index file
// (index_node.h), one current index at a time, searched and walked
// through one cursor (index_cursor.h).
//
// Leaves map keys to record numbers of the panel's data file, in
// ascending unsigned byte order of the full keys; internal nodes map
// separator keys to child blocks. A key reaches the first entry whose
// stored key it does not exceed on their common length: a stored key that
// is a prefix of the key, or of which the key is a prefix, counts as a
// match. Because leaves keep only the key bytes that tell neighbours
// apart, two keys may tie on the stored bytes; insertion settles a tie by
// rebuilding the full key of the entry's record through the IndexHost.
//
// Stale entries: a leaf entry whose record number is above the record
// count of the panel's data file (while that file is open) points past the
// last record, as an interrupted append can leave it. Movement passes over
// stale entries unless they were asked for; insertion removes every stale
// entry that carries the key being inserted.
//
// Errors (numbered, through error_abort): 51 a search reaches the end of an
// internal node, or the tree's links lead outside the file, too deep or
// round in a circle; 184 no root (select_checked); 556 a damaged entry;
// 557 a saved position or key names no entry; 558 a tie that cannot be
// told apart from the entry before it.

#ifndef ZQ_STORAGE_INDEX_ENGINE_H_
#define ZQ_STORAGE_INDEX_ENGINE_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/block_cache.h"
#include "storage/file_table.h"
#include "storage/index_blocks.h"
#include "storage/index_cursor.h"
#include "storage/index_node.h"
#include "storage/key_buffer.h"

namespace zq {

// What the engine needs from the layer that owns the current index.
class IndexHost {
 public:
  virtual ~IndexHost() = default;
  // The full key of `record` for the current index, built from the record
  // as stored. False when the record cannot be read.
  virtual bool rebuild_key(uint32_t record, KeyBuffer& key) = 0;
  // The tree has a new root block: store it in the index definition and
  // write the definition back.
  virtual void root_changed(uint32_t root) = 0;
};

struct IndexResult {
  bool found = false;   // a leaf position was reached; `record` is valid
  bool match = false;   // searches: the entry's stored key matches the key
  bool stale = false;   // the entry points past the data file's records
  uint32_t record = 0;
};

enum class InsertOutcome {
  kInserted,
  kDuplicate,    // a record with the same full key is indexed already
  kEmptyKey,     // an empty key cannot be stored
  kNoSeparator,  // the keys of a full node cannot be told apart
};

// What an insertion changes in its leaf, worked out on a copy of the leaf
// (the tie rule reads records, which may take the leaf's buffer).
struct InsertPlan {
  int index = 0;  // the new entry goes before entry `index`
  EntryRef prev;  // entry index - 1 (offset 0 = none)
  EntryRef next;  // entry index (offset 0 = none)
  KeyBuffer prev_key;
  KeyBuffer next_key;
  bool prev_grows = false;
  bool next_grows = false;
  KeyBuffer stored;      // the new entry's stored key
  int stale_index = -1;  // a stale entry that carries the key: removed first
};

class IndexEngine {
 public:
  static constexpr int kMaxDepth = IndexCursor::kMaxDepth;
  // index_search modes.
  static constexpr int kStopAtLeafEnd = 0;
  static constexpr int kContinueIntoNextLeaf = 1;
  // Entries of t + 5 bytes, at least 6 each, in the 501 bytes of a node.
  static constexpr uint64_t kMaxEntriesPerNode = 84;

  IndexEngine(BlockCache& cache, FileTable& files);

  // Makes an index current: its root block (0 = none yet), the host that
  // answers for it, and the file number of the panel's data file whose
  // record count bounds live entries. The cursor is cleared.
  void select(uint32_t root, IndexHost* host, int data_file_number);
  // As select; error 184 when the root is 0.
  void select_checked(uint32_t root, IndexHost* host, int data_file_number);
  uint32_t root() const { return root_; }
  // Whether movement and searches return stale entries.
  void set_show_stale(bool show) { show_stale_ = show; }

  // A new empty tree (one empty leaf); its root block.
  uint32_t create_tree();
  // Gives every node of the tree to the free-node list.
  void free_tree(uint32_t root);

  IndexResult index_search(const KeyBuffer& key, int mode);
  IndexResult index_first();
  IndexResult index_last();
  IndexResult index_next();
  IndexResult index_prev();
  // As up to out.size() calls of index_next: the records of the entries
  // after the cursor's, written to `out`; the cursor rests on the last
  // one written. The count written (0 at the end). A leaf's entries are
  // taken from its node in one pass, for scans over many entries.
  size_t index_next_records(std::span<uint32_t> out);
  // The first entry equal to or beginning with the key, else the next
  // greater one, else the last entry; the position is saved.
  IndexResult index_seek(const KeyBuffer& key);
  // Searches the key and moves one entry forward (back) from there.
  IndexResult index_step_after(const KeyBuffer& key);
  IndexResult index_step_before(const KeyBuffer& key);
  // The entry whose full key equals the key: index_search, then the tie
  // rule over the entries that match on their stored bytes. Not found
  // when no record of the index has that key.
  IndexResult index_find(const KeyBuffer& key);
  // Searches the key (as index_search, mode 1); error 557 when the index
  // has no entry at or after it.
  IndexResult index_position_by_key(const KeyBuffer& key);

  // Inserts the key for `record`. An index without a root gets one. The
  // cursor is cleared.
  InsertOutcome index_insert(const KeyBuffer& key, uint32_t record);

  // An insertion worked out before it is made, so that a caller can learn
  // whether any of several indexes refuses a key before it changes one,
  // with one descent each for the test and the insertion.
  class PreparedInsert;
  // Works out the insertion of `key` into the current index: kInserted
  // when finish_insert can make it, kDuplicate when a record holds the
  // same full key already (duplicate_record() names it), kEmptyKey. The
  // tree is not changed. The cursor is cleared.
  InsertOutcome prepare_insert(const KeyBuffer& key, PreparedInsert& prepared);
  // Makes the prepared insertion for `record` in the current index, which
  // must be the one it was prepared in. Where the nodes it was worked out
  // from changed since, it is worked out again (as index_insert).
  InsertOutcome finish_insert(const PreparedInsert& prepared, uint32_t record);
  // After kDuplicate: the record whose entry holds the same full key.
  uint32_t duplicate_record() const { return duplicate_record_; }
  // Removes the entry at the cursor; the cursor moves to the entry that
  // followed it, which is returned.
  IndexResult index_delete();

  // The leaf frame into the saved cell; exchanging the saved and the
  // alternate cell; returning to the saved cell (error 557 when it names
  // no entry any more).
  void index_save_position();
  void index_swap_positions();
  IndexResult index_restore_position();

  const IndexCursor& cursor() const { return cursor_; }
  IndexBlocks& blocks() { return blocks_; }

 private:
  struct NodeScan {
    enum Kind { kEnd, kMatch, kLess } kind = kEnd;
    uint16_t offset = 0;
    uint32_t pointer = 0;
  };
  // A run of entries that becomes one node of a split.
  struct Piece {
    int begin;
    int end;
  };

  // Compares the key with the entries of a node (the comparison of stored
  // key bytes described in index_node.h).
  static NodeScan scan_node(NodeBytes node, std::span<const uint8_t> key);
  // The node in `block`; error 51 when the block is not a node block.
  NodeBytes node(uint32_t block);
  bool live(uint32_t record) const;
  IndexResult result_here(bool match);
  // The stored key of the entry at the leaf frame.
  std::vector<uint8_t> leaf_entry_key();
  // Descends from the root to the leaf the key routes to; the cursor holds
  // the path. The scan result in the leaf.
  NodeScan descend(std::span<const uint8_t> key);
  // Moves the cursor to the first entry of the leaf after the current one
  // that the key reaches (mode 1 of index_search); false at the end.
  bool continue_into_next_leaf(std::span<const uint8_t> key, NodeScan& scan);
  // Descends from the node at cursor level `level` through its first
  // (last) entries to a leaf.
  void descend_edge(int level, bool last);
  // One step along the leaf chain, without the stale filter; the entry
  // reached, or nothing at the end (the cursor then stays).
  IndexResult step(bool forward);
  IndexResult entry_result(NodeBytes node, uint16_t offset, bool match);
  IndexResult skip_stale(IndexResult r, bool forward, std::span<const uint8_t> key);
  IndexResult edge(bool last);
  // Makes the parent frames of the leaf frame right again.
  void ensure_parents();
  // The path from the root to the leaf `target` names, found by routing
  // the leaf's first key and walking on to the leaf.
  void descend_to_leaf_of(IndexFrame target);
  // Moves a known path to the first entry of the next leaf; false at the
  // end of the tree.
  bool next_leaf_by_path();

  // Updates (index_engine_update.cpp).
  InsertOutcome plan_insert(NodeBytes leaf, uint16_t scan_offset,
                            std::span<const uint8_t> key, InsertPlan& plan);
  // Writes the planned entries into the leaf; false when they do not fit.
  bool insert_in_place(uint32_t block, NodeBytes leaf, const InsertPlan& plan,
                       uint32_t record);
  // Makes a planned insertion into the leaf at cursor level `level`
  // (`leaf` a copy of its bytes), splitting it when the entries do not fit.
  // The cursor is cleared.
  InsertOutcome insert_planned(int level, NodeBytes leaf, const InsertPlan& plan,
                               uint32_t record);
  void remove_at(int level, DecodedNode& node, int i);
  // Writes the new contents of the node at cursor level `level`, split into
  // as many nodes as it needs, and puts the separators of new nodes into
  // the parent. False when the node cannot be split (no separator).
  bool rewrite(int level, DecodedNode& node);
  bool plan(const DecodedNode& node, int begin, int end, std::vector<Piece>& pieces,
            std::vector<std::vector<uint8_t>>& separators);
  bool leaf_separator(const DecodedNode& node, int left, std::vector<uint8_t>& out);
  void replace_separator_above(int level, std::span<const uint8_t> separator);
  void unlink(const DecodedNode& node);
  bool rebuild(uint32_t record, KeyBuffer& key);
  DecodedNode& scratch(int level) { return scratch_[static_cast<size_t>(level)]; }

  FileTable& files_;
  IndexBlocks blocks_;
  uint32_t root_ = 0;
  IndexHost* host_ = nullptr;
  int data_file_number_ = 0;
  bool show_stale_ = false;
  IndexCursor cursor_;
  std::array<IndexFrame, 2> saved_{};  // the saved and the alternate cell
  std::array<DecodedNode, kMaxDepth + 2> scratch_;
  KeyBuffer rebuilt_;
  uint32_t duplicate_record_ = 0;
  // Raised each time a new root pushes the levels of the cursor down.
  int depth_shift_ = 0;
};

// IndexEngine::prepare_insert's answer: the key, the tree's root, the
// path from the root to the leaf with a copy of every node on it, and the
// plan for the leaf. Reused from one insertion to the next, it keeps its
// buffers.
class IndexEngine::PreparedInsert {
 public:
  const KeyBuffer& key() const { return key_; }

 private:
  friend class IndexEngine;
  KeyBuffer key_;
  // False when nothing was planned (no tree yet, a stale entry to remove
  // first): finish_insert inserts as index_insert does.
  bool planned_ = false;
  uint32_t root_ = 0;
  std::array<IndexFrame, IndexCursor::kMaxDepth> frames_{};
  int depth_ = 0;
  std::vector<uint8_t> nodes_;  // depth_ nodes of IndexNode::kBytes, root first
  InsertPlan plan_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_ENGINE_H_
