// The table of registered files: every file the program reads or writes
// through the block cache has a file number and a FileControlBlock here.
//
// Numbers: 1 the system file, 2..4 the scratch files, 5 the structure
// file, 6 the text file, 7 the index file, 7 + n the data file of panel n
// (file_control_block.h names them). A registered file is closed or open;
// registering a number whose file is open is error 111.
//
// Lifecycle of one entry:
//   unregistered --register_file--> closed --open--> open (read/write or
//   read-only) --close--> closed --release--> unregistered
//
// Network mode (the database may be shared with other stations) is on
// unless a lock request found locking unavailable (database_locks.h). In
// network mode every flush raises the file's change counter, and block 0
// of an index file this run did not create is read and written only up to
// its lock bytes.

#ifndef ZQ_STORAGE_FILE_TABLE_H_
#define ZQ_STORAGE_FILE_TABLE_H_

#include <array>
#include <memory>
#include <string>

#include "platform/env.h"
#include "storage/block_cache.h"
#include "storage/file_control_block.h"
#include "storage/sync_setting.h"

namespace zq {

class FileTable {
 public:
  // What open does when the read/write open is refused.
  enum class Fallback { kReadOnly, kNone };

  FileTable(Env& env, BlockCache& cache);
  // Drops every file without flushing (flush_all first to keep changes).
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Registers `host_path` under `number` (1..109) with the record length
  // its slots have (32 for object stores, 0 for block files). A closed
  // registered file takes the new name and length; an open one is error
  // 111.
  FileControlBlock& register_file(int number, std::string host_path,
                                  uint16_t record_length);
  bool is_registered(int number) const;
  bool is_open(int number) const;
  // REQUIRES: is_registered(number).
  FileControlBlock& at(int number);
  FileControlBlock* find(int number);

  // file_open: opens the registered file with the DOS open mode. A missing
  // file is created when the mode writes; when the read/write open fails,
  // the file is opened read-only (kModeSharedRead) and marked so, unless
  // `fallback` is kNone. `count` comes from the file size (record files:
  // (size - 32) / record length; block files: size / 512) and, when that
  // is not zero, from the control record. Opening an open file does
  // nothing.
  Status open(int number, uint8_t dos_mode = kModeSharedReadWrite,
              Fallback fallback = Fallback::kReadOnly);
  // register_file then open: the one call for the system file and the
  // scratch files.
  Status open_by_name(int number, std::string host_path, uint16_t record_length,
                      uint8_t dos_mode, Fallback fallback = Fallback::kReadOnly);
  // Registers a file the caller opened itself (the scratch files, opened
  // without following symbolic links) and takes it as open read/write.
  Status adopt(int number, std::string host_path, uint16_t record_length,
               std::unique_ptr<File> file);
  // file_flush: when the file changed, writes its control record and its
  // dirty buffers and cuts the file to the length its count gives (when
  // the count went down, or blocks past it were written; a file that only
  // grew is not cut).
  // Flushing an empty structure file is error 120.
  void flush(int number);
  void flush_all();
  // Makes what flush wrote reach the disk (fdatasync), when syncing is on
  // and the file was written since its last sync. A failure is the disk
  // write error.
  void sync(int number);
  // sync of every file numbered from `first` on, as one group: the Env may
  // sync them in parallel, so none of them can be counted on before all
  // are. A failure is the disk write error of the first file that failed.
  void sync_from(int first);
  // How far a commit goes to the disk (sync_setting.h); writes are
  // synced at all unless the level is off.
  SyncLevel sync_level() const { return sync_level_; }
  bool syncing() const { return sync_level_ != SyncLevel::kOff; }
  void set_sync_level(SyncLevel level) { sync_level_ = level; }
  // file_close: flush, drop the buffers, close the handle. The entry stays
  // registered.
  void close(int number);
  // file_delete: close when open, then delete the file by name.
  Status remove(int number);
  // Closes the file and forgets its number.
  void release(int number);
  // Releases every file numbered above `number` (closing a database keeps
  // the system file, the scratch files and the structure file's entry).
  void release_above(int number);
  // Empties an open file: its buffers are dropped and it is cut to zero
  // bytes with count 0 (the scratch files between databases).
  void make_empty(int number);

  // header_read: the control record from the cached block 0 into the
  // descriptor (count and change counter).
  void header_read(int number);
  // header_write: change counter, record length and count into the cached
  // block 0.
  void header_write(int number);
  // file_resync: in network mode, reads the control record from the disk;
  // when its change counter differs, drops the file's cached blocks and
  // takes the count again. True when the file had changed.
  bool resync(int number);
  // Forgets what the cache holds of the file, written or not, and takes
  // its count and change counter from the disk again: after a failed
  // write, what the disk holds is what counts.
  void reload(int number);

  // While this station holds the write lock no other station flushes the
  // data, text and index files (the structure file may still be flushed
  // under the structure lock), so the change counters of those files, read
  // when the lock was taken, are the disk's: a flush raises them without
  // reading them from the disk first.
  void set_write_lock_held(bool held) { write_lock_held_ = held; }

  bool network_mode() const { return network_mode_; }
  void set_network_mode(bool on);

  Env& env() { return env_; }
  BlockCache& cache() { return cache_; }

 private:
  void truncate_to_count(FileControlBlock& f);
  // Drops the file's cached blocks and takes the control record's
  // counter and count (`record`, the 16 bytes at offset 16) as they are.
  void take_from_disk(FileControlBlock& f, const uint8_t* record);
  // Takes an opened file into the entry: flags, count, control record.
  Status attach(int number, std::unique_ptr<File> file, bool read_only, bool created);

  Env& env_;
  BlockCache& cache_;
  bool network_mode_ = true;
  SyncLevel sync_level_ = SyncLevel::kStrict;
  bool write_lock_held_ = false;
  std::array<std::unique_ptr<FileControlBlock>, kFileNumberSlots> files_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_FILE_TABLE_H_
