// What a database file is about to lose on the disk: the block cache
// tells a WriteGuard before it writes blocks of a file back, and the file
// table before it cuts a file shorter, so that the guard can first save
// what the disk holds there (the undo journal of a record operation keeps
// the old bytes of the index, text and structure files this way: a power
// cut may leave any of an operation's unsynced writes on the disk, and
// only the old bytes put every such mixture right).

#ifndef ZQ_STORAGE_WRITE_GUARD_H_
#define ZQ_STORAGE_WRITE_GUARD_H_

#include <cstdint>

#include "storage/file_control_block.h"

namespace zq {

class WriteGuard {
 public:
  virtual ~WriteGuard() = default;
  // Bytes [offset, offset + length) of `file` are about to be written.
  virtual void before_write(FileControlBlock& file, uint64_t offset,
                            uint64_t length) = 0;
  // `file` is about to be cut to `length` bytes.
  virtual void before_truncate(FileControlBlock& file, uint64_t length) = 0;
};

}  // namespace zq

#endif  // ZQ_STORAGE_WRITE_GUARD_H_
