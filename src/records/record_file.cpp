/*
 * Reads, writes and counts the fixed-length records of one panel's data file through the storage's
 * file table and cache. Reading and writing go through file(), which opens the file again when the
 * table no longer has it open and raises a disk error when that fails; is_open and count report
 * the failure without raising. The record count lives in the table's entry, so a change to it is
 * marked there for a later flush.
 */
#include "records/record_file.h"

#include <algorithm>
#include <cstdint>

#include "storage/storage_errors.h"

namespace zq {

// A failed open is ignored here: is_open tries again and reports it, and reading or writing raises
// it.
RecordFile::RecordFile(Storage& storage, const PanelDefinition& panel,
                       const std::string& data_file_path, uint8_t mode)
    : storage_(storage),
      number_(data_file_number(panel.number())),
      record_length_(panel.record_length()),
      path_(data_file_path),
      mode_(mode) {
  (void)open_if_closed();
}

Status RecordFile::open_if_closed() const {
  FileTable& files = storage_.files();
  if (files.is_open(number_)) return Status::ok();
  return files.open_by_name(number_, path_, static_cast<uint16_t>(record_length_), mode_,
                            FileTable::Fallback::kReadOnly);
}

FileControlBlock& RecordFile::file() {
  // A data file that cannot be opened cannot be read.
  if (Status s = open_if_closed(); !s) raise_disk_error(kErrorReadFailed, DiskFault::kRead, s.dos_code(), path_);
  return storage_.files().at(number_);
}

bool RecordFile::is_open() const { return open_if_closed().is_ok(); }

uint32_t RecordFile::count() const {
  return is_open() ? storage_.files().at(number_).count : 0;
}

std::vector<uint8_t> RecordFile::read(uint32_t n) {
  std::vector<uint8_t> record(static_cast<size_t>(record_length_));
  storage_.cache().read_bytes(file(), record_position(static_cast<uint16_t>(record_length_), n),
                              record);
  return record;
}

void RecordFile::write(uint32_t n, std::span<const uint8_t> record) {
  // A longer span is cut to the record length, so that it cannot run into the next record.
  storage_.cache().write_bytes(file(), record_position(static_cast<uint16_t>(record_length_), n),
                               record.first(std::min<size_t>(record.size(), record_length_)));
}

uint32_t RecordFile::append(std::span<const uint8_t> record) {
  FileControlBlock& f = file();
  const uint32_t n = f.count + 1;
  // The bytes go in before the count is raised, so a write that raises leaves the count as it was.
  // With 4 records, slot 5 is written first, then the count becomes 5.
  write(n, record);
  f.count = n;
  f.flags |= FileControlBlock::kControlDirty;
  return n;
}

void RecordFile::truncate_last() {
  FileControlBlock& f = file();
  if (f.count == 0) return;
  // Only the count drops; the bytes stay, so slot_on_disk can still find the slot.
  --f.count;
  f.flags |= FileControlBlock::kControlDirty;
}

void RecordFile::set_count(uint32_t count) {
  FileControlBlock& f = file();
  if (f.count == count) return;
  f.count = count;
  f.flags |= FileControlBlock::kControlDirty;
}

bool RecordFile::slot_on_disk(uint32_t n) {
  if (n == 0) return false;
  Result<uint64_t> size = file().file->size();
  // The whole slot must be there: with records of 20 bytes, slot 3 starts at 72 and needs a file
  // of at least 92 bytes.
  return size && *size >= record_position(static_cast<uint16_t>(record_length_), n) +
                              static_cast<uint64_t>(record_length_);
}

uint32_t RecordFile::slots_on_disk() {
  Result<uint64_t> size = file().file->size();
  const uint64_t first = record_position(static_cast<uint16_t>(record_length_), 1);
  // These tests keep the unsigned subtraction below from wrapping and the division from a zero
  // length. With a length of 20, a file of 100 bytes gives (100 - 32) / 20 = 3 slots, the partial
  // one not counted.
  if (!size || *size < first || record_length_ <= 0) return 0;
  return static_cast<uint32_t>(
      std::min<uint64_t>((*size - first) / static_cast<uint64_t>(record_length_), UINT32_MAX));
}

void RecordFile::flush() { storage_.files().flush(number_); }

bool create_empty_data_file(Storage& storage, const PanelDefinition& panel,
                            const std::string& path) {
  FileTable& files = storage.files();
  const int number = data_file_number(panel.number());
  if (!files.open_by_name(number, path, static_cast<uint16_t>(panel.record_length()),
                          kModeSharedReadWrite, FileTable::Fallback::kNone)) {
    return false;
  }
  // Marked by hand, since no record is appended here that would mark it before the flush.
  files.at(number).flags |= FileControlBlock::kControlDirty;
  files.flush(number);
  return true;
}

}  // namespace zq
