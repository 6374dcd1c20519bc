// A full check of an object store: every block, the sentinel and the free
// chains, as the layout in object_store.h requires them. Used by the
// database check of the tools and by the tests.

#ifndef ZQ_STORAGE_OBJECT_STORE_CHECK_H_
#define ZQ_STORAGE_OBJECT_STORE_CHECK_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage/object_store.h"

namespace zq {

struct StoreCheck {
  // One line per fault found, naming the subblock and what is wrong.
  std::vector<std::string> problems;
  // The objects found: pointer and size in bytes.
  std::map<uint32_t, uint16_t> objects;
  int free_blocks = 0;
  uint32_t free_subblocks = 0;

  bool ok() const { return problems.empty(); }
};

// Reads the whole store through the cache and changes nothing. A file too
// short to read is reported as a problem.
StoreCheck check_object_store(ObjectStore& store);

}  // namespace zq

#endif  // ZQ_STORAGE_OBJECT_STORE_CHECK_H_
