// A panel's index list, as it lies in the panel's definition: items made
// of a length byte followed by that many bytes; a length byte 0 ends the
// list.
//
//   offset  width  meaning
//   0       8      item length (bytes after this one)
//   1       8      index number (unique within the panel)
//   2       8      index flags (below)
//   3       24     root block of the index tree (0 = no tree yet)
//   6       8      n = number of key fields
//   7       n      the key fields' numbers, in key order
//   7+n     8      m = number of condition fields
//   8+n     m      the condition fields' numbers
//
// Index flags:
//
//   0x01  the index has a tree (its root block is allocated)
//   0x02  the tree still has to be filled with the keys of the records
//   0x04  a record is indexed only when a condition field is not empty
//   0x08  cleared with 0x01, 0x02, 0x10 and 0x20 when the trees are reset
//   0x10  a station is filling the tree now
//   0x20  progress toggle, flipped every 16 records while it is filled
//
// The list is read in place; an item cut short by its length reads as
// having no further fields.

#ifndef ZQ_STORAGE_INDEX_DEFINITION_H_
#define ZQ_STORAGE_INDEX_DEFINITION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zq {

struct IndexDefinition {
  static constexpr uint8_t kHasTree = 0x01;
  static constexpr uint8_t kToFill = 0x02;
  static constexpr uint8_t kConditional = 0x04;
  static constexpr uint8_t kResetBit = 0x08;
  static constexpr uint8_t kFilling = 0x10;
  static constexpr uint8_t kProgress = 0x20;
  // What reset_indexes clears.
  static constexpr uint8_t kResetMask =
      kHasTree | kToFill | kResetBit | kFilling | kProgress;

  static constexpr size_t kNumberAt = 1;
  static constexpr size_t kFlagsAt = 2;
  static constexpr size_t kRootAt = 3;
  static constexpr size_t kKeyFieldsAt = 6;

  size_t offset = 0;  // of the item's length byte within the list
  uint8_t number = 0;
  uint8_t flags = 0;
  uint32_t root = 0;
  std::span<const uint8_t> key_fields;
  std::span<const uint8_t> condition_fields;

  bool finished() const {
    return (flags & kHasTree) != 0 && (flags & (kToFill | kFilling | kProgress)) == 0;
  }
};

// A view over the bytes of an index list. The bytes belong to the caller
// and must outlive the view.
class IndexList {
 public:
  explicit IndexList(std::span<uint8_t> bytes) : bytes_(bytes) {}

  std::vector<IndexDefinition> items() const;
  // The index numbered `number`; 0 names the first index.
  std::optional<IndexDefinition> find(int number) const;

  void set_flags(const IndexDefinition& item, uint8_t flags);
  void set_root(const IndexDefinition& item, uint32_t root);

  std::span<uint8_t> bytes() const { return bytes_; }

 private:
  // Reads the item at `at` into d and moves `at` past it; false at the
  // end of the list.
  bool read_item(size_t& at, IndexDefinition& d) const;

  std::span<uint8_t> bytes_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_DEFINITION_H_
