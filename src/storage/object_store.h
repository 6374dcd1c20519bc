// The object store inside the system file, the structure file, the text
// file and the record scratch file: variable-length objects in blocks of
// 32-byte subblocks, with free blocks on chains by size class.
//
// Layout (subblock u starts at byte 32 * u):
//
//   subblock  content
//   0         file header and control record (file_control_block.h);
//             `count` is the number of the end sentinel subblock
//   1, 2      heads of the 21 free chains, 3 bytes each (0 = empty) at
//             byte 32 + 3 * (k - 1): chain k < 21 holds free blocks of
//             exactly k subblocks, chain 21 those of 21 or more
//   3 ..      blocks, each a run of whole subblocks, one after another
//   count     the end sentinel: only its previous-length field is used
//
// Block header, at the start of its first subblock:
//
//   offset  width  used block                 free block
//   0       16     length in subblocks of the block before (0 for the first)
//   2       16     object size in bytes (>0)  0
//   4       16     object data from here      free-size in subblocks
//   6       24                                fptr: next in its chain
//   9       24                                bptr: previous in its chain
//                                             (0 = it is the head)
//
// A used block of s bytes is ceil((s + 4) / 32) subblocks. An object is
// named by the number of its first subblock (a 24-bit object pointer; 0 is
// none). Two free blocks are never neighbours and no free block stands
// before the sentinel.
//
// Roots: root i (1..18) is the object pointer at byte 98 + 3 * i, inside
// the 57-byte root table that is the first object (subblock 3) of a
// structure file or the system file. Many roots point to array objects:
// element j (1, 2, ...) is the object pointer at data offset 3 * (j - 1);
// 0, or a high byte of 255 (a deleted entry), marks a free element.
//
// Definitions (of panels, reports and the like) are held in memory as the
// read buffer holds an object: its size word, then its data. Definition
// offset 0 is therefore the object's own size word, and definition offset
// k is file byte 32 * pointer + 2 + k.

#ifndef ZQ_STORAGE_OBJECT_STORE_H_
#define ZQ_STORAGE_OBJECT_STORE_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/block_cache.h"
#include "storage/file_table.h"
#include "storage/storage_notices.h"

namespace zq {

// The store's read buffer: an object's size word followed by its data.
class ObjectBuffer {
 public:
  // The object's size in bytes; 0 for the placeholder.
  uint16_t size() const { return static_cast<uint16_t>(bytes_[0] | (bytes_[1] << 8)); }
  // The object's data (size() bytes).
  std::span<const uint8_t> data() const {
    return std::span<const uint8_t>(bytes_).subspan(2, size());
  }
  // The size word and everything after it: for the placeholder the size 0
  // followed by the 16-bit value 3, the byte 1 and a blank.
  std::span<const uint8_t> raw() const { return bytes_; }
  bool is_placeholder() const { return placeholder_; }

 private:
  friend class ObjectStore;
  std::vector<uint8_t> bytes_ = {0, 0};
  bool placeholder_ = false;
};

class ObjectStore {
 public:
  static constexpr uint32_t kSubblockBytes = 32;
  static constexpr uint32_t kChainHeadsAt = 32;
  static constexpr int kChains = 21;
  static constexpr uint32_t kFirstBlock = 3;
  static constexpr uint32_t kBlockHeaderBytes = 4;  // before a used block's data
  static constexpr uint32_t kSizeWordBytes = 2;     // the last of those bytes
  static constexpr int kRoots = 18;
  static constexpr int kRootTableBytes = 57;
  static constexpr uint32_t kElementBytes = 3;
  static constexpr int kArrayGrowth = 20;   // elements added at a time
  static constexpr int kMaxElements = 230;  // elements a new one may take
  static constexpr uint32_t kDeletedElement = 0xFF0000;
  static constexpr uint16_t kMaxObjectBytes = 65535;

  struct Replaced {
    uint32_t pointer;
    bool moved;
  };

  // The store in the file registered under `file_number` (record length
  // 32). REQUIRES for every operation: that file is open.
  ObjectStore(FileTable& files, StorageNotices& notices, int file_number);

  int file_number() const { return file_number_; }
  FileControlBlock& file() { return files_.at(file_number_); }
  BlockCache& cache() { return cache_; }

  // An empty store: subblocks 1, 2 and 3 zero, count 3.
  void initialize();

  // object_allocate: a block for `size` bytes (its data is left as found).
  // REQUIRES: 1 <= size.
  uint32_t allocate(uint32_t size);
  // object_free: gives the block back; a block whose neighbours disagree
  // with its length is left alone. Freeing the last object empties the
  // store (the file is cut back to an empty store at the next flush).
  void free(uint32_t pointer);
  // object_store: allocate and copy. REQUIRES: 1 <= data.size() <= 65535.
  uint32_t store(std::span<const uint8_t> data);
  // object_read: the object into the read buffer (valid until the next
  // read). Pointer 0 is error 154; a pointer that names no object inside
  // the store reads as the placeholder.
  const ObjectBuffer& read(uint32_t pointer);
  // object_replace: in place when the subblock count stays, else free and
  // store anew. Pointer 0 just stores.
  Replaced replace(std::span<const uint8_t> data, uint32_t pointer);
  // object_write: overwrites the object's data (its size stays); a pointer
  // that names no object is left alone.
  void write(std::span<const uint8_t> data, uint32_t pointer);
  // The object's size, or 0 when the pointer names no object.
  uint16_t object_size(uint32_t pointer);

  // Definitions: `definition` is the size word followed by the data; the
  // data is stored and the store writes the size word itself. Reading one
  // is read(pointer).raw(). REQUIRES: 3 <= definition.size() <= 65537.
  uint32_t store_definition(std::span<const uint8_t> definition) {
    return store(definition.subspan(kSizeWordBytes));
  }
  Replaced replace_definition(std::span<const uint8_t> definition, uint32_t pointer) {
    return replace(definition.subspan(kSizeWordBytes), pointer);
  }
  // The file position of definition offset `offset` of the object.
  static uint64_t definition_position(uint32_t pointer, uint32_t offset) {
    return at(pointer) + kBlockHeaderBytes - kSizeWordBytes + offset;
  }

  // Roots and arrays. REQUIRES: 1 <= root <= 18, element >= 1.
  uint32_t root_get(int root);
  void root_set(uint32_t pointer, int root);
  // Element `element` of the array object of `root` (0 beyond its end or
  // when the root is 0).
  uint32_t array_get(int element, int root);
  // Stores into the element, growing the array object by 20 elements at a
  // time when it is too short. REQUIRES: the root points to an array.
  void array_set(uint32_t pointer, int element, int root);
  // Puts `pointer` into the first free element among 1..230 of the array
  // of `root` (grown first when its last element is in use) and returns
  // the element number; when all 230 are in use, shows the array-full
  // notice and returns 0. REQUIRES: the root points to an array.
  int array_add(uint32_t pointer, int root);
  static bool is_free_element(uint32_t value) {
    return value == 0 || (value >> 16) == 0xFF;
  }

  static uint32_t subblocks_for(uint32_t size) {
    return (size + kBlockHeaderBytes + kSubblockBytes - 1) / kSubblockBytes;
  }

 private:
  struct BlockHeader {
    uint32_t prev_length = 0;
    uint32_t size = 0;
    uint32_t free_size = 0;
    uint32_t fptr = 0;
    uint32_t bptr = 0;
    bool is_free() const { return size == 0; }
  };
  using ChainHeads = std::array<uint32_t, kChains + 1>;  // [1..21]

  static constexpr int chain_for(uint32_t length) {
    return length < static_cast<uint32_t>(kChains) ? static_cast<int>(length)
                                                   : kChains;
  }
  static uint64_t at(uint32_t subblock) { return uint64_t{subblock} * kSubblockBytes; }

  BlockHeader header(uint32_t subblock);
  void write_prev_length(uint32_t subblock, uint32_t length);
  // The length of the used block at `pointer` when it lies inside the
  // store (from subblock 3, ending no later than the sentinel); else 0.
  uint32_t used_block_length(uint32_t pointer);
  // A free block inside the store whose neighbour after it records its
  // free-size as previous length.
  bool is_sound_free_block(uint32_t subblock);
  ChainHeads load_heads();
  void store_heads(const ChainHeads& heads);
  void unlink(uint32_t subblock, const BlockHeader& h, ChainHeads& heads);
  void push(uint32_t subblock, uint32_t length, ChainHeads& heads);
  void give_up_chain(int chain, ChainHeads& heads);
  uint32_t take_free_block(uint32_t length, ChainHeads& heads);
  uint32_t extend(uint32_t length);
  void shorten_from(uint32_t pointer, ChainHeads& heads);
  void empty_in_place();
  uint32_t array_pointer(int root, uint16_t& size);
  [[noreturn]] void raise_missing_array(int root);
  uint32_t grow_array(int root, uint32_t array, uint16_t size);

  FileTable& files_;
  BlockCache& cache_;
  StorageNotices& notices_;
  int file_number_;
  ObjectBuffer buffer_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_OBJECT_STORE_H_
