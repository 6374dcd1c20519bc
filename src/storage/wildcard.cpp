#include "storage/wildcard.h"

#include <algorithm>

#include "storage/content_stream_walk.h"

namespace zq {

WildcardPattern prepare_pattern(std::span<const uint8_t> raw,
                                const Collation& collation) {
  size_t length = raw.size();
  while (length > 0 && raw[length - 1] == ' ') --length;
  raw = raw.first(length);

  uint8_t any_run = WildcardPattern::kAnyRun;
  uint8_t any_single = WildcardPattern::kAnySingle;
  if (raw.size() > WildcardPattern::kPrefixLength &&
      raw[0] == WildcardPattern::kPrefix) {
    any_run = raw[1];
    any_single = raw[2];
    raw = raw.subspan(WildcardPattern::kPrefixLength);
  }

  WildcardPattern p;
  p.chars.reserve(raw.size());
  p.kinds.reserve(raw.size());
  for (uint8_t c : raw) {
    using Kind = WildcardPattern::Kind;
    const Kind kind = c == any_run      ? Kind::kAnyRun
                      : c == any_single ? Kind::kAnySingle
                                        : Kind::kLiteral;
    p.kinds.push_back(kind);
    p.chars.push_back(collation.weight(c));
  }
  return p;
}

WildcardMatcher::WildcardMatcher(const WildcardPattern& pattern,
                                 const Collation& collation, int restart)
    : pattern_(pattern), collation_(collation), restart_(restart) {
  positions_.push_back(1);
}

bool WildcardMatcher::settle_before_character() {
  using Kind = WildcardPattern::Kind;
  const int n = pattern_.size();
  while (!positions_.empty() && positions_.front() <= n &&
         pattern_.kinds[positions_.front() - 1] == Kind::kAnyRun) {
    const int after = positions_.front() + 1;
    if (after > n) {
      outcome_ = kRestMatches;
      return settled_ = true;
    }
    positions_.assign(1, after);
    restart_ = after;
  }
  if (positions_.empty()) {
    outcome_ = kNoMatch;
    return settled_ = true;
  }
  return false;
}

void WildcardMatcher::step(uint8_t collated) {
  using Kind = WildcardPattern::Kind;
  const int n = pattern_.size();
  next_.clear();
  completed_by_last_ = false;
  for (int p : positions_) {
    if (p > n) continue;
    const Kind kind = pattern_.kinds[p - 1];
    if (kind != Kind::kAnySingle &&
        (kind != Kind::kLiteral || pattern_.chars[p - 1] != collated)) {
      continue;
    }
    if (p + 1 > n) {
      // Past the end: the whole text matched if this was its last
      // character; otherwise the position is dropped.
      completed_by_last_ = true;
    } else if (std::find(next_.begin(), next_.end(), p + 1) == next_.end()) {
      next_.push_back(p + 1);
    }
  }
  if (restart_ != 0 &&
      std::find(next_.begin(), next_.end(), restart_) == next_.end()) {
    next_.push_back(restart_);
  }
  positions_.swap(next_);
}

bool WildcardMatcher::feed(std::span<const uint8_t> text) {
  for (uint8_t c : text) {
    if (settled_) return true;
    if (settle_before_character()) return true;
    step(collation_.weight(c));
  }
  return settled_;
}

int WildcardMatcher::finish() {
  if (settled_) return outcome_;
  if (completed_by_last_) return outcome_ = kWhole;
  if (settle_before_character()) return outcome_;
  return outcome_ = kTextEnded;
}

int wildcard_match(const WildcardPattern& pattern, const Collation& collation,
                   std::span<const uint8_t> text, int restart) {
  WildcardMatcher m(pattern, collation, restart);
  m.feed(text);
  return m.finish();
}

int wildcard_match_stream(const WildcardPattern& pattern,
                          const Collation& collation,
                          std::span<const uint8_t> stream, int restart) {
  WildcardMatcher m(pattern, collation, restart);
  static constexpr uint8_t kLineBreakAsText[1] = {0};
  walk_content_stream(stream, [&](std::span<const uint8_t> run, bool line_break) {
    return !m.feed(line_break ? std::span<const uint8_t>(kLineBreakAsText) : run);
  });
  return m.finish();
}

}  // namespace zq
