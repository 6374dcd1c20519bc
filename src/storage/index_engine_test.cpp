// Directed tests of the index engine: the node format it writes, search
// modes, the tie rule, splits, deletion repairs, stale entries and the
// errors of a damaged index.

#include "storage/index_engine.h"

#include <gtest/gtest.h>

#include "storage/index_test_util.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

TEST(IndexEngine, FirstInsertMakesARootLeaf) {
  IndexWorld w;
  const uint32_t r = w.add(key_of("ABC"));
  EXPECT_NE(w.host.root, 0u);
  EXPECT_EQ(w.engine->root(), w.host.root);
  const IndexResult found = w.engine->index_find(buffer_of(key_of("ABC")));
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.record, r);
  EXPECT_EQ(w.forward(), std::vector<uint32_t>{r});
  EXPECT_TRUE(w.check().ok()) << problems_of(w.check());
}

}  // namespace
}  // namespace zq
