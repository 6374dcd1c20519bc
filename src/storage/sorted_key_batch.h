// Keys of a run of records, collected to be inserted into an index tree
// in key order: equal keys keep the order they were added in (record
// order), so the tree ends as inserting them one by one would leave it.

#ifndef ZQ_STORAGE_SORTED_KEY_BATCH_H_
#define ZQ_STORAGE_SORTED_KEY_BATCH_H_

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

class SortedBatch {
 public:
  struct Entry {
    uint32_t offset = 0;  // of the key's bytes in the batch
    uint32_t length = 0;
    uint32_t record = 0;
  };

  void add(std::span<const uint8_t> key, uint32_t record) {
    entries_.push_back({static_cast<uint32_t>(bytes_.size()),
                        static_cast<uint32_t>(key.size()), record});
    bytes_.insert(bytes_.end(), key.begin(), key.end());
  }
  size_t size() const { return entries_.size(); }
  std::span<const uint8_t> key(const Entry& e) const {
    return std::span<const uint8_t>(bytes_).subspan(e.offset, e.length);
  }
  const std::vector<Entry>& in_key_order() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const Entry& a, const Entry& b) {
                       return std::ranges::lexicographical_compare(key(a), key(b));
                     });
    return entries_;
  }
  void clear() {
    entries_.clear();
    bytes_.clear();
  }

 private:
  std::vector<Entry> entries_;
  std::vector<uint8_t> bytes_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_SORTED_KEY_BATCH_H_
