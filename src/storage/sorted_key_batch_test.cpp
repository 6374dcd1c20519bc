/*
 * Adds seven keys with repeats, shared prefixes and an empty key, then compares the sorted keys
 * and their record numbers with a hand-written list.
 */
#include "storage/sorted_key_batch.h"

#include <gtest/gtest.h>

#include <string>

namespace zq {
namespace {

std::span<const uint8_t> bytes(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(SortedBatch, KeyOrderWithEqualKeysInRecordOrder) {
  SortedBatch batch;
  const std::string keys[] = {"B", "AB", "B", "A", "", "AB", "B\x01"};
  // Records count from 1, so the two "B" keys carry 1 and 3; an unstable sort could swap them.
  for (uint32_t r = 0; r < std::size(keys); ++r) batch.add(bytes(keys[r]), r + 1);
  std::vector<std::pair<std::string, uint32_t>> order;
  for (const SortedBatch::Entry& e : batch.in_key_order()) {
    const std::span<const uint8_t> k = batch.key(e);
    order.emplace_back(std::string(k.begin(), k.end()), e.record);
  }
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"", 5}, {"A", 4}, {"AB", 2}, {"AB", 6}, {"B", 1}, {"B", 3}, {"B\x01", 7}};
  EXPECT_EQ(order, expected);
  batch.clear();
  EXPECT_EQ(batch.size(), 0u);
}

}  // namespace
}  // namespace zq
