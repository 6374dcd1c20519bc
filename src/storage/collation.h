// Byte comparison and the two per-database character tables on which text
// ordering and case folding rest.
//
// The collating table gives every character its sort weight; translating
// text through it both orders the characters and folds case (a letter and
// its upper-case form get the same weight). The upper-case table gives
// every character its upper-case form. Both come from the national tables
// of the system file or the open database; the caller owns them and keeps
// them alive while a Collation refers to them.

#ifndef ZQ_STORAGE_COLLATION_H_
#define ZQ_STORAGE_COLLATION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zq {

using CharacterTable = std::array<uint8_t, 256>;

// -1, 0 or +1: unsigned byte comparison of `length` bytes, the first
// difference decides.
int compare_bytes(const uint8_t* a, const uint8_t* b, size_t length);

struct PositionCompare {
  size_t equal;  // leading bytes that are equal
  int order;     // -1, 0 or +1 as compare_bytes
};
PositionCompare compare_position(const uint8_t* a, const uint8_t* b,
                                 size_t length);

// The length of the common prefix of two byte strings.
size_t common_prefix(std::span<const uint8_t> a, std::span<const uint8_t> b);

class Collation {
 public:
  Collation(const CharacterTable& collating, const CharacterTable& upper_case)
      : collating_(collating), upper_case_(upper_case) {}

  uint8_t weight(uint8_t c) const { return collating_[c]; }
  // The weight of byte 0: what ends a trimmed text part of a key.
  uint8_t terminator() const { return collating_[0]; }
  uint8_t upper_char(uint8_t c) const { return upper_case_[c]; }

  // As compare_bytes after translating both sides through the collating
  // table.
  int compare_collated(const uint8_t* a, const uint8_t* b, size_t length) const;
  // Translates the bytes in place through the collating table.
  void collate_string(std::span<uint8_t> text) const;

  const CharacterTable& collating_table() const { return collating_; }
  const CharacterTable& upper_case_table() const { return upper_case_; }

 private:
  const CharacterTable& collating_;
  const CharacterTable& upper_case_;
};

// A table that gives each character its own code.
CharacterTable identity_table();

}  // namespace zq

#endif  // ZQ_STORAGE_COLLATION_H_
