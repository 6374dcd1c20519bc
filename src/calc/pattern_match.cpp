#include "calc/pattern_match.h"

#include <algorithm>

#include "calc/calc_value.h"

namespace zq {

WildcardPattern::WildcardPattern(std::span<const uint8_t> pattern,
                                 const std::array<uint8_t, 256>& upper,
                                 const std::array<uint8_t, 256>& collating)
    : collating_(collating) {
  std::vector<uint8_t> p;
  for (uint8_t c : trim_trailing_blanks(pattern)) p.push_back(upper[c]);
  uint8_t any_run = kAnyRun, any_one = kAnyOne;
  size_t from = 0;
  if (p.size() > 3 && p[0] == kPrefix) {
    any_run = p[1];
    any_one = p[2];
    from = 3;
  }
  for (size_t i = from; i < p.size(); ++i) {
    elements_.push_back(p[i] == any_run   ? kAnyRunElement
                        : p[i] == any_one ? kAnyOneElement
                                          : collating[p[i]]);
  }
}

int WildcardPattern::wildcard_match(std::span<const uint8_t> text) const {
  // Positions count from 1; position p is elements_[p - 1].
  const size_t length = elements_.size();
  std::vector<size_t> list = {1}, next;
  size_t restart = 0;
  for (size_t i = 0;; ++i) {
    while (!list.empty() && list[0] <= length && elements_[list[0] - 1] == kAnyRunElement) {
      restart = list[0] + 1;
      list.assign(1, restart);
      if (restart > length) return 1;
    }
    if (list.empty()) return -1;
    if (i == text.size()) return 0;
    const int w = collating_[text[i]];
    const bool last = i + 1 == text.size();
    next.clear();
    auto add = [&next](size_t p) {
      if (std::find(next.begin(), next.end(), p) == next.end()) next.push_back(p);
    };
    for (size_t p : list) {
      if (p > length) continue;
      const int e = elements_[p - 1];
      if (e != kAnyOneElement && e != w) continue;
      if (p == length) {
        if (last) return 2;
        continue;
      }
      add(p + 1);
    }
    if (restart != 0) add(restart);
    list.swap(next);
  }
}

}  // namespace zq
