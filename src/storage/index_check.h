// A full check of the index file: every tree's nodes, their entries and
// links, and the free-node list, without relying on any of it being sound.
// Each problem names the block and what is wrong with it. Used by the
// tests and by zqtool check.

#ifndef ZQ_STORAGE_INDEX_CHECK_H_
#define ZQ_STORAGE_INDEX_CHECK_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/index_blocks.h"

namespace zq {

struct IndexCheckReport {
  std::vector<std::string> problems;
  uint64_t nodes = 0;
  uint64_t leaf_entries = 0;
  int deepest = 0;
  std::vector<uint32_t> free_blocks;  // in list order

  bool ok() const { return problems.empty(); }
};

// Checks the trees with the given roots (0 = no tree) and the free list,
// and that every block of the file is in exactly one tree or in the list.
IndexCheckReport check_index_file(IndexBlocks& blocks,
                                  std::span<const uint32_t> roots);

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_CHECK_H_
