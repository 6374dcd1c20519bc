/*
 * Fills a work list up to its group limit and then its total limit, and checks that clear makes it
 * usable again.
 */
#include "records/posting.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

TEST(PostingWorkList, ItemsFitInFiveHundredTwelveBytes) {
  PostingWorkList list;
  const PackedDecimal one = decimal_from_int32(1, 0);
  // One group holds 28 items (2 + 28 * 9 = 254 bytes).
  for (int i = 0; i < 28; ++i) ASSERT_TRUE(list.add(5, 1, one)) << i;
  EXPECT_FALSE(list.add(5, 1, one)) << "the group is full";
  EXPECT_TRUE(list.add(6, 1, one)) << "another group";
  // Counts the 28 + 1 items so far. The link field changes every 20 items, so no group fills up
  // and only the total can stop the loop.
  int items = 29;
  while (list.add(static_cast<uint8_t>(7 + items / 20), 2, one)) ++items;
  size_t bytes = 0;
  for (const PostingWorkList::Group& g : list.groups()) bytes += 2 + 9 * g.items.size();
  EXPECT_LE(bytes, PostingWorkList::kBytes);
  EXPECT_GT(bytes + 11, PostingWorkList::kBytes) << "filled up to the last item that fits";
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.add(5, 1, one));
}

}  // namespace
}  // namespace zq
