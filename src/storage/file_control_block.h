// The in-memory descriptor of a database file, and the layout every
// database file shares.
//
// File header and control record (the first 32 bytes of every file; the
// index file's control record runs on to byte 38):
//
//   offset  width  field
//   0       16     signature (structure files only; zero elsewhere)
//   16      4      change_counter: raised by each flush while shared
//   20      6      reserved, kept as found
//   26      2      record_length: 32 for object stores, 0 for block files
//   28      3      count: object stores the end sentinel's subblock,
//                  data files the number of records, block files the
//                  number of 512-byte blocks in use (block 0 included)
//   31      4      reserved, kept as found
//   35      1      index file: maintenance marker (1 while a full pass runs)
//   36      3      index file: first block of the free-node list
//
// Addressing: with a record length, record slot n >= 1 starts at
// (n - 1) * record_length + 32 (for object stores, subblock u at 32 * u);
// block files are addressed in 512-byte blocks, block b at 512 * b.

#ifndef ZQ_STORAGE_FILE_CONTROL_BLOCK_H_
#define ZQ_STORAGE_FILE_CONTROL_BLOCK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

namespace zq {

// File numbers of the file table.
inline constexpr int kSystemFileNumber = 1;
inline constexpr int kPageScratchFileNumber = 2;    // text-buffer pages
inline constexpr int kRecordScratchFileNumber = 3;  // object store of images
inline constexpr int kBlockScratchFileNumber = 4;   // blocks like an index
inline constexpr int kStructureFileNumber = 5;
inline constexpr int kTextFileNumber = 6;
inline constexpr int kIndexFileNumber = 7;
inline constexpr int kFileNumberSlots = 110;  // numbers 1..109

// The data file of panel n.
constexpr int data_file_number(int panel) { return kIndexFileNumber + panel; }

// Control-record offsets.
inline constexpr uint32_t kChangeCounterAt = 16;
inline constexpr uint32_t kRecordLengthAt = 26;
inline constexpr uint32_t kCountAt = 28;
inline constexpr uint32_t kMaintenanceMarkerAt = 35;
inline constexpr uint32_t kFreeNodeListAt = 36;
inline constexpr uint32_t kControlRecordAt = 16;
inline constexpr uint32_t kControlRecordBytes = 23;
inline constexpr uint32_t kFileHeaderBytes = 32;

inline constexpr uint32_t kBlockBytes = 512;

// DOS open modes used for database files (access in bits 0..2, sharing in
// bits 4..6).
inline constexpr uint8_t kModeSharedReadWrite = 0x42;
inline constexpr uint8_t kModeSharedRead = 0x40;
inline constexpr uint8_t kModeExclusiveReadWrite = 0x12;
inline constexpr uint8_t kModeReadDenyWrite = 0x20;

struct FileControlBlock {
  // Bits of `flags`.
  static constexpr uint8_t kControlDirty = 0x01;  // control record to write
  static constexpr uint8_t kOpen = 0x02;
  static constexpr uint8_t kExtended = 0x04;     // grown past its end
  static constexpr uint8_t kDataWritten = 0x08;  // since it was opened
  static constexpr uint8_t kReadOnly = 0x40;     // read/write open refused

  int file_number = 0;
  std::string name;  // host path
  uint16_t record_length = 0;
  uint32_t count = 0;
  // `count` as the file's control record holds it (last read or written).
  uint32_t stored_count = 0;
  uint32_t change_counter = 0;
  uint8_t flags = 0;
  // The file was created by this run (its block 0 is read whole).
  bool created_this_run = false;
  // Block 0 is read and written only up to byte 127: the bytes from 128
  // on are the lock bytes that other stations hold (shared index file).
  bool lock_bytes_in_block0 = false;
  // Written since the file was last synced to the disk.
  bool unsynced = false;
  std::unique_ptr<File> file;  // null while closed

  // Ends of the file's buffer list in the block cache (-1 = none), the
  // head of its list of dirty buffers, and one past the highest block
  // written since the last flush (0 = none); only the cache changes them,
  // and the flush takes written_end back to 0.
  int first_buffer = -1;
  int last_buffer = -1;
  int first_dirty = -1;
  uint32_t written_end = 0;
  // Raised by the cache whenever a block of the file may have changed: a
  // write into it, its buffer discarded, or all its buffers (as a resync
  // does after another station's change, cached or not). Copies of the
  // file's bytes taken outside the cache are good while it stays the same.
  uint64_t cache_generation = 0;

  bool is_open() const { return file != nullptr; }
  bool read_only() const { return (flags & kReadOnly) != 0; }
  bool is_block_file() const { return record_length == 0; }
};

// Byte position of record slot n (n >= 1) of a file with a record length.
constexpr uint64_t record_position(uint16_t record_length, uint32_t n) {
  return uint64_t{n - 1} * record_length + kFileHeaderBytes;
}

}  // namespace zq

#endif  // ZQ_STORAGE_FILE_CONTROL_BLOCK_H_
