/*
 * Verifies a store in two passes through the cache and gathers the findings in one StoreCheck. The
 * first pass steps from block to block by their lengths and notes each free block; the second
 * follows the free chains and compares them with those notes, so it has to come after. A numbered
 * error while reading ends the passes and becomes the last problem, with the earlier findings
 * kept.
 */
#include "storage/object_store_check.h"

#include <set>

#include "platform/coding.h"
#include "platform/control.h"

namespace zq {

namespace {

// A block header as read. The last three fields mean something only when size is 0; in a used
// block those bytes are object data.
struct Block {
  uint32_t prev_length;
  uint32_t size;
  uint32_t free_size;
  uint32_t fptr;
  uint32_t bptr;
};

class Checker {
 public:
  explicit Checker(ObjectStore& store)
      : cache_(store.cache()), file_(store.file()) {}

  StoreCheck run() {
    try {
      walk_blocks();
      walk_chains();
    } catch (const ErrorAbort& e) {
      problem("unreadable: error " + std::to_string(e.number()) + " " + e.notice());
    }
    // Moves the result out, so a Checker serves for one run.
    return std::move(out_);
  }

 private:
  Block block(uint32_t u) {
    uint8_t b[12];
    cache_.read_bytes(file_, uint64_t{u} * ObjectStore::kSubblockBytes, b);
    return {get_u16(b), get_u16(b + 2), get_u16(b + 4), get_u24(b + 6),
            get_u24(b + 9)};
  }

  void problem(std::string text) { out_.problems.push_back(std::move(text)); }

  void walk_blocks() {
    const uint32_t count = file_.count;
    if (count == 0) return;  // no store yet
    if (count < ObjectStore::kFirstBlock) {
      problem("count " + std::to_string(count) + " is below 3");
      return;
    }
    uint32_t expected_prev = 0;
    bool prev_free = false;
    uint32_t u = ObjectStore::kFirstBlock;
    while (u < count) {
      const Block b = block(u);
      const std::string at = "block " + std::to_string(u) + ": ";
      if (b.prev_length != expected_prev) {
        problem(at + "previous length " + std::to_string(b.prev_length) +
                ", the block before has " + std::to_string(expected_prev));
      }
      const bool is_free = b.size == 0;
      const uint32_t length =
          is_free ? b.free_size : ObjectStore::subblocks_for(b.size);
      // Without this stop u would never advance. A used block cannot get here: even 1 byte gives
      // (1 + 4 + 31) / 32 = 1 subblock.
      if (length == 0) {
        problem(at + "free block of length 0");
        return;
      }
      if (u + length > count) {
        problem(at + "runs past the sentinel at " + std::to_string(count));
        return;
      }
      if (is_free) {
        // Lengths are stored in 16 bits, so two free neighbours are accepted when their sum would
        // not fit: 40000 + 30000 is above 65535.
        if (prev_free && expected_prev + length <= 0xFFFF) {
          problem(at + "free block after a free block");
        }
        free_.insert(u);
        ++out_.free_blocks;
        out_.free_subblocks += length;
      } else {
        out_.objects[u] = static_cast<uint16_t>(b.size);
      }
      prev_free = is_free;
      expected_prev = length;
      u += length;
    }
    const Block sentinel = block(count);
    // In an empty store, count 3, the loop has not run and the sentinel must hold 0.
    if (sentinel.prev_length != expected_prev) {
      problem("sentinel " + std::to_string(count) + ": previous length " +
              std::to_string(sentinel.prev_length) + ", the last block has " +
              std::to_string(expected_prev));
    }
    if (prev_free) problem("a free block stands before the sentinel");
  }

  void walk_chains() {
    if (file_.count < ObjectStore::kFirstBlock) return;
    uint8_t heads[ObjectStore::kChains * 3];
    cache_.read_bytes(file_, ObjectStore::kChainHeadsAt, heads);
    std::set<uint32_t> seen;
    for (int c = 1; c <= ObjectStore::kChains; ++c) {
      const std::string chain = "chain " + std::to_string(c) + ": ";
      uint32_t prev = 0;
      for (uint32_t u = get_u24(heads + 3 * (c - 1)); u != 0;) {
        // Tested before the header is read, so a stray pointer is reported and not followed.
        if (free_.count(u) == 0) {
          problem(chain + std::to_string(u) + " is not a free block");
          break;
        }
        // The set is shared by all chains: it catches a block on two chains and ends a ring, as a,
        // b, a stops at the second a.
        if (!seen.insert(u).second) {
          problem(chain + std::to_string(u) + " is met twice");
          break;
        }
        const Block b = block(u);
        const int belongs = b.free_size < ObjectStore::kChains
                                ? static_cast<int>(b.free_size)
                                : ObjectStore::kChains;
        if (belongs != c) {
          problem(chain + std::to_string(u) + " has " +
                  std::to_string(b.free_size) + " subblocks");
        }
        if (b.bptr != prev) {
          problem(chain + std::to_string(u) + " points back to " +
                  std::to_string(b.bptr) + ", not " + std::to_string(prev));
        }
        prev = u;
        u = b.fptr;
      }
    }
    // After a walk that broke off, the blocks behind the break can be reported here as well.
    for (uint32_t u : free_) {
      if (seen.count(u) == 0) problem("free block " + std::to_string(u) + " is on no chain");
    }
  }

  BlockCache& cache_;
  FileControlBlock& file_;
  std::set<uint32_t> free_;
  StoreCheck out_;
};

}  // namespace

StoreCheck check_object_store(ObjectStore& store) { return Checker(store).run(); }

}  // namespace zq
