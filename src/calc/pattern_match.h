// Matching a text against a search pattern with wildcards: "*" any run of
// characters, "?" any one character. A pattern longer than three
// characters that begins with "|" names its own two wildcard characters
// in its second and third characters, and the pattern proper follows them.
//
// The pattern is prepared once: upper-cased, trailing blanks removed, the
// "|" prefix taken, and every other character replaced by its collating
// weight, so that case does not count. The matcher then reads the text one
// character at a time (each through the collating table) and keeps the
// ordered list of pattern positions still possible:
//
//   1. while the first position is at an any-run wildcard, the list
//      becomes the single position after it, which becomes the restart
//      position; a wildcard at the end of the pattern matches the rest: 1
//   2. an empty list: -1 (no match)
//   3. the text used up: 0 (the text is shorter than the pattern)
//   4. each position advances over the character when the pattern has the
//      any-one wildcard or the same weight there; one that passes the end
//      of the pattern on the last character gives 2 (the whole text
//      matched) and is dropped otherwise; the restart position is added
//
// The match is anchored at the first character; 1 and 2 count as a match.

#ifndef ZQ_CALC_PATTERN_MATCH_H_
#define ZQ_CALC_PATTERN_MATCH_H_

#include <array>
#include <cstdint>
#include <span>

namespace zq {

class WildcardPattern {
 public:
  static constexpr uint8_t kAnyRun = '*';
  static constexpr uint8_t kAnyOne = '?';
  static constexpr uint8_t kPrefix = '|';

  WildcardPattern(std::span<const uint8_t> pattern, const std::array<uint8_t, 256>& upper,
                  const std::array<uint8_t, 256>& collating);

  // 2, 1, 0 or -1 (above).
  int wildcard_match(std::span<const uint8_t> text) const;
  bool matches(std::span<const uint8_t> text) const { return wildcard_match(text) > 0; }

 private:
  static constexpr int kMaxElements = 255;
  static constexpr int16_t kAnyRunElement = -1;
  static constexpr int16_t kAnyOneElement = -2;

  // Weights, kAnyRunElement and kAnyOneElement.
  std::array<int16_t, kMaxElements> elements_;
  size_t length_ = 0;
  const std::array<uint8_t, 256>& collating_;
};

}  // namespace zq

#endif  // ZQ_CALC_PATTERN_MATCH_H_
