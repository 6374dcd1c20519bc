/*
 * Reads and writes one panel's fixed-length records by number through the shared file table and
 * cache. Reads, writes and counts first reopen the file if the table has it closed. Numbering
 * starts at 1, and the control block's count marks the last record.
 */
#include "panels/record_file.h"

namespace zq {

RecordFile::RecordFile(Storage& storage, const PanelDefinition& panel,
                       const std::string& data_file_path, uint8_t mode)
    : storage_(storage),
      number_(data_file_number(panel.number())),
      record_length_(panel.record_length()),
      path_(data_file_path),
      mode_(mode) {
  open_if_closed();
}

void RecordFile::open_if_closed() const {
  FileTable& files = storage_.files();
  // The open result is dropped here; is_open() asks the table again afterwards.
  if (!files.is_open(number_)) {
    (void)files.open_by_name(number_, path_, static_cast<uint16_t>(record_length_), mode_,
                             FileTable::Fallback::kReadOnly);
  }
}

FileControlBlock& RecordFile::file() {
  open_if_closed();
  return storage_.files().at(number_);
}

bool RecordFile::is_open() const {
  open_if_closed();
  return storage_.files().is_open(number_);
}

uint32_t RecordFile::count() const {
  // Zero means either an empty file or one that would not open.
  return is_open() ? storage_.files().at(number_).count : 0;
}

std::vector<uint8_t> RecordFile::read(uint32_t n) {
  std::vector<uint8_t> record(static_cast<size_t>(record_length_));
  storage_.cache().read_bytes(file(), record_position(static_cast<uint16_t>(record_length_), n),
                              record);
  return record;
}

void RecordFile::write(uint32_t n, std::span<const uint8_t> record) {
  // Cut to the record length, so a longer span cannot spill into the next record.
  storage_.cache().write_bytes(file(), record_position(static_cast<uint16_t>(record_length_), n),
                               record.first(std::min<size_t>(record.size(), record_length_)));
}

uint32_t RecordFile::append(std::span<const uint8_t> record) {
  FileControlBlock& f = file();
  const uint32_t n = f.count + 1;
  write(n, record);
  // Raised only after the write returns: with 4 records, number 5 is written, then counted.
  f.count = n;
  f.flags |= FileControlBlock::kControlDirty;
  return n;
}

void RecordFile::truncate_last() {
  FileControlBlock& f = file();
  if (f.count == 0) return;
  // The bytes stay in place; the next append reuses this number.
  --f.count;
  f.flags |= FileControlBlock::kControlDirty;
}

void RecordFile::flush() { storage_.files().flush(number_); }

}  // namespace zq
