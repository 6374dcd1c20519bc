/*
 * Compiles a wildcard pattern into an array of weights and wildcard marks, then runs texts against
 * it without backtracking. The constructor fills elements_ once; wildcard_match() holds the
 * pattern positions still possible in two PositionLists, reading one and filling the other for
 * each character, then swapping them. The collating table is kept by reference and must outlive
 * the pattern.
 */
#include "calc/pattern_match.h"

#include <algorithm>

#include "calc/calc_value.h"

namespace zq {

WildcardPattern::WildcardPattern(std::span<const uint8_t> pattern,
                                 const std::array<uint8_t, 256>& upper,
                                 const std::array<uint8_t, 256>& collating)
    : collating_(collating) {
  pattern = trim_trailing_blanks(pattern);
  pattern = pattern.first(std::min<size_t>(pattern.size(), kMaxElements));
  uint8_t any_run = kAnyRun, any_one = kAnyOne;
  size_t from = 0;
  // With a prefix, "*" and "?" lose their meaning unless named again: in "|#!a*" the "#" is any
  // run, "!" any one, and "*" stands for itself.
  if (pattern.size() > 3 && upper[pattern[0]] == kPrefix) {
    any_run = upper[pattern[1]];
    any_one = upper[pattern[2]];
    from = 3;
  }
  for (size_t i = from; i < pattern.size(); ++i) {
    const uint8_t c = upper[pattern[i]];
    // Weights are 0 to 255, so the negative wildcard marks cannot be mistaken for one.
    elements_[length_++] = c == any_run   ? kAnyRunElement
                           : c == any_one ? kAnyOneElement
                                          : static_cast<int16_t>(collating[c]);
  }
}

// The ordered list of positions still possible, without repeats.
namespace {

class PositionList {
 public:
  void clear() {
    // Resets just the flags that were set, not the whole array, as this runs for every character
    // of the text.
    for (size_t i = 0; i < count_; ++i) present_[positions_[i]] = false;
    count_ = 0;
  }
  void add(size_t p) {
    if (present_[p]) return;
    present_[p] = true;
    positions_[count_++] = static_cast<uint16_t>(p);
  }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  size_t operator[](size_t i) const { return positions_[i]; }

 private:
  std::array<uint16_t, 258> positions_;
  std::array<bool, 258> present_{};
  size_t count_ = 0;
};

}  // namespace

int WildcardPattern::wildcard_match(std::span<const uint8_t> text) const {
  // Positions count from 1; position p is elements_[p - 1].
  PositionList lists[2];
  PositionList* list = &lists[0];
  PositionList* next = &lists[1];
  list->add(1);
  size_t restart = 0;
  for (size_t i = 0;; ++i) {
    while (!list->empty() && (*list)[0] <= length_ &&
           elements_[(*list)[0] - 1] == kAnyRunElement) {
      // The restart position is added last, so the first position is the furthest along. Once it
      // reaches a wildcard, the earlier ones can be dropped.
      restart = (*list)[0] + 1;
      list->clear();
      list->add(restart);
      if (restart > length_) return 1;
    }
    if (list->empty()) return -1;
    // Tested after the wildcard step, so that "ab*" matches "ab" with 1, and after the empty list,
    // so that a mismatch on the last character gives -1.
    if (i == text.size()) return 0;
    const int w = collating_[text[i]];
    const bool last = i + 1 == text.size();
    next->clear();
    for (size_t k = 0; k < list->size(); ++k) {
      const size_t p = (*list)[k];
      // Only an empty pattern gets here, with position 1; it matches no text.
      if (p > length_) continue;
      const int e = elements_[p - 1];
      if (e != kAnyOneElement && e != w) continue;
      if (p == length_) {
        if (last) return 2;
        // The pattern ended too early, but a restart may still match later: "*ab" on "abab" fails
        // here at the first "b" and gives 2 at the second.
        continue;
      }
      next->add(p + 1);
    }
    // Zero means no any-run wildcard has been passed, so the match stays anchored at the first
    // character.
    if (restart != 0) next->add(restart);
    std::swap(list, next);
  }
}

}  // namespace zq
