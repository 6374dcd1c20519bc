/*
 * Follows all pattern positions still possible side by side, so the text is read once and never
 * reread. prepare_pattern makes collated characters and kinds; feed then has
 * settle_before_character resolve any-run characters and step carry the list over one character,
 * and finish turns what is left into an outcome. The pattern must be prepared with the same
 * collation as the match, because weights are compared with weights.
 */
#include "storage/wildcard.h"

#include <algorithm>

#include "storage/content_stream.h"

namespace zq {

WildcardPattern prepare_pattern(std::span<const uint8_t> raw,
                                const Collation& collation) {
  WildcardPattern p;
  prepare_pattern(raw, collation, p);
  return p;
}

void prepare_pattern(std::span<const uint8_t> raw, const Collation& collation,
                     WildcardPattern& p) {
  size_t length = raw.size();
  while (length > 0 && raw[length - 1] == ' ') --length;
  // Trimming comes before the prefix test: "|#% " shrinks to three characters and is then taken
  // literally.
  raw = raw.first(length);

  uint8_t any_run = WildcardPattern::kAnyRun;
  uint8_t any_single = WildcardPattern::kAnySingle;
  if (raw.size() > WildcardPattern::kPrefixLength &&
      raw[0] == WildcardPattern::kPrefix) {
    any_run = raw[1];
    any_single = raw[2];
    raw = raw.subspan(WildcardPattern::kPrefixLength);
  }

  p.chars.clear();
  p.kinds.clear();
  p.chars.reserve(raw.size());
  p.kinds.reserve(raw.size());
  for (uint8_t c : raw) {
    using Kind = WildcardPattern::Kind;
    // The kind is chosen from the raw byte, before collating. If a prefix names one character
    // twice, it counts as any-run.
    const Kind kind = c == any_run      ? Kind::kAnyRun
                      : c == any_single ? Kind::kAnySingle
                                        : Kind::kLiteral;
    p.kinds.push_back(kind);
    p.chars.push_back(collation.weight(c));
  }
}

// The matcher keeps references, so the pattern and the collation must outlive it.
WildcardMatcher::WildcardMatcher(const WildcardPattern& pattern,
                                 const Collation& collation, int restart)
    : pattern_(pattern), collation_(collation), restart_(restart) {
  int* room = inline_.data();
  // Positions run from 1 to size + 1. A 300-character pattern needs 301 places per list, so the
  // heap holds 602 and the second list starts at 301.
  const int capacity = pattern.size() + 1;
  if (capacity > kInlinePositions) {
    heap_.resize(2 * static_cast<size_t>(capacity));
    room = heap_.data();
  }
  positions_ = room;
  next_ = room + std::max(capacity, kInlinePositions);
  positions_[position_count_++] = 1;
}

void WildcardMatcher::add_next(int p) {
  if (std::find(next_, next_ + next_count_, p) == next_ + next_count_) next_[next_count_++] = p;
}

bool WildcardMatcher::settle_before_character() {
  using Kind = WildcardPattern::Kind;
  const int n = pattern_.size();
  while (position_count_ > 0 && positions_[0] <= n &&
         pattern_.kinds[positions_[0] - 1] == Kind::kAnyRun) {
    const int after = positions_[0] + 1;
    if (after > n) {
      outcome_ = kRestMatches;
      return settled_ = true;
    }
    // Older alternatives can be dropped, since whatever follows the any-run character can be found
    // from here as well. For "A*C" against "ABBC" the list becomes just 3 before the first B, and
    // restarting at 3 carries it to the C.
    positions_[0] = after;
    position_count_ = 1;
    restart_ = after;
  }
  if (position_count_ == 0) {
    outcome_ = kNoMatch;
    return settled_ = true;
  }
  return false;
}

void WildcardMatcher::step(uint8_t collated) {
  using Kind = WildcardPattern::Kind;
  const int n = pattern_.size();
  next_count_ = 0;
  completed_by_last_ = false;
  for (int i = 0; i < position_count_; ++i) {
    const int p = positions_[i];
    // An empty pattern starts with position 1 already past its end; reading kinds there would be
    // out of range.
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
    } else {
      add_next(p + 1);
    }
  }
  // Added last, behind the positions that advanced, because settle_before_character looks only at
  // the front of the list. It also keeps the list from running empty, so a failed search ends as 0
  // and not -1.
  if (restart_ != 0) add_next(restart_);
  std::swap(positions_, next_);
  std::swap(position_count_, next_count_);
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
  // This must come before settling: a completed anchored match leaves an empty list, which would
  // otherwise read as no match.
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
    // The callback returns false once the outcome is settled.
    return !m.feed(line_break ? std::span<const uint8_t>(kLineBreakAsText) : run);
  });
  return m.finish();
}

}  // namespace zq
