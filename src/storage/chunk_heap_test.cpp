/*
 * Drives the heap through full, fragmented and refused states. A new heap numbers its chunks from
 * 1, so handles can be compared with plain numbers, and top() shows whether the chunks are still
 * packed.
 */
#include "storage/chunk_heap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/storage_errors.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

TEST(ChunkHeap, HoldsAtMost139Chunks) {
  ChunkHeap heap;
  for (int i = 1; i <= 139; ++i) EXPECT_EQ(heap.allocate(1), i);
  EXPECT_EQ(abort_of([&] { heap.allocate(1); }).number(), kErrorTooManyChunks);
  // A freed handle below the highest is handed out again, lowest first.
  heap.free(40);
  // Freed after 40 yet handed out before it: the search goes by number, not by order of release.
  heap.free(7);
  EXPECT_EQ(heap.allocate(2), 7);
  EXPECT_EQ(heap.allocate(2), 40);
  EXPECT_EQ(heap.chunks_in_use(), 139);
}

TEST(ChunkHeap, FreeingAndResizingMoveTheChunksAbove) {
  ChunkHeap heap;
  const uint16_t a = heap.allocate(10);
  const uint16_t b = heap.allocate(20);
  const uint16_t c = heap.allocate(30);
  std::memset(heap.address(a), 'a', 10);
  std::memset(heap.address(b), 'b', 20);
  std::memset(heap.address(c), 'c', 30);

  heap.resize(a, 5);  // grows at its end, zero-filled
  EXPECT_EQ(heap.size(a), 15);
  EXPECT_EQ(heap.chunk(a)[9], 'a');
  EXPECT_EQ(heap.chunk(a)[10], 0);
  EXPECT_EQ(heap.chunk(b)[0], 'b');
  EXPECT_EQ(heap.chunk(c)[29], 'c');
  // 15 + 20 + 30: b and c each moved up by 5 with their bytes intact.
  EXPECT_EQ(heap.top(), 65);

  heap.free(b);
  EXPECT_EQ(heap.address(c), heap.address(a) + 15);
  EXPECT_EQ(heap.chunk(c)[0], 'c');
  EXPECT_EQ(heap.chunk(c)[29], 'c');
  EXPECT_EQ(heap.top(), 45);

  // Shrinking closes the gap too: c moves from 15 down to 3, and the top from 45 to 33.
  heap.resize(a, -12);
  EXPECT_EQ(heap.size(a), 3);
  EXPECT_EQ(heap.chunk(c)[0], 'c');
  EXPECT_EQ(heap.top(), 33);
  heap.free(c);  // the top chunk goes without moving anything
  EXPECT_EQ(heap.top(), 3);
}

TEST(ChunkHeap, RefusesBadHandlesAndOverflow) {
  ChunkHeap heap(100);
  const uint16_t a = heap.allocate(60);
  heap.free(0);  // does nothing
  EXPECT_EQ(abort_of([&] { heap.free(140); }).number(), kErrorHandleOutOfRange);
  // Handle 2 is within range but has not been allocated yet, so it gives the other error.
  EXPECT_EQ(abort_of([&] { heap.free(a + 1); }).number(), kErrorHandleNotInUse);
  EXPECT_EQ(abort_of([&] { heap.allocate(41); }).number(), kErrorHeapFull);
  EXPECT_EQ(abort_of([&] { heap.resize(a, 41); }).number(), kErrorHeapFull);
  // The refused calls used up neither a handle nor space: the next handle is still 2, and 60 + 40
  // fills the area exactly.
  EXPECT_EQ(heap.allocate(40), a + 1);
  EXPECT_EQ(heap.top(), 100);
  heap.free(a);
  EXPECT_EQ(abort_of([&] { heap.chunk(a); }).number(), kErrorHandleNotInUse);
}

}  // namespace
}  // namespace zq
