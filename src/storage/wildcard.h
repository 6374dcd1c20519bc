// Matching text against a search pattern with wildcards.
//
// A pattern holds literal characters, the any-run character (normally "*")
// and the any-single-character character (normally "?"). A pattern longer
// than three characters that begins with "|" names its own two wildcard
// characters for that one match: "|#%AB#" uses "#" for any run and "%" for
// any single character.
//
// The matcher reads the text one character at a time and keeps the ordered
// list of pattern positions still possible (1-based), starting with
// position 1. Before each text character, while the first position is at
// an any-run character the list becomes the single position after it, and
// that position is the restart position from then on. The outcome:
//
//   2   the whole text matched the whole pattern
//   1   the pattern ended in an any-run character: the rest matches
//   0   the text ended while the pattern was still possible
//  -1   no position is left: no match
//
// With restart position 0 the pattern must match from the first text
// character; callers that test a field against a pattern count 1 and 2 as
// a match. A restart position other than 0 is put back into the list after
// every character, so the match may begin anywhere.

#ifndef ZQ_STORAGE_WILDCARD_H_
#define ZQ_STORAGE_WILDCARD_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/collation.h"

namespace zq {

struct WildcardPattern {
  static constexpr uint8_t kAnyRun = '*';
  static constexpr uint8_t kAnySingle = '?';
  static constexpr uint8_t kPrefix = '|';
  static constexpr int kPrefixLength = 3;

  enum class Kind : uint8_t { kLiteral, kAnyRun, kAnySingle };

  // The pattern characters, collated; wildcard positions keep their kind
  // apart, so a collating table that gives a letter the weight of "*"
  // does not make it a wildcard.
  std::vector<uint8_t> chars;
  std::vector<Kind> kinds;

  int size() const { return static_cast<int>(chars.size()); }
};

// Drops trailing blanks, takes the "|" prefix, marks the wildcards and
// collates the rest.
WildcardPattern prepare_pattern(std::span<const uint8_t> raw,
                                const Collation& collation);
// The same into `out`, whose storage is reused (a pattern prepared for
// every evaluation of a calculation allocates nothing after the first).
void prepare_pattern(std::span<const uint8_t> raw, const Collation& collation,
                     WildcardPattern& out);

class WildcardMatcher {
 public:
  static constexpr int kWhole = 2;
  static constexpr int kRestMatches = 1;
  static constexpr int kTextEnded = 0;
  static constexpr int kNoMatch = -1;

  // `restart`: 0 for a match anchored at the first character, else the
  // pattern position where a failed attempt starts again.
  WildcardMatcher(const WildcardPattern& pattern, const Collation& collation,
                  int restart = 0);
  // The position lists point into the matcher itself.
  WildcardMatcher(const WildcardMatcher&) = delete;
  WildcardMatcher& operator=(const WildcardMatcher&) = delete;

  // Reads the next piece of the text. True once the outcome is settled
  // (later pieces change nothing).
  bool feed(std::span<const uint8_t> text);
  // The outcome after the last piece.
  int finish();

 private:
  // Steps 1 and 2 before a character: true when that settles the outcome.
  bool settle_before_character();
  void step(uint8_t collated);

  // Adds p to the list being built unless it holds p already.
  void add_next(int p);

  // The ordered lists of positions still possible, before and after a
  // character. Positions are distinct and at most one past the pattern's
  // end, so for patterns of up to kInlinePositions - 1 characters both
  // live in the matcher itself and matching allocates nothing.
  static constexpr int kInlinePositions = 256;
  const WildcardPattern& pattern_;
  const Collation& collation_;
  int restart_;
  std::array<int, 2 * kInlinePositions> inline_;
  std::vector<int> heap_;
  int* positions_;
  int* next_;
  int position_count_ = 0;
  int next_count_ = 0;
  // The last character read carried a position past the pattern's end.
  bool completed_by_last_ = false;
  bool settled_ = false;
  int outcome_ = kTextEnded;
};

// wildcard_match over one piece of text.
int wildcard_match(const WildcardPattern& pattern, const Collation& collation,
                   std::span<const uint8_t> text, int restart = 0);

// wildcard_match over a long text's content stream: runs are read as text,
// a line break (255) as byte 0, embedded codes (254, length, data) are
// skipped, byte 0 ends the text.
int wildcard_match_stream(const WildcardPattern& pattern,
                          const Collation& collation,
                          std::span<const uint8_t> stream, int restart = 0);

}  // namespace zq

#endif  // ZQ_STORAGE_WILDCARD_H_
