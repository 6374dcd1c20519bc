// The storage engine of one program run: the chunk heap, the block cache,
// the file table, the object stores of the four object-store files, the
// derived-value cache, the database locks, the loaded panels and the index
// engine, wired together.
//
// The runtime owns one Storage. It registers the system file and the
// scratch files through files() at start; the open-database step
// registers the structure, text and index files; the panels register data
// files through panels(). Destroying a Storage drops what was not flushed
// (as a crash would): the orderly end calls files().flush_all() first.

#ifndef ZQ_STORAGE_STORAGE_H_
#define ZQ_STORAGE_STORAGE_H_

#include <cstdint>

#include "platform/env.h"
#include "storage/block_cache.h"
#include "storage/chunk_heap.h"
#include "storage/database_locks.h"
#include "storage/file_table.h"
#include "storage/index_engine.h"
#include "storage/object_store.h"
#include "storage/panel_cache.h"
#include "storage/storage_notices.h"
#include "storage/sync_setting.h"
#include "storage/value_cache.h"

namespace zq {

struct StorageOptions {
  int cache_buffers = BlockCache::kDefaultBufferCount;
  int heap_bytes = ChunkHeap::kDefaultBytes;
  int loaded_panels = PanelCache::kDefaultEntries;
  bool network_mode = true;
  // How far commits reach the disk before they count as done
  // (FileTable::sync, sync_setting.h).
  SyncLevel sync = SyncLevel::kStrict;
};

// The options the user's settings give: ZQ_SYNC chooses how far a
// commit reaches the disk (sync_setting), and ZQ_CACHE sizes the block
// cache (block_cache_buffers). A ZQ_SYNC that names no level gives the
// strict one; the program and the tools tell the user (sync_setting).
StorageOptions storage_options_from(Env& env);

class Storage {
 public:
  Storage(Env& env, StorageNotices& notices, StorageOptions options = {});
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  ChunkHeap& heap() { return heap_; }
  StorageNotices& notices() { return notices_; }
  BlockCache& cache() { return cache_; }
  FileTable& files() { return files_; }
  ValueCache& values() { return values_; }
  DatabaseLocks& locks() { return locks_; }
  PanelCache& panels() { return panels_; }
  // The index engine: the current index and its cursor.
  IndexEngine& index_engine() { return index_engine_; }

  ObjectStore& system_store() { return system_; }
  ObjectStore& record_store() { return records_; }
  ObjectStore& structure_store() { return structure_; }
  ObjectStore& text_store() { return text_; }
  // The store of file 1, 3, 5 or 6. REQUIRES: one of those numbers.
  ObjectStore& store(int file_number);

  // Where a text pointer from a record points: pointers with 255 in the
  // high byte name an object of the record scratch store (that byte taken
  // as 0), all others an object of the text file.
  struct TextLocation {
    ObjectStore& store;
    uint32_t pointer;
  };
  TextLocation locate_text(uint32_t text_pointer);

 private:
  StorageNotices& notices_;
  ChunkHeap heap_;
  BlockCache cache_;
  FileTable files_;
  ObjectStore system_;
  ObjectStore records_;
  ObjectStore structure_;
  ObjectStore text_;
  ValueCache values_;
  DatabaseLocks locks_;
  PanelCache panels_;
  IndexEngine index_engine_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_STORAGE_H_
