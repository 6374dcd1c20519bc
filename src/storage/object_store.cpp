/*
 * Stores variable-length objects in a file of equal subblocks; an object's pointer is its first
 * subblock's number. Blocks lie back to back, each header giving the length of the block before,
 * and a sentinel header at the file's count does so for the last block. Free blocks hang in doubly
 * linked chains sorted by length. allocate takes a chained block or extends the file; free merges
 * neighbours or shortens the file. Both work on an in-memory copy of the chain heads, which must
 * be stored again at the end. Pointer arrays are ordinary objects reached through numbered roots.
 */
#include "storage/object_store.h"

#include <algorithm>
#include <cassert>

#include "platform/coding.h"
#include "platform/control.h"
#include "storage/storage_errors.h"

namespace zq {

namespace {

// Header fields, as offsets from the start of a block.
constexpr uint32_t kPrevLengthAt = 0;
// Content size in bytes; 0 marks a free block.
constexpr uint32_t kSizeAt = 2;
// Length in subblocks, set by push when a block becomes free.
constexpr uint32_t kFreeSizeAt = 4;
// Chain links: fptr leads to the next free block, bptr to the previous one. 0 means there is none,
// so a head has bptr 0.
constexpr uint32_t kFptrAt = 6;
constexpr uint32_t kBptrAt = 9;
constexpr uint32_t kHeaderFieldBytes = 12;

// Root i lives at file byte 98 + 3 * i.
constexpr uint32_t kRootsAt = 98;

// Merged free blocks keep their length in a 16-bit field.
constexpr uint32_t kMaxBlockLength = 0xFFFF;

}  // namespace

ObjectStore::ObjectStore(FileTable& files, StorageNotices& notices,
                         int file_number)
    : files_(files),
      cache_(files.cache()),
      notices_(notices),
      file_number_(file_number) {}

// A count of kFirstBlock is the empty state: root_get answers 0 without reading, and the next
// extend places its block there.
void ObjectStore::initialize() {
  FileControlBlock& f = file();
  cache_.fill_bytes(f, at(1), kSubblockBytes * 3, 0);
  f.count = kFirstBlock;
}

// Decodes whatever bytes are there, so the result means something only if a block starts at this
// subblock; callers do the checking.
ObjectStore::BlockHeader ObjectStore::header(uint32_t subblock) {
  uint8_t b[kHeaderFieldBytes];
  cache_.read_bytes(file(), at(subblock), b);
  BlockHeader h;
  h.prev_length = get_u16(b + kPrevLengthAt);
  h.size = get_u16(b + kSizeAt);
  h.free_size = get_u16(b + kFreeSizeAt);
  h.fptr = get_u24(b + kFptrAt);
  h.bptr = get_u24(b + kBptrAt);
  return h;
}

// Needed whenever the block ending just before this subblock changes its length; otherwise
// is_sound_free_block and free reject that block.
void ObjectStore::write_prev_length(uint32_t subblock, uint32_t length) {
  cache_.write_u16(file(), at(subblock) + kPrevLengthAt, length);
}

// Returns the length in subblocks, or 0 when the pointer is out of range, the block is free or it
// would run past the count. The neighbours are not compared here; free does that.
uint32_t ObjectStore::used_block_length(uint32_t pointer) {
  const uint32_t count = file().count;
  if (pointer < kFirstBlock || pointer >= count) return 0;
  const uint32_t size = cache_.read_u16(file(), at(pointer) + kSizeAt);
  if (size == 0) return 0;
  const uint32_t length = subblocks_for(size);
  return pointer + length <= count ? length : 0;
}

bool ObjectStore::is_sound_free_block(uint32_t subblock) {
  const uint32_t count = file().count;
  if (subblock < kFirstBlock || subblock >= count) return false;
  const BlockHeader h = header(subblock);
  if (!h.is_free() || h.free_size == 0 || subblock + h.free_size > count) {
    return false;
  }
  // The length is kept twice, and both copies must agree. For a free block that ends at the count,
  // the second copy is in the sentinel.
  return cache_.read_u16(file(), at(subblock + h.free_size)) == h.free_size;
}

// Entry c of the result is chain c, stored at offset 3 * (c - 1); entry 0 is unused.
ObjectStore::ChainHeads ObjectStore::load_heads() {
  uint8_t b[kChains * 3];
  cache_.read_bytes(file(), kChainHeadsAt, b);
  ChainHeads heads{};
  for (int c = 1; c <= kChains; ++c) heads[c] = get_u24(b + 3 * (c - 1));
  return heads;
}

void ObjectStore::store_heads(const ChainHeads& heads) {
  uint8_t b[kChains * 3];
  for (int c = 1; c <= kChains; ++c) put_u24(b + 3 * (c - 1), heads[c]);
  cache_.write_bytes(file(), kChainHeadsAt, b);
}

// Takes a free block out of its chain. h must be the block's current header. A changed head goes
// only into the in-memory heads, so the caller has to store them; the block's own header is left
// as it was.
void ObjectStore::unlink(uint32_t subblock, const BlockHeader& h,
                         ChainHeads& heads) {
  // Links are followed only into sound free blocks: a broken link ends the
  // chain there rather than letting a write land in someone's data.
  uint32_t next = h.fptr;
  if (next != 0 && (next == subblock || !is_sound_free_block(next))) next = 0;
  uint32_t prev = h.bptr;
  if (prev != 0 && (prev == subblock || !is_sound_free_block(prev))) prev = 0;
  if (h.bptr == 0) {
    const int chain = chain_for(h.free_size);
    if (heads[chain] == subblock) heads[chain] = next;
  } else if (prev != 0) {
    cache_.write_u24(file(), at(prev) + kFptrAt, next);
  }
  // When the removed block was the head, prev is 0, which marks next as the new head.
  if (next != 0) cache_.write_u24(file(), at(next) + kBptrAt, prev);
}

// Makes the block a free one at the head of its chain. The previous-length field is left alone
// because it describes the block before; the caller also has to write the new length into the
// block after.
void ObjectStore::push(uint32_t subblock, uint32_t length, ChainHeads& heads) {
  const int chain = chain_for(length);
  uint32_t old_head = heads[chain];
  // With an unsound old head the chain starts afresh from this block, so no back link is written
  // into it.
  if (old_head != 0 && (old_head == subblock || !is_sound_free_block(old_head))) {
    old_head = 0;
  }
  // The zeroed buffer supplies size 0 (free) and bptr 0 (head of the chain).
  uint8_t b[kHeaderFieldBytes - kSizeAt] = {};
  put_u16(b + (kFreeSizeAt - kSizeAt), static_cast<uint16_t>(length));
  put_u24(b + (kFptrAt - kSizeAt), old_head);
  cache_.write_bytes(file(), at(subblock) + kSizeAt, b);
  if (old_head != 0) cache_.write_u24(file(), at(old_head) + kBptrAt, subblock);
  heads[chain] = subblock;
}

// Drops the whole chain and stores the heads at once. Its blocks keep their free headers, so free
// can still merge one when a neighbour is released.
void ObjectStore::give_up_chain(int chain, ChainHeads& heads) {
  heads[chain] = 0;
  store_heads(heads);
  notices_.show_message(StorageNotices::kDamagedChainMessage, file().name);
}

// Finds a block of at least the wanted length but leaves it linked; 0 makes allocate extend the
// file. Small requests look only at chain heads, from their own length upwards: for length 3 with
// chains 3 and 4 empty, a head of 5 subblocks in chain 5 is returned, and allocate splits off the
// spare 2.
uint32_t ObjectStore::take_free_block(uint32_t length, ChainHeads& heads) {
  if (length <= static_cast<uint32_t>(kChains)) {
    for (int c = static_cast<int>(length); c <= kChains; ++c) {
      const uint32_t head = heads[c];
      if (head == 0) continue;
      if (!is_sound_free_block(head) || header(head).free_size < length) {
        give_up_chain(c, heads);
        return 0;
      }
      return head;
    }
    return 0;
  }
  // Larger requests walk chain 21 for the first block that is big enough;
  // a chain longer than the store has subblocks has a cycle in it.
  uint32_t steps = 0;
  for (uint32_t b = heads[kChains]; b != 0;) {
    if (!is_sound_free_block(b) || ++steps > file().count) {
      give_up_chain(kChains, heads);
      return 0;
    }
    const BlockHeader h = header(b);
    if (h.free_size >= length) return b;
    b = h.fptr;
  }
  return 0;
}

// Appends a block at the old count, whose sentinel already holds the right previous length. With
// count 10 and length 3 the block starts at 10, subblocks 11 to 13 are written, and 13 is the new
// count and sentinel.
uint32_t ObjectStore::extend(uint32_t length) {
  FileControlBlock& f = file();
  const uint32_t block = f.count;
  // The count must itself fit a 3-byte pointer. The sum is taken in 64 bits so that it cannot
  // wrap, and nothing has been written by extend yet.
  if (uint64_t{block} + length > kMaxU24) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, kDosDiskFull, f.name);
  }
  // The new block replaces the sentinel; the subblocks after it get zero
  // headers with previous-length `length`, the last being the sentinel.
  std::vector<uint8_t> area(size_t{length} * kSubblockBytes, 0);
  for (uint32_t i = 0; i < length; ++i) {
    put_u16(area.data() + i * kSubblockBytes, static_cast<uint16_t>(length));
  }
  cache_.write_bytes(f, at(block + 1), area);
  f.count = block + length;
  return block;
}

uint32_t ObjectStore::allocate(uint32_t size) {
  assert(size >= 1 && size <= kMaxObjectBytes);
  // Keeps the size in range where assertions are compiled out; a size of 0 would mark the block
  // free.
  size = std::clamp<uint32_t>(size, 1, kMaxObjectBytes);
  FileControlBlock& f = file();
  if (f.count == 0) initialize();
  ChainHeads heads = load_heads();
  const uint32_t length = subblocks_for(size);
  uint32_t block = take_free_block(length, heads);
  if (block != 0) {
    const BlockHeader h = header(block);
    unlink(block, h, heads);
    // Taking 3 subblocks of a free 5 at 20 gives 23 the previous length 3, frees 2 subblocks there
    // and gives 25 the previous length 2. On an exact fit the block after already holds the right
    // length.
    if (h.free_size > length) {
      // Split: the rest stays free.
      const uint32_t rest = block + length;
      const uint32_t rest_length = h.free_size - length;
      write_prev_length(rest, length);
      push(rest, rest_length, heads);
      write_prev_length(block + h.free_size, rest_length);
    }
  } else {
    block = extend(length);
  }
  // The nonzero size is what turns the block into a used one.
  cache_.write_u16(f, at(block) + kSizeAt, size);
  store_heads(heads);
  return block;
}

uint32_t ObjectStore::store(std::span<const uint8_t> data) {
  assert(!data.empty() && data.size() <= kMaxObjectBytes);
  const uint32_t pointer = allocate(static_cast<uint32_t>(data.size()));
  cache_.write_bytes(file(), at(pointer) + kBlockHeaderBytes,
                     data.first(std::min<size_t>(data.size(), kMaxObjectBytes)));
  return pointer;
}

// Does nothing unless both neighbours confirm the block: the one after must repeat its length, and
// the one before must have the length recorded here. A wrong pointer or a second release therefore
// normally changes nothing.
void ObjectStore::free(uint32_t pointer) {
  FileControlBlock& f = file();
  const uint32_t count = f.count;
  if (pointer < kFirstBlock || pointer >= count) return;
  const BlockHeader h = header(pointer);
  if (h.is_free()) return;
  const uint32_t length = subblocks_for(h.size);
  const uint32_t next = pointer + length;
  if (next > count || cache_.read_u16(f, at(next)) != length) return;
  // Only the first block has no predecessor.
  if (h.prev_length == 0) {
    if (pointer != kFirstBlock) return;
  } else {
    if (h.prev_length > pointer - kFirstBlock) return;
    const BlockHeader before = header(pointer - h.prev_length);
    const uint32_t before_length =
        before.is_free() ? before.free_size : subblocks_for(before.size);
    if (before_length != h.prev_length) return;
  }

  ChainHeads heads = load_heads();
  // The last block is cut off the file instead of being chained.
  if (next == count) {
    shorten_from(pointer, heads);
    return;
  }
  // Freeing 4 subblocks at 30 between free blocks of 3 at 27 and 2 at 34 gives start 27 and total
  // 9, and subblock 36 gets the previous length 9. A neighbour that would push the total past 16
  // bits stays separate.
  uint32_t start = pointer;
  uint32_t total = length;
  const BlockHeader after = header(next);
  if (after.is_free() && is_sound_free_block(next) &&
      total + after.free_size <= kMaxBlockLength) {
    unlink(next, after, heads);
    total += after.free_size;
  }
  if (h.prev_length != 0) {
    // Read again: unlinking the block after may have changed its links.
    const uint32_t b = pointer - h.prev_length;
    const BlockHeader before = header(b);
    if (before.is_free() && before.free_size == h.prev_length &&
        total + before.free_size <= kMaxBlockLength) {
      unlink(b, before, heads);
      start = b;
      total += before.free_size;
    }
  }
  push(start, total, heads);
  write_prev_length(start + total, total);
  store_heads(heads);
}

// Moves the end of the file back over the free blocks before pointer, which must start the last
// block. If a free block of 6 lies at 34 and pointer is 40, the count becomes 34. It loops because
// free blocks can be adjacent when a merge would have been too long.
void ObjectStore::shorten_from(uint32_t pointer, ChainHeads& heads) {
  FileControlBlock& f = file();
  uint32_t end = pointer;
  for (;;) {
    const uint32_t prev_length = cache_.read_u16(f, at(end));
    if (prev_length == 0 || prev_length > end - kFirstBlock) break;
    const uint32_t b = end - prev_length;
    const BlockHeader before = header(b);
    if (!before.is_free() || before.free_size != prev_length) break;
    unlink(b, before, heads);
    end = b;
  }
  if (end == kFirstBlock) {
    empty_in_place();
    return;
  }
  f.count = end;
  // The new sentinel keeps only its previous-length field.
  cache_.fill_bytes(f, at(end) + kSizeAt, kHeaderFieldBytes - kSizeAt, 0);
  store_heads(heads);
}

void ObjectStore::empty_in_place() {
  // As if the file were deleted and created anew, but in place, so that
  // other stations holding the file open keep seeing it: everything after
  // the file header goes, and the next flush cuts the file to one block.
  FileControlBlock& f = file();
  cache_.discard_blocks_from(f, 1);
  cache_.fill_bytes(f, kFileHeaderBytes, kBlockBytes - kFileHeaderBytes, 0);
  f.count = kFirstBlock;
}

// The result is the one shared buffer, which the next read overwrites. Pointer 0 aborts, while any
// other pointer without a used block yields the placeholder.
const ObjectBuffer& ObjectStore::read(uint32_t pointer) {
  if (pointer == 0) error_abort(kErrorNullObject);
  if (used_block_length(pointer) == 0) {
    buffer_.bytes_ = {0, 0, 3, 0, 1, ' '};
    buffer_.placeholder_ = true;
    return buffer_;
  }
  FileControlBlock& f = file();
  const uint32_t size = cache_.read_u16(f, at(pointer) + kSizeAt);
  // The buffer holds a 2-byte size followed by the content.
  buffer_.bytes_.resize(2 + size);
  put_u16(buffer_.bytes_.data(), static_cast<uint16_t>(size));
  cache_.read_bytes(f, at(pointer) + kBlockHeaderBytes,
                    std::span<uint8_t>(buffer_.bytes_).subspan(2));
  buffer_.placeholder_ = false;
  return buffer_;
}

// 0 means no used block, as allocate never records a size of 0.
uint16_t ObjectStore::object_size(uint32_t pointer) {
  if (used_block_length(pointer) == 0) return 0;
  return static_cast<uint16_t>(cache_.read_u16(file(), at(pointer) + kSizeAt));
}

// Overwrites in place when the subblock count stays the same, otherwise frees the old block and
// stores a new one. After moved is true the caller must save the returned pointer, as grow_array
// does for its root.
ObjectStore::Replaced ObjectStore::replace(std::span<const uint8_t> data,
                                           uint32_t pointer) {
  assert(!data.empty() && data.size() <= kMaxObjectBytes);
  const auto size = static_cast<uint32_t>(data.size());
  if (pointer != 0) {
    const uint32_t length = used_block_length(pointer);
    if (length != 0 && length == subblocks_for(size)) {
      cache_.write_u16(file(), at(pointer) + kSizeAt, size);
      cache_.write_bytes(file(), at(pointer) + kBlockHeaderBytes, data);
      return {pointer, false};
    }
    free(pointer);
  }
  return {store(data), true};
}

// Never changes the object's size: surplus data is cut off, and shorter data leaves the old tail.
void ObjectStore::write(std::span<const uint8_t> data, uint32_t pointer) {
  const uint16_t size = object_size(pointer);
  if (size == 0) return;
  cache_.write_bytes(file(), at(pointer) + kBlockHeaderBytes,
                     data.first(std::min<size_t>(size, data.size())));
}

uint32_t ObjectStore::root_get(int root) {
  assert(root >= 1 && root <= kRoots);
  if (file().count <= kFirstBlock) return 0;
  return cache_.read_u24(file(), kRootsAt + kElementBytes * static_cast<uint32_t>(root));
}

void ObjectStore::root_set(uint32_t pointer, int root) {
  assert(root >= 1 && root <= kRoots);
  cache_.write_u24(file(), kRootsAt + kElementBytes * static_cast<uint32_t>(root),
                   pointer);
}

// Returns 0 and sets size to 0 together when the root is empty or names no used block, so callers
// need to test only one.
uint32_t ObjectStore::array_pointer(int root, uint16_t& size) {
  const uint32_t array = root_get(root);
  size = array == 0 ? 0 : object_size(array);
  return size == 0 ? 0 : array;
}

// Every array a database writes into exists from its creation on; a root
// that reads empty is a damaged file, not a reason to drop the element.
void ObjectStore::raise_missing_array(int root) {
  error_abort(kErrorNullObject, file().name + ": root " + std::to_string(root) +
                                    " names no array object");
}

// Elements count from 1, so element 4 lies 9 bytes into the content. The 64-bit arithmetic keeps
// large file offsets from wrapping.
static uint64_t element_at(uint32_t array, int element) {
  return uint64_t{array} * ObjectStore::kSubblockBytes +
         ObjectStore::kBlockHeaderBytes +
         ObjectStore::kElementBytes * static_cast<uint64_t>(element - 1);
}

uint32_t ObjectStore::array_get(int element, int root) {
  assert(element >= 1);
  uint16_t size = 0;
  const uint32_t array = array_pointer(root, size);
  // The element must fit whole: a 30-byte array holds elements 1 to 10, and element 11 would need
  // 33 bytes.
  if (array == 0 || kElementBytes * static_cast<uint32_t>(element) > size) return 0;
  return cache_.read_u24(file(), element_at(array, element));
}

// Copies the old content before replace can free its block, and repoints the root if the array
// moved. size is passed by value, so callers update their own.
uint32_t ObjectStore::grow_array(int root, uint32_t array, uint16_t size) {
  std::vector<uint8_t> grown(size + kArrayGrowth * kElementBytes, 0);
  cache_.read_bytes(file(), at(array) + kBlockHeaderBytes,
                    std::span<uint8_t>(grown).first(size));
  const Replaced r = replace(grown, array);
  if (r.moved) root_set(r.pointer, root);
  return r.pointer;
}

void ObjectStore::array_set(uint32_t pointer, int element, int root) {
  assert(element >= 1);
  uint16_t size = 0;
  uint32_t array = array_pointer(root, size);
  if (array == 0) raise_missing_array(root);
  while (kElementBytes * static_cast<uint32_t>(element) > size) {
    // Growth beyond the largest object is refused, and the element is then not written.
    if (size + kArrayGrowth * kElementBytes > kMaxObjectBytes) return;
    array = grow_array(root, array, size);
    size = static_cast<uint16_t>(size + kArrayGrowth * kElementBytes);
  }
  cache_.write_u24(file(), element_at(array, element), pointer);
}

// Puts the pointer into the first free element and returns its number, or 0 when the array is
// full.
int ObjectStore::array_add(uint32_t pointer, int root) {
  uint16_t size = 0;
  uint32_t array = array_pointer(root, size);
  if (array == 0) raise_missing_array(root);
  int elements = size / static_cast<int>(kElementBytes);
  // Only the last element decides on growth, so an array may grow while earlier elements are free;
  // the scan below still fills the lowest one. Testing for 0 elements first avoids reading element
  // 0.
  if (elements < kMaxElements &&
      (elements == 0 ||
       !is_free_element(cache_.read_u24(file(), element_at(array, elements))))) {
    array = grow_array(root, array, size);
    elements += kArrayGrowth;
  }
  // Growth in whole steps can pass kMaxElements, so the scan is capped.
  const int last = std::min(elements, kMaxElements);
  for (int j = 1; j <= last; ++j) {
    if (is_free_element(cache_.read_u24(file(), element_at(array, j)))) {
      cache_.write_u24(file(), element_at(array, j), pointer);
      return j;
    }
  }
  notices_.show_array_full();
  return 0;
}

}  // namespace zq
