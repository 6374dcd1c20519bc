/*
 * Builds the storage parts in the order their members are declared, since later parts are handed
 * earlier ones, and directs file numbers and text pointers to the object store that serves them.
 */
#include "storage/storage.h"

#include <cassert>

#include "storage/cache_setting.h"
#include "storage/sync_setting.h"

namespace zq {

Storage::Storage(Env& env, StorageNotices& notices, StorageOptions options)
    : notices_(notices),
      heap_(options.heap_bytes),
      cache_(notices, options.cache_buffers),
      files_(env, cache_),
      system_(files_, notices, kSystemFileNumber),
      records_(files_, notices, kRecordScratchFileNumber),
      structure_(files_, notices, kStructureFileNumber),
      text_(files_, notices, kTextFileNumber),
      values_([this](uint32_t pointer) {
        // The scratch object is freed only while its file is open. values_ is declared after
        // files_ and records_, so both still exist whenever this runs.
        if (files_.is_open(kRecordScratchFileNumber)) records_.free(pointer);
      }),
      locks_(files_, values_, notices),
      panels_(structure_, heap_, files_, options.loaded_panels),
      index_engine_(cache_, files_) {
  files_.set_network_mode(options.network_mode);
  files_.set_sync_level(options.sync);
}

StorageOptions storage_options_from(Env& env) {
  StorageOptions options;
  options.sync = sync_setting(env).level;
  options.cache_buffers = block_cache_buffers(env);
  return options;
}

ObjectStore& Storage::store(int file_number) {
  switch (file_number) {
    case kSystemFileNumber:
      return system_;
    case kRecordScratchFileNumber:
      return records_;
    case kStructureFileNumber:
      return structure_;
    default:
      assert(file_number == kTextFileNumber);
      return text_;
  }
}

Storage::TextLocation Storage::locate_text(uint32_t text_pointer) {
  // 0xFF1234 gives object 0x1234 of the scratch store, while 0x012345 goes to the text file
  // unchanged.
  if ((text_pointer >> 16) == 0xFF) return {records_, text_pointer & 0xFFFF};
  return {text_, text_pointer};
}

}  // namespace zq
