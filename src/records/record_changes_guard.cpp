// What the structure, text and index files held before an operation
// wrote over them, saved in the undo journal and put back from it.

#include <algorithm>
#include <map>

#include "records/record_changes.h"
#include "platform/coding.h"
#include "storage/storage_errors.h"

namespace zq {
namespace {

// The files kept whole by block images; the data files are kept by the
// slots the operations save.
bool kept_by_blocks(int file_number) {
  return file_number == kStructureFileNumber || file_number == kTextFileNumber ||
         file_number == kIndexFileNumber;
}

}  // namespace

// Runs ahead of a write to a file. Within an operation, the old contents of the blocks about to be
// overwritten go into the journal first, and only then is what the journal has pending synced; the
// other way round, a stop could leave new bytes on the disk with no image to undo them. Data files
// get no image here but still reach the sync, since their saved slots wait in the same journal.
void RecordChanges::BlockGuard::before_write(FileControlBlock& file, uint64_t offset,
                                             uint64_t length) {
  if (changes_.operation_depth_ == 0 || file.file_number < kStructureFileNumber) return;
  if (kept_by_blocks(file.file_number)) image(file, offset, offset + length);
  changes_.journal_.sync_pending();
}

void RecordChanges::BlockGuard::before_truncate(FileControlBlock& file,
                                                uint64_t length) {
  if (changes_.operation_depth_ == 0 || file.file_number < kStructureFileNumber) return;
  if (kept_by_blocks(file.file_number)) {
    // Only a cut loses bytes. Shrinking a file from five blocks to three images blocks 3 and 4;
    // growing it images nothing.
    Result<uint64_t> size = file.file->size();
    if (size && size.value() > length) image(file, length, size.value());
  }
  changes_.journal_.sync_pending();
}

// Notes the change counters as the operation finds them, because a file's first image may be taken
// after its counter in memory has moved on.
void RecordChanges::BlockGuard::start(FileTable& files) {
  forget();
  counters_.clear();
  for (const int n : {kStructureFileNumber, kTextFileNumber, kIndexFileNumber}) {
    if (files.is_open(n)) counters_[n] = files.at(n).change_counter;
  }
}

// Images every block a flush would write, ahead of the flush. The bytes come from the disk and not
// from the cache, which already holds the changed ones.
void RecordChanges::BlockGuard::image_dirty_blocks() {
  FileTable& files = changes_.p_.storage.files();
  for (const int n : {kStructureFileNumber, kTextFileNumber, kIndexFileNumber}) {
    if (!files.is_open(n)) continue;
    FileControlBlock& f = files.at(n);
    // A flush writes the control record into block 0 too.
    if (f.flags & FileControlBlock::kControlDirty) image(f, 0, kBlockBytes);
    for (const uint32_t block : files.cache().dirty_blocks(f)) {
      image(f, uint64_t{block} * kBlockBytes, uint64_t{block + 1} * kBlockBytes);
    }
  }
}

void RecordChanges::BlockGuard::image(FileControlBlock& file, uint64_t offset,
                                      uint64_t end) {
  const int n = file.file_number;
  // Size and counter are fixed at a file's first image and repeated in each later one, however the
  // file grows meanwhile.
  auto [it, first] = before_.try_emplace(n);
  FileBefore& before = it->second;
  if (first) {
    // Nothing of this operation has reached the file yet.
    Result<uint64_t> size = file.file->size();
    if (!size)
      raise_disk_error(kErrorReadFailed, DiskFault::kRead, size.dos_code(), file.name);
    before.size = size.value();
    const auto counter = counters_.find(n);
    before.change_counter = counter != counters_.end() ? counter->second : file.change_counter;
  }
  // Bytes past the old end have no earlier content to save. In a file of two and a half blocks,
  // the image of block 2 is half a block long.
  const uint64_t last = std::min(end, before.size);
  for (uint64_t at = offset / kBlockBytes * kBlockBytes; at < last; at += kBlockBytes) {
    const auto block = static_cast<uint32_t>(at / kBlockBytes);
    // The first image of a block is the one that counts: a second read could pick up bytes this
    // operation wrote.
    if (!imaged_.insert({n, block}).second) continue;
    std::vector<uint8_t> bytes(
        static_cast<size_t>(std::min<uint64_t>(kBlockBytes, last - at)));
    Result<size_t> got = file.file->read_at(at, bytes);
    if (!got)
      raise_disk_error(kErrorReadFailed, DiskFault::kRead, got.dos_code(), file.name);
    bytes.resize(got.value());
    changes_.journal_.record(changes_.structure_path(),
                             BlockImage{n, block, static_cast<uint32_t>(before.size),
                                        before.change_counter, std::move(bytes)});
  }
}

void RecordChanges::undo_blocks(const std::vector<BlockImage>& blocks) {
  if (blocks.empty()) return;
  FileTable& files = p_.storage.files();
  std::map<int, uint32_t> sizes;
  for (const BlockImage& b : blocks) {
    FileControlBlock& f = files.at(b.file);
    if (Status s = f.file->write_at(uint64_t{b.block} * kBlockBytes, b.bytes); !s) {
      raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), f.name);
    }
    // All images of a file carry the same size, so it does not matter which one is kept.
    sizes[b.file] = b.size_before;
  }
  for (const auto& [n, size] : sizes) {
    FileControlBlock& f = files.at(n);
    if (Status s = f.file->truncate(size); !s) {
      raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), f.name);
    }
    // The bytes went straight to the file, past the cache, so the file is marked for the sync here
    // and then reloaded.
    f.unsynced = true;
    files.sync(n);
    files.reload(n);
  }
  p_.storage.locks().note_changes();
}

}  // namespace zq
