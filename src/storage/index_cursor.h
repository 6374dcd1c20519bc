// The cursor of the index engine: the path of frames from the root to a
// leaf position, and the two cells that keep saved leaf positions.
//
// A frame names a node and an entry in it (the offset of the entry's t
// byte; 0 = no entry). Frame 0 is the root. A path may be only partly
// known: after moving along the leaf chain, or after returning to a saved
// position, only the leaf frame is; the engine finds the rest again when
// an update needs it.

#ifndef ZQ_STORAGE_INDEX_CURSOR_H_
#define ZQ_STORAGE_INDEX_CURSOR_H_

#include <array>
#include <cstdint>

#include "storage/index_blocks.h"

namespace zq {

struct IndexFrame {
  uint32_t block = 0;
  uint16_t offset = 0;
  friend bool operator==(const IndexFrame&, const IndexFrame&) = default;
};

struct IndexCursor {
  static constexpr int kMaxDepth = 10;

  std::array<IndexFrame, kMaxDepth> frames{};
  int depth = 0;               // frames in use; the last one is the leaf
  bool parents_known = false;  // frames[0 .. depth-2] are right
  bool positioned = false;     // the leaf frame names an entry
  explicit IndexCursor(IndexBlocks& blocks) : hops(blocks, 1) {}

  // Leaves passed along the chain in one direction since the last search
  // or turn: a walk passes each block once at most, so more means that the
  // chain runs in a circle.
  StepBudget hops;
  bool hops_forward = true;

  const IndexFrame& leaf() const { return frames[depth - 1]; }
  IndexFrame& leaf() { return frames[depth - 1]; }
  void clear() {
    hops.reset();
    depth = 0;
    parents_known = false;
    positioned = false;
  }
  // Only the leaf frame is known.
  void set_leaf_only(IndexFrame frame) {
    frames[0] = frame;
    depth = 1;
    parents_known = false;
    positioned = frame.offset != 0;
  }
};

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_CURSOR_H_
