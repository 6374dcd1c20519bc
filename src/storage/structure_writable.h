// Whether the open database's definitions may be written: it was not
// opened read-only and its structure file is open for writing. The
// editors of definitions and tables still show and try out their changes
// otherwise, but store nothing.

#ifndef ZQ_STORAGE_STRUCTURE_WRITABLE_H_
#define ZQ_STORAGE_STRUCTURE_WRITABLE_H_

#include "storage/storage.h"
#include "storage/structure_file.h"

namespace zq {

inline bool structure_writable(Storage& storage, bool read_only) {
  FileTable& files = storage.files();
  return !read_only && files.is_open(kStructureFileNumber) &&
         !files.at(kStructureFileNumber).read_only();
}

}  // namespace zq

#endif  // ZQ_STORAGE_STRUCTURE_WRITABLE_H_
