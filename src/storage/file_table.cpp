/*
 * Keeps the numbered files of a database and moves each one's control record, its count and change
 * counter, between memory and block 0. A file is registered, opened, changed through the block
 * cache, then flushed to the file and, where syncing is on, synced to the disk. In network mode
 * each flush that has something to write raises the change counter; resync compares that counter
 * with the one on disk and drops the cached blocks when they differ. Closing flushes first, while
 * destroying the table does not.
 */
#include "storage/file_table.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "platform/coding.h"
#include "platform/control.h"
#include "storage/storage_errors.h"

namespace zq {

FileTable::FileTable(Env& env, BlockCache& cache) : env_(env), cache_(cache) {}

// Unflushed changes are lost here: the buffers are discarded, not written. The cache is held by
// reference and must still exist.
FileTable::~FileTable() {
  for (auto& f : files_) {
    if (!f) continue;
    cache_.discard_file(*f);
    cache_.detach(*f);
  }
}

FileControlBlock& FileTable::register_file(int number, std::string host_path,
                                           uint16_t record_length) {
  assert(number >= 1 && number < kFileNumberSlots);
  std::unique_ptr<FileControlBlock>& slot = files_[number];
  if (slot) {
    if (slot->is_open()) error_abort(kErrorAccessDenied);
    // Under the same name the mark survives a new registration, so an index file created in this
    // run keeps being treated as its creator's when it is opened again.
    if (slot->name != host_path) slot->created_this_run = false;
  } else {
    slot = std::make_unique<FileControlBlock>();
    slot->file_number = number;
    cache_.attach(*slot);
  }
  slot->name = std::move(host_path);
  slot->record_length = record_length;
  slot->count = slot->stored_count = 0;
  slot->change_counter = 0;
  slot->flags = 0;
  return *slot;
}

bool FileTable::is_registered(int number) const {
  return number >= 1 && number < kFileNumberSlots && files_[number] != nullptr;
}

bool FileTable::is_open(int number) const {
  return is_registered(number) && files_[number]->is_open();
}

FileControlBlock& FileTable::at(int number) {
  assert(is_registered(number));
  return *files_[number];
}

FileControlBlock* FileTable::find(int number) {
  return is_registered(number) ? files_[number].get() : nullptr;
}

Status FileTable::open(int number, uint8_t dos_mode, Fallback fallback) {
  FileControlBlock& f = at(number);
  // A file that is already open stays as it is; the mode and fallback asked for now have no
  // effect.
  if (f.is_open()) return Status::ok();

  const OpenOptions options = OpenOptions::from_dos_mode(dos_mode);
  const bool writes = options.access != Access::kRead;
  bool created = false;
  Result<std::unique_ptr<File>> opened = env_.open_file(f.name, options);
  if (!opened && opened.dos_code() == kDosFileNotFound && writes) {
    OpenOptions create = options;
    create.disposition = Disposition::kCreateNew;
    opened = env_.open_file(f.name, create);
    created = static_cast<bool>(opened);
    // Another station created the file between the two attempts. It is opened like any existing
    // file, and created stays false so that its contents are not set up again.
    if (!opened && opened.dos_code() == kDosFileExists) {
      opened = env_.open_file(f.name, options);
    }
  }
  bool read_only = !writes;
  // Tried after any failure, but only for callers that asked for it; the flag tells them later
  // that they cannot write.
  if (!opened && writes && fallback == Fallback::kReadOnly) {
    opened = env_.open_file(f.name, OpenOptions::from_dos_mode(kModeSharedRead));
    read_only = true;
  }
  if (!opened) return opened.status();
  return attach(number, std::move(opened).value(), read_only, created);
}

Status FileTable::adopt(int number, std::string host_path, uint16_t record_length,
                        std::unique_ptr<File> file) {
  register_file(number, std::move(host_path), record_length);
  return attach(number, std::move(file), false, false);
}

Status FileTable::attach(int number, std::unique_ptr<File> file, bool read_only,
                         bool created) {
  FileControlBlock& f = at(number);
  f.file = std::move(file);
  f.flags = FileControlBlock::kOpen |
            (read_only ? FileControlBlock::kReadOnly : uint8_t{0});
  f.created_this_run = f.created_this_run || created;
  // Set before header_read, because that reads block 0 and the cache must know by then how much of
  // the block it may touch.
  f.lock_bytes_in_block0 =
      network_mode_ && number == kIndexFileNumber && !f.created_this_run;
  Result<uint64_t> size = f.file->size();
  if (!size) {
    const Status s = size.status();
    f.file.reset();
    f.flags = 0;
    return s;
  }
  // First an estimate from the size: 1024 bytes with 32-byte records give (1024 - 32) / 32 = 31.
  // Block files are handled apart, as their record length of 0 cannot be divided by. If the
  // estimate is not 0, header_read replaces it with the recorded count.
  uint64_t count = 0;
  if (f.is_block_file()) {
    count = *size / kBlockBytes;
  } else if (*size >= kFileHeaderBytes) {
    count = (*size - kFileHeaderBytes) / f.record_length;
  }
  f.count = static_cast<uint32_t>(std::min<uint64_t>(count, kMaxU24));
  f.change_counter = 0;
  if (f.count != 0) header_read(number);
  f.stored_count = f.count;
  if (created && number == kIndexFileNumber) {
    // A new index file: block 0 (header, control record and the zeroed
    // bytes up to the lock bytes and past them) is its only block.
    cache_.fill_bytes(f, kFileHeaderBytes, 100, 0);
    // Raised after stored_count took the old value, so the next flush sees that the file has
    // grown.
    f.count = 1;
  }
  return Status::ok();
}

Status FileTable::open_by_name(int number, std::string host_path,
                               uint16_t record_length, uint8_t dos_mode,
                               Fallback fallback) {
  register_file(number, std::move(host_path), record_length);
  return open(number, dos_mode, fallback);
}

// Goes through the cache and so sees changes not flushed yet, unlike resync, which reads the file
// itself. The 16 bytes start at offset 16, which puts the counter at 0 and the count at 12 to 14.
void FileTable::header_read(int number) {
  FileControlBlock& f = at(number);
  uint8_t record[16];
  cache_.read_bytes(f, kControlRecordAt, record);
  f.change_counter = get_u32(record);
  f.count = get_u24(record + (kCountAt - kControlRecordAt));
}

void FileTable::header_write(int number) {
  FileControlBlock& f = at(number);
  cache_.write_u32(f, kChangeCounterAt, f.change_counter);
  cache_.write_u16(f, kRecordLengthAt, f.record_length);
  cache_.write_u24(f, kCountAt, f.count);
}

void FileTable::flush(int number) {
  FileControlBlock* f = find(number);
  if (f == nullptr || !f->is_open()) return;
  // Without a dirty control record nothing is written and the counter does not move.
  if ((f->flags & FileControlBlock::kControlDirty) == 0) return;
  if (number == kStructureFileNumber && f->count == 0) {
    error_abort(kErrorEmptyStructureFile);
  }
  if (network_mode_) {
    // Counted from the disk's value (another station may have flushed since
    // we read it, unless the write lock keeps them out). A new file has none
    // yet, and its first flush counts too: a station that opened it empty
    // must see that it changed.
    if (!write_lock_held_ || number == kStructureFileNumber) {
      // Read from the file and not from the cache, which may hold an old value. If we know 4 and
      // the disk has 6, we write 7, which differs from what either station has seen. A failed or
      // short read keeps our own value.
      uint8_t counter[4];
      Result<size_t> n = f->file->read_at(kChangeCounterAt, counter);
      if (n && n.value() == sizeof counter) f->change_counter = get_u32(counter);
    }
    ++f->change_counter;
  }
  // Put into the cache before flush_file, so that the control record goes out with the file's
  // other dirty blocks.
  header_write(number);
  f->unsynced = true;
  cache_.flush_file(*f);
  truncate_to_count(*f);
  f->stored_count = f->count;
  // Cleared last: when a step above fails, the flag stays set and a repeated flush does the work
  // again.
  f->flags &= static_cast<uint8_t>(~FileControlBlock::kControlDirty);
}

void FileTable::truncate_to_count(FileControlBlock& f) {
  const uint32_t written_end = std::exchange(f.written_end, 0);
  if (f.count == f.stored_count) return;
  // Rounded up to whole blocks: a count of 31 with 32-byte records ends at byte 1024 and needs 2
  // blocks, a count of 32 ends at 1056 and needs 3.
  const uint64_t blocks =
      f.is_block_file()
          ? uint64_t{f.count}
          : (uint64_t{f.count} * f.record_length + kFileHeaderBytes +
             kBlockBytes - 1) / kBlockBytes;
  // A count that only grew leaves nothing past it: the flush wrote up to
  // its end and no further, so there is nothing to cut or to discard (and
  // the walk over the file's buffers is saved).
  if (f.count > f.stored_count && written_end <= blocks) return;
  if (WriteGuard* guard = cache_.write_guard()) guard->before_truncate(f, blocks * kBlockBytes);
  if (Status s = f.file->truncate(blocks * kBlockBytes); !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), f.name);
  }
  // Buffers past the new end must go too, or writing one back later would make the file longer
  // again.
  cache_.discard_blocks_from(f, static_cast<uint32_t>(blocks));
}

void FileTable::flush_all() {
  // Goes by ascending file number; unregistered and closed ones are passed over. If one flush
  // fails, the files after it are not reached.
  for (int n = 1; n < kFileNumberSlots; ++n) flush(n);
}

void FileTable::sync(int number) {
  FileControlBlock* f = find(number);
  if (f == nullptr || !f->is_open() || !f->unsynced) return;
  if (!syncing()) return;
  if (Status s = f->file->sync(); !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), f->name);
  }
  // Reached only after a successful sync, so a failed one is tried again next time.
  f->unsynced = false;
}

void FileTable::sync_from(int first) {
  if (!syncing()) return;
  std::vector<FileControlBlock*> group;
  std::vector<File*> files;
  for (int n = first; n < kFileNumberSlots; ++n) {
    FileControlBlock* f = find(n);
    if (f == nullptr || !f->is_open() || !f->unsynced) continue;
    // The two lists are filled in step, so the index reported for a failed file also finds its
    // control block.
    group.push_back(f);
    files.push_back(f->file.get());
  }
  if (files.empty()) return;
  const Env::SyncFailure failure = env().sync_files(files);
  if (!failure.status) {
    // The files before the failed one are durable; it and the rest stay
    // marked, so that a later sync tries them again.
    for (size_t i = 0; i < failure.file; ++i) group[i]->unsynced = false;
    const FileControlBlock& f = *group[failure.file];
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, failure.status.dos_code(), f.name);
  }
  for (FileControlBlock* f : group) f->unsynced = false;
}

void FileTable::close(int number) {
  FileControlBlock* f = find(number);
  if (f == nullptr || !f->is_open()) return;
  // Must come before the discard, which would throw the changes away. The entry stays registered
  // and can be opened again.
  flush(number);
  cache_.discard_file(*f);
  f->file.reset();
  f->flags = 0;
}

Status FileTable::remove(int number) {
  close(number);
  return env_.remove_file(at(number).name);
}

void FileTable::release(int number) {
  FileControlBlock* f = find(number);
  if (f == nullptr) return;
  close(number);
  // The cache is attached to this control block, so it has to let go before the block is
  // destroyed.
  cache_.detach(*f);
  files_[number].reset();
}

void FileTable::release_above(int number) {
  for (int n = kFileNumberSlots - 1; n > number; --n) release(n);
}

void FileTable::make_empty(int number) {
  FileControlBlock& f = at(number);
  if (!f.is_open()) return;
  // Dropped without writing, so no old block can come back after the cut. The file stays open and
  // its change counter is kept.
  cache_.discard_file(f);
  if (Status s = f.file->truncate(0); !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), f.name);
  }
  f.count = f.stored_count = 0;
  f.flags &= static_cast<uint8_t>(
      ~(FileControlBlock::kControlDirty | FileControlBlock::kExtended));
}

bool FileTable::resync(int number) {
  FileControlBlock* f = find(number);
  if (!network_mode_ || f == nullptr || !f->is_open()) return false;
  uint8_t record[16];
  // False can mean that nothing changed or that the record could not be read; in both cases the
  // cached blocks stay.
  Result<size_t> n = f->file->read_at(kControlRecordAt, record);
  if (!n || n.value() < sizeof record) return false;
  if (get_u32(record) == f->change_counter) return false;
  take_from_disk(*f, record);
  return true;
}

// Takes the state on disk whatever the counter says, and outside network mode too.
void FileTable::reload(int number) {
  FileControlBlock* f = find(number);
  if (f == nullptr || !f->is_open()) return;
  uint8_t record[16] = {};
  Result<size_t> n = f->file->read_at(kControlRecordAt, record);
  if (!n || n.value() < sizeof record) {
    // Too short to hold a control record: nothing is counted in it.
    std::fill(std::begin(record), std::end(record), uint8_t{0});
    // Keeps the counter we know, since the file has none to offer.
    put_u32(record, f->change_counter);
  }
  take_from_disk(*f, record);
}

void FileTable::take_from_disk(FileControlBlock& f, const uint8_t* record) {
  // Changes not yet flushed go as well, so a caller must have none that it wants to keep.
  cache_.discard_file(f);
  f.change_counter = get_u32(record);
  if (f.is_block_file()) {
    // Block files are counted by their size, not by the recorded count; if the size cannot be had,
    // the old count stays.
    Result<uint64_t> size = f.file->size();
    f.count = size ? static_cast<uint32_t>(*size / kBlockBytes) : f.count;
  } else {
    f.count = get_u24(record + (kCountAt - kControlRecordAt));
  }
  f.stored_count = f.count;
  f.flags &= static_cast<uint8_t>(~FileControlBlock::kControlDirty);
}

void FileTable::set_network_mode(bool on) {
  network_mode_ = on;
  if (FileControlBlock* index = find(kIndexFileNumber)) {
    // Takes effect on an index file that is already open; with locking off, block 0 is an ordinary
    // whole block again.
    index->lock_bytes_in_block0 = on && !index->created_this_run;
  }
}

}  // namespace zq
