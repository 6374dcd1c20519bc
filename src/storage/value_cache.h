// The derived-value cache: recently computed values of derived fields, so
// that a record's display does not compute them again.
//
// Entries are packed one after another in a 250-byte area, oldest first:
//
//   offset  width  field
//   0       1      length of the rest of the entry (7 + value length)
//   1       2      key: field number in the low byte, panel number high
//   3       4      position of the record the value belongs to
//   7       1      kind of the value
//   8       n      the value
//
// Storing drops an entry with the same key and position, then drops
// entries from the front until the new one fits within 239 bytes, then
// appends it. Dropping an entry of kind 3 frees the text it names when that
// text lives in the record scratch store (a pointer whose high byte is 255).

#ifndef ZQ_STORAGE_VALUE_CACHE_H_
#define ZQ_STORAGE_VALUE_CACHE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace zq {

class ValueCache {
 public:
  static constexpr int kAreaBytes = 250;
  static constexpr int kUseLimit = 239;
  static constexpr int kEntryHeaderBytes = 8;
  static constexpr int kMaxValueBytes = kUseLimit - kEntryHeaderBytes;
  static constexpr uint8_t kScratchTextKind = 3;

  // Frees an object of the record scratch store.
  using FreeScratchObject = std::function<void(uint32_t pointer)>;

  explicit ValueCache(FreeScratchObject free_scratch_object = {});

  static constexpr uint16_t key(int panel, int field) {
    return static_cast<uint16_t>(((panel & 0xFF) << 8) | (field & 0xFF));
  }

  // The value stored under key, record position and kind; valid until the
  // next change of the cache.
  std::optional<std::span<const uint8_t>> lookup(uint16_t key, uint32_t position,
                                                 uint8_t kind) const;
  // False (and nothing stored) when the value is longer than 231 bytes.
  bool store(uint16_t key, uint32_t position, uint8_t kind,
             std::span<const uint8_t> value);
  // Drops the entries of one panel.
  void remove_panel(int panel);
  // Drops every entry (another station changed the database).
  void clear();

  int used_bytes() const { return used_; }
  int entries() const;

 private:
  // Removes the entry at `offset`, closing the gap.
  void remove_at(int offset);

  std::array<uint8_t, kAreaBytes> area_{};
  int used_ = 0;
  FreeScratchObject free_scratch_object_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_VALUE_CACHE_H_
