// A panel's data file: fixed-length records numbered from 1, record n at
// byte (n - 1) * record length + 32, the count in the control record.
//
// Record numbers are positions, not identities: deleting a record moves
// the last one into its place.

#ifndef ZQ_RECORDS_RECORD_FILE_H_
#define ZQ_RECORDS_RECORD_FILE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/panel_definition.h"
#include "storage/storage.h"

namespace zq {

class RecordFile {
 public:
  // The data file of `panel` (file number 7 + panel number) at
  // `data_file_path`, opened when it is not open yet. When the loaded
  // definitions are cleared the file may be closed meanwhile; it is opened
  // again when next used.
  RecordFile(Storage& storage, const PanelDefinition& panel, const std::string& data_file_path,
             uint8_t mode = kModeSharedReadWrite);

  // False when the file could not be opened.
  bool is_open() const;
  // Raises the disk read error when the file cannot be opened.
  void require_open() { file(); }
  // The file's entry in the file table, opened again first when the
  // loaded definitions were cleared since: read through this, never
  // through the table by number.
  const FileControlBlock& control() { return file(); }
  uint32_t count() const;
  int record_length() const { return record_length_; }
  int file_number() const { return number_; }

  // REQUIRES: 1 <= n <= count(), or slot_on_disk(n).
  std::vector<uint8_t> read(uint32_t n);
  void write(uint32_t n, std::span<const uint8_t> record);
  // Appends as record count() + 1 and returns its number.
  uint32_t append(std::span<const uint8_t> record);
  // Drops the last record.
  void truncate_last();
  // Sets the record count: the records from count() + 1 on, already
  // written with write(), become part of the file (an append done in two
  // steps, so that the record's bytes are on disk before it counts).
  void set_count(uint32_t count);
  // Whether the file holds the bytes of slot n on disk, counted or not.
  bool slot_on_disk(uint32_t n);
  // How many whole slots the file holds on disk, counted or not.
  uint32_t slots_on_disk();
  void flush();

 private:
  FileControlBlock& file();
  Status open_if_closed() const;

  Storage& storage_;
  int number_;
  int record_length_;
  std::string path_;
  uint8_t mode_;
};

// Makes the data file of `panel` at `path` with no records, its control
// record written at once (a data file of no records is still one of this
// panel); false when it cannot be made.
bool create_empty_data_file(Storage& storage, const PanelDefinition& panel,
                            const std::string& path);

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_FILE_H_
