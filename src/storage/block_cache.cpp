#include "storage/block_cache.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/coding.h"
#include "platform/control.h"
#include "storage/storage_errors.h"

namespace zq {

BlockCache::BlockCache(StorageNotices& notices, int buffer_count)
    : notices_(notices), where_(std::clamp(buffer_count, 1, kMaxBufferCount)) {
  assert(buffer_count >= 1 && buffer_count <= kMaxBufferCount);
  buffer_count = std::clamp(buffer_count, 1, kMaxBufferCount);
  pool_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(buffer_count) *
                                                    kBlockBytes);
  capacity_ = buffer_count;
  // Buffers come into use in order, their headers made as they do: a
  // large pool costs nothing at start for the part no block reaches.
  headers_.reserve(static_cast<size_t>(buffer_count));
}

int BlockCache::buffers_for_memory(uint64_t physical_bytes) {
  const uint64_t buffers = physical_bytes / 64 / kBlockBytes;
  return static_cast<int>(
      std::clamp<uint64_t>(buffers, kDefaultBufferCount, kMaxBufferCount));
}

void BlockCache::attach(FileControlBlock& file) {
  assert(files_[file.file_number] == nullptr);
  file.first_buffer = file.last_buffer = file.first_dirty = -1;
  files_[file.file_number] = &file;
  // In file-number order, as the slots are: of two tails with the same
  // stamp the lower file number's goes.
  attached_.insert(std::ranges::upper_bound(attached_, file.file_number, {},
                                            &FileControlBlock::file_number),
                   &file);
}

void BlockCache::detach(FileControlBlock& file) {
  assert(file.first_buffer == -1);
  if (files_[file.file_number] == &file) {
    files_[file.file_number] = nullptr;
    std::erase(attached_, &file);
  }
}

std::span<uint8_t, kBlockBytes> BlockCache::data(BufferId buffer) {
  return std::span<uint8_t, kBlockBytes>(
      pool_.get() + static_cast<size_t>(buffer) * kBlockBytes, kBlockBytes);
}

void BlockCache::mark_dirty(BufferId buffer) {
  FileControlBlock& file = owner(buffer);
  ++file.cache_generation;
  set_dirty(file, buffer);
  file.flags |= FileControlBlock::kControlDirty | FileControlBlock::kDataWritten;
}

void BlockCache::set_dirty(FileControlBlock& file, BufferId b) {
  Header& h = headers_[b];
  if (h.dirty) return;
  h.dirty = true;
  h.dirty_prev = -1;
  h.dirty_next = file.first_dirty;
  if (file.first_dirty != -1) headers_[file.first_dirty].dirty_prev = b;
  file.first_dirty = b;
}

void BlockCache::set_clean(FileControlBlock& file, BufferId b) {
  Header& h = headers_[b];
  if (!h.dirty) return;
  h.dirty = false;
  if (h.dirty_prev != -1) {
    headers_[h.dirty_prev].dirty_next = h.dirty_next;
  } else {
    file.first_dirty = h.dirty_next;
  }
  if (h.dirty_next != -1) headers_[h.dirty_next].dirty_prev = h.dirty_prev;
  h.dirty_prev = h.dirty_next = -1;
}

void BlockCache::pin(BufferId buffer) { headers_[buffer].pinned = true; }
void BlockCache::unpin(BufferId buffer) { headers_[buffer].pinned = false; }

BlockCache::BufferId BlockCache::find(const FileControlBlock& file,
                                      uint32_t block) const {
  return where_.find(key(file.file_number, block));
}

bool BlockCache::has_free_buffers(int n) const {
  n -= never_used();
  for (BufferId b = free_head_; b != -1 && n > 0; b = headers_[b].next) --n;
  return n <= 0;
}

bool BlockCache::holds(const FileControlBlock& file, uint32_t block) const {
  return find(file, block) != -1;
}

int BlockCache::free_buffers() const {
  int n = never_used();
  for (BufferId b = free_head_; b != -1; b = headers_[b].next) ++n;
  return n;
}

void BlockCache::link_front(FileControlBlock& file, BufferId b) {
  Header& h = headers_[b];
  h.prev = -1;
  h.next = file.first_buffer;
  if (file.first_buffer != -1) {
    headers_[file.first_buffer].prev = b;
  } else {
    file.last_buffer = b;
  }
  file.first_buffer = b;
}

void BlockCache::unlink(FileControlBlock& file, BufferId b) {
  Header& h = headers_[b];
  if (h.prev != -1) {
    headers_[h.prev].next = h.next;
  } else {
    file.first_buffer = h.next;
  }
  if (h.next != -1) {
    headers_[h.next].prev = h.prev;
  } else {
    file.last_buffer = h.prev;
  }
  h.prev = h.next = -1;
}

void BlockCache::release(FileControlBlock& file, BufferId b) {
  ++file.cache_generation;
  set_clean(file, b);
  where_.erase(key(file.file_number, headers_[b].block));
  unlink(file, b);
  headers_[b] = Header{};
  headers_[b].next = free_head_;
  free_head_ = b;
}

BlockCache::BufferId BlockCache::take_buffer() {
  BufferId b = free_head_;
  if (b != -1) {
    free_head_ = headers_[b].next;
  } else if (never_used() > 0) {
    b = static_cast<BufferId>(headers_.size());
    headers_.emplace_back();
  } else {
    // Only the least recent buffer of each file is a candidate; the oldest
    // stamp (the counter runs downward) wins.
    for (FileControlBlock* f : attached_) {
      if (f->last_buffer == -1) continue;
      const BufferId tail = f->last_buffer;
      if (headers_[tail].pinned) continue;
      if (b == -1 || headers_[tail].stamp > headers_[b].stamp) b = tail;
    }
    if (b == -1) error_abort(kErrorNoFreeBuffer);
    FileControlBlock& f = owner(b);
    write_back(f, b);
    where_.erase(key(f.file_number, headers_[b].block));
    unlink(f, b);
  }
  headers_[b] = Header{};
  if (--use_counter_ == 0) renumber_stamps();
  return b;
}

void BlockCache::renumber_stamps() {
  std::vector<BufferId> in_use;
  for (BufferId b = 0; b < static_cast<BufferId>(headers_.size()); ++b) {
    if (headers_[b].file_number != 0) in_use.push_back(b);
  }
  std::stable_sort(in_use.begin(), in_use.end(), [this](BufferId a, BufferId b) {
    return headers_[a].stamp > headers_[b].stamp;
  });
  // Oldest first: 65535, then one lower for each younger stamp; equal
  // stamps stay equal.
  uint16_t next = 65535;
  uint16_t last_old = 0;
  for (size_t i = 0; i < in_use.size(); ++i) {
    Header& h = headers_[in_use[i]];
    if (i > 0 && h.stamp != last_old) --next;
    last_old = h.stamp;
    h.stamp = next;
  }
  use_counter_ = in_use.empty() ? 65535 : static_cast<uint16_t>(next - 1);
}

uint32_t BlockCache::transfer_bytes(const FileControlBlock& file, uint32_t block) {
  return block == 0 && file.lock_bytes_in_block0 ? kLockedBlockZeroBytes : kBlockBytes;
}

BlockCache::BufferId BlockCache::get_block_hinted(FileControlBlock& file,
                                                  uint32_t block, BufferId hint) {
  if (hint >= 0 && hint < static_cast<BufferId>(headers_.size()) &&
      headers_[hint].file_number == file.file_number && headers_[hint].block == block) {
    touch(file, hint);
    return hint;
  }
  return get_block(file, block);
}

void BlockCache::touch(FileControlBlock& file, BufferId b) {
  headers_[b].stamp = use_counter_;
  if (file.first_buffer != b) {
    unlink(file, b);
    link_front(file, b);
  }
}

BlockCache::BufferId BlockCache::get_block(FileControlBlock& file, uint32_t block,
                                           bool extending) {
  // The file's most recent buffer is already at the front of its list:
  // reads that stay in one block (the records of a block in turn, the
  // entries of a leaf) take it without the map and without a relink.
  if (const BufferId b = file.first_buffer; b != -1 && headers_[b].block == block) {
    headers_[b].stamp = use_counter_;
    return b;
  }
  if (BufferId b = find(file, block); b != -1) {
    touch(file, b);
    return b;
  }
  const BufferId b = claim(file, block);
  load(file, b, extending);
  return b;
}

BlockCache::BufferId BlockCache::claim(FileControlBlock& file, uint32_t block) {
  const BufferId b = take_buffer();
  Header& h = headers_[b];
  h.block = block;
  h.file_number = file.file_number;
  h.stamp = use_counter_;
  link_front(file, b);
  where_.insert(key(file.file_number, block), b);
  return b;
}

void BlockCache::read_ahead(FileControlBlock& file, uint32_t first, uint32_t count) {
  count = std::min({count, kMaxReadAhead, static_cast<uint32_t>(capacity_ / 4)});
  if (first == 0) {
    ++first;
    count = count > 0 ? count - 1 : 0;
  }
  // Cached blocks at either end need no read.
  while (count > 0 && find(file, first) != -1) {
    ++first;
    --count;
  }
  while (count > 0 && find(file, first + count - 1) != -1) --count;
  if (count < 2 || !file.is_open()) return;  // get_block reads a single one
  // Which blocks the cache holds now: those stay as they are, even when
  // taking buffers for the others evicts (and writes back) one of them.
  uint32_t cached = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (find(file, first + i) != -1) cached |= uint32_t{1} << i;
  }
  run_.resize(size_t{count} * kBlockBytes);
  // Buffers are taken only once the bytes are in: a failed read leaves
  // the cache as it was.
  const size_t got = read_run(file, first, run_);
  const auto blocks = static_cast<uint32_t>((got + kBlockBytes - 1) / kBlockBytes);
  for (uint32_t i = 0; i < blocks; ++i) {
    if ((cached & (uint32_t{1} << i)) != 0 || find(file, first + i) != -1) continue;
    const BufferId b = claim(file, first + i);
    ++reads_;
    std::memcpy(data(b).data(), run_.data() + size_t{i} * kBlockBytes, kBlockBytes);
  }
}

size_t BlockCache::read_run(FileControlBlock& file, uint32_t first,
                            std::span<uint8_t> out) {
  if (!file.is_open()) {
    raise_disk_error(kErrorReadFailed, DiskFault::kRead, kDosInvalidHandle, file.name);
  }
  if (Status s = file.file->seek(uint64_t{first} * kBlockBytes); !s) {
    raise_disk_error(kErrorReadFailed, DiskFault::kSeek, s.dos_code(), file.name);
  }
  Result<size_t> n = file.file->read(out);
  if (!n) {
    if (n.dos_code() == kDosAccessDenied) {
      notices_.show_message(StorageNotices::kAccessDeniedMessage, file.name);
      error_abort(kErrorAccessDenied);
    }
    raise_disk_error(kErrorReadFailed, DiskFault::kRead, n.dos_code(), file.name);
  }
  // A block the file ends inside is zero-filled after its end, as a
  // single read leaves it.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n.value()), out.end(),
            uint8_t{0});
  return n.value();
}

size_t BlockCache::read_through(FileControlBlock& file, uint32_t first, uint32_t count,
                                std::span<uint8_t> out) {
  assert(out.size() == size_t{count} * kBlockBytes);
  if (count == 0) return 0;
  size_t held = 0;
  if (first == 0) {
    // Block 0 as the cache reads it: a shared index file's lock bytes
    // are not read.
    const auto block0 = data(get_block(file, 0));
    std::copy(block0.begin(), block0.end(), out.begin());
    out = out.subspan(kBlockBytes);
    held = kBlockBytes;
    ++first;
    --count;
    if (count == 0) return held;
  }
  const size_t got = read_run(file, first, out);
  reads_ += (got + kBlockBytes - 1) / kBlockBytes;
  // Clean buffers hold what the file holds; only dirty ones differ.
  for (BufferId b = file.first_dirty; b != -1; b = headers_[b].dirty_next) {
    const uint32_t block = headers_[b].block;
    if (block < first || block - first >= count) continue;
    const auto bytes = data(b);
    std::copy(
        bytes.begin(), bytes.end(),
        out.begin() + static_cast<std::ptrdiff_t>(size_t{block - first} * kBlockBytes));
  }
  return held + got;
}

std::span<uint8_t> BlockCache::lend(size_t bytes) {
  if (lent_ > 0) return {};
  const int kept = std::max(kMinKeptBuffers, (capacity_ + 3) / 4);
  int n = static_cast<int>(
      std::min<size_t>((bytes + kBlockBytes - 1) / kBlockBytes,
                       static_cast<size_t>(std::max(0, capacity_ - kept))));
  // The loan is the last n buffers of the pool; a pinned one among them
  // moves its start above it.
  for (BufferId b = capacity_ - 1; b >= capacity_ - n; --b) {
    if (b < static_cast<BufferId>(headers_.size()) && headers_[b].pinned) {
      n = capacity_ - 1 - b;
      break;
    }
  }
  if (n <= 0) return {};
  const BufferId start = capacity_ - n;
  const auto made = static_cast<BufferId>(headers_.size());
  for (BufferId b = start; b < std::min(capacity_, made); ++b) {
    if (headers_[b].file_number == 0) continue;
    FileControlBlock& f = owner(b);
    write_back(f, b);
    release(f, b);
  }
  // Off the free list: the loan's buffers are nobody's now.
  BufferId* link = &free_head_;
  while (*link != -1) {
    if (*link >= start) {
      *link = headers_[*link].next;
    } else {
      link = &headers_[*link].next;
    }
  }
  capacity_ = start;
  lent_ = n;
  return std::span<uint8_t>(
      pool_.get() + size_t{static_cast<uint32_t>(start)} * kBlockBytes,
      size_t{static_cast<uint32_t>(n)} * kBlockBytes);
}

void BlockCache::give_back() {
  const auto made = static_cast<BufferId>(headers_.size());
  for (BufferId b = capacity_; b < std::min(capacity_ + lent_, made); ++b) {
    headers_[b] = Header{};
    headers_[b].next = free_head_;
    free_head_ = b;
  }
  capacity_ += lent_;
  lent_ = 0;
}

void BlockCache::load(FileControlBlock& file, BufferId b, bool extending) {
  ++reads_;
  const uint32_t block = headers_[b].block;
  std::span<uint8_t> buffer = data(b);

  // A failed read leaves no buffer claiming the block.
  auto fail = [&](int error, DiskFault fault, int dos_error) {
    release(file, b);
    if (dos_error == kDosAccessDenied) {
      notices_.show_message(StorageNotices::kAccessDeniedMessage, file.name);
      error_abort(kErrorAccessDenied);
    }
    raise_disk_error(error, fault, dos_error, file.name);
  };

  if (!file.is_open()) fail(kErrorReadFailed, DiskFault::kRead, kDosInvalidHandle);
  if (Status s = file.file->seek(uint64_t{block} * kBlockBytes); !s) {
    fail(kErrorReadFailed, DiskFault::kSeek, s.dos_code());
  }
  Result<size_t> n = file.file->read(buffer.first(transfer_bytes(file, block)));
  if (!n) fail(kErrorReadFailed, DiskFault::kRead, n.dos_code());
  // What the read left (a partial last block, block 0 of a shared index
  // file, a block past the end) is zero; a whole block is not cleared
  // first.
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n.value()), buffer.end(),
            uint8_t{0});
  if (n.value() == 0) {
    if (!extending) fail(kErrorUnexpectedEnd, DiskFault::kRead, 0);
    set_dirty(file, b);
    file.flags |= FileControlBlock::kExtended;
  }
}

void BlockCache::write_back(FileControlBlock& file, BufferId b) {
  if (headers_[b].dirty) write_blocks(file, std::span<const BufferId>(&b, 1));
}

std::vector<uint32_t> BlockCache::dirty_blocks(const FileControlBlock& file) const {
  std::vector<uint32_t> out;
  for (BufferId b = file.first_buffer; b != -1; b = headers_[b].next) {
    if (headers_[b].dirty) out.push_back(headers_[b].block);
  }
  return out;
}

void BlockCache::flush_file(FileControlBlock& file) {
  std::vector<BufferId> dirty;
  for (BufferId b = file.first_dirty; b != -1; b = headers_[b].dirty_next) {
    dirty.push_back(b);
  }
  // Back to front, and block 0 (the control record) last. Nodes an index
  // change adds lie at the end of the file: they reach the disk before the
  // nodes that link to them, so a stop between two writes leaves at worst
  // blocks nothing links to. A flush cut short by a full disk fails on the
  // farthest block first and leaves the count of the last complete flush.
  auto order = [this](BufferId b) {
    const uint32_t block = headers_[b].block;
    return block == 0 ? uint64_t{UINT32_MAX} + 1 : uint64_t{UINT32_MAX} - block;
  };
  std::sort(dirty.begin(), dirty.end(),
            [&](BufferId a, BufferId b) { return order(a) < order(b); });
  // Runs of consecutive blocks go out in one write each, so that a record
  // across a block boundary never reaches the disk half written when the
  // program is stopped between two writes.
  for (size_t i = 0; i < dirty.size();) {
    size_t end = i + 1;
    while (end < dirty.size() && headers_[dirty[end]].block != 0 &&
           headers_[dirty[end]].block + 1 == headers_[dirty[end - 1]].block) {
      ++end;
    }
    write_blocks(file, std::span<const BufferId>(dirty).subspan(i, end - i));
    i = end;
  }
}

void BlockCache::write_blocks(FileControlBlock& file, std::span<const BufferId> run) {
  if (!file.is_open()) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, kDosInvalidHandle,
                     file.name);
  }
  // The run is back to front; the write goes front to back from its
  // first block. A single block is written from its buffer.
  std::vector<uint8_t> gathered;
  std::span<const uint8_t> bytes;
  if (run.size() == 1) {
    bytes = data(run[0]).first(transfer_bytes(file, headers_[run[0]].block));
  } else {
    gathered.reserve(run.size() * kBlockBytes);
    for (auto b = run.rbegin(); b != run.rend(); ++b) {
      const auto block = data(*b).first(transfer_bytes(file, headers_[*b].block));
      gathered.insert(gathered.end(), block.begin(), block.end());
    }
    bytes = gathered;
  }
  if (guard_ != nullptr)
    guard_->before_write(file, uint64_t{headers_[run.back()].block} * kBlockBytes,
                         bytes.size());
  if (Status s = file.file->seek(uint64_t{headers_[run.back()].block} * kBlockBytes);
      !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kSeek, s.dos_code(), file.name);
  }
  if (Status s = file.file->write(bytes); !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), file.name);
  }
  writes_ += run.size();
  file.written_end = std::max(file.written_end, headers_[run.front()].block + 1);
  for (BufferId b : run) set_clean(file, b);
}

void BlockCache::discard_file(FileControlBlock& file) {
  // Raised even when no buffer held a block: copies taken past the cache
  // (read_through) are as old as the discarded buffers would be.
  ++file.cache_generation;
  while (file.first_buffer != -1) release(file, file.first_buffer);
}

void BlockCache::discard_blocks_from(FileControlBlock& file, uint32_t first_block) {
  ++file.cache_generation;
  BufferId b = file.first_buffer;
  while (b != -1) {
    const BufferId next = headers_[b].next;
    if (headers_[b].block >= first_block) release(file, b);
    b = next;
  }
}

namespace {

// Walks [position, position + count) block by block; `step` gets the
// buffer and the part of it that lies in the range.
template <typename Step>
void for_each_piece(uint64_t position, uint64_t count, Step step) {
  while (count > 0) {
    const auto block = static_cast<uint32_t>(position / kBlockBytes);
    const auto offset = static_cast<uint32_t>(position % kBlockBytes);
    const auto n =
        static_cast<uint32_t>(std::min<uint64_t>(kBlockBytes - offset, count));
    if (!step(block, offset, n)) return;
    position += n;
    count -= n;
  }
}

}  // namespace

void BlockCache::read_bytes(FileControlBlock& file, uint64_t position,
                            std::span<uint8_t> out) {
  size_t done = 0;
  for_each_piece(position, out.size(), [&](uint32_t block, uint32_t at, uint32_t n) {
    std::memcpy(out.data() + done, data(get_block(file, block)).data() + at, n);
    done += n;
    return true;
  });
}

void BlockCache::write_bytes(FileControlBlock& file, uint64_t position,
                             std::span<const uint8_t> bytes) {
  size_t done = 0;
  for_each_piece(position, bytes.size(), [&](uint32_t block, uint32_t at, uint32_t n) {
    const BufferId b = get_block(file, block, /*extending=*/true);
    mark_dirty(b);
    std::memcpy(data(b).data() + at, bytes.data() + done, n);
    done += n;
    return true;
  });
}

void BlockCache::fill_bytes(FileControlBlock& file, uint64_t position, uint64_t count,
                            uint8_t value) {
  for_each_piece(position, count, [&](uint32_t block, uint32_t at, uint32_t n) {
    const BufferId b = get_block(file, block, /*extending=*/true);
    mark_dirty(b);
    std::memset(data(b).data() + at, value, n);
    return true;
  });
}

int BlockCache::compare_bytes(FileControlBlock& file, uint64_t position,
                              std::span<const uint8_t> bytes) {
  size_t done = 0;
  int result = 0;
  for_each_piece(position, bytes.size(), [&](uint32_t block, uint32_t at, uint32_t n) {
    const uint8_t* p = data(get_block(file, block)).data() + at;
    const int c = std::memcmp(p, bytes.data() + done, n);
    done += n;
    if (c != 0) result = c < 0 ? -1 : 1;
    return c == 0;
  });
  return result;
}

uint16_t BlockCache::read_counted(FileControlBlock& file, uint64_t position,
                                  ChunkHeap& heap) {
  const int length = static_cast<int>(read_u8(file, position));
  const uint16_t handle = heap.allocate(length + 1);
  read_bytes(file, position, heap.chunk(handle));
  return handle;
}

uint16_t BlockCache::read_sized(FileControlBlock& file, uint64_t position,
                                ChunkHeap& heap) {
  const int length = static_cast<int>(read_u16(file, position));
  const uint16_t handle = heap.allocate(length + 2);
  read_bytes(file, position, heap.chunk(handle));
  return handle;
}

uint32_t BlockCache::read_u8(FileControlBlock& file, uint64_t position) {
  uint8_t b[1];
  read_bytes(file, position, b);
  return b[0];
}
uint32_t BlockCache::read_u16(FileControlBlock& file, uint64_t position) {
  uint8_t b[2];
  read_bytes(file, position, b);
  return get_u16(b);
}
uint32_t BlockCache::read_u24(FileControlBlock& file, uint64_t position) {
  uint8_t b[3];
  read_bytes(file, position, b);
  return get_u24(b);
}
uint32_t BlockCache::read_u32(FileControlBlock& file, uint64_t position) {
  uint8_t b[4];
  read_bytes(file, position, b);
  return get_u32(b);
}
void BlockCache::write_u16(FileControlBlock& file, uint64_t position, uint32_t v) {
  uint8_t b[2];
  put_u16(b, static_cast<uint16_t>(v));
  write_bytes(file, position, b);
}
void BlockCache::write_u24(FileControlBlock& file, uint64_t position, uint32_t v) {
  uint8_t b[3];
  put_u24(b, v);
  write_bytes(file, position, b);
}
void BlockCache::write_u32(FileControlBlock& file, uint64_t position, uint32_t v) {
  uint8_t b[4];
  put_u32(b, v);
  write_bytes(file, position, b);
}

}  // namespace zq
