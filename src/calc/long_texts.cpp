/*
 * Builds content streams within a size limit and keeps finished ones under numeric references.
 * ContentBuilder appends runs, line breaks and codes to bytes_, while trailing_runs_ remembers
 * where the length bytes of the closing runs are, so that later characters can extend the last run
 * and blanks can be trimmed backwards. finish() hands over the stream, which LongTextStore::add()
 * can take and get() reads back until clear().
 */
#include "calc/long_texts.h"

#include <algorithm>

#include "calc/calc_value.h"
#include "storage/content_stream.h"

namespace zq {

void ContentBuilder::chars(std::span<const uint8_t> text) {
  // Two bytes must be free, for a length byte and one character, so each pass adds at least one
  // character; text that no longer fits is dropped. 300 characters in an empty builder become runs
  // of 253 and 47, 302 bytes in all.
  while (!text.empty() && bytes_.size() + 2 <= kMaxBytes) {
    if (trailing_runs_.empty() || bytes_[trailing_runs_.back()] == kStreamMaxRun) {
      trailing_runs_.push_back(bytes_.size());
      bytes_.push_back(0);
    }
    const size_t at = trailing_runs_.back();
    const size_t room = std::min<size_t>(kStreamMaxRun - bytes_[at], kMaxBytes - bytes_.size());
    const size_t n = std::min(room, text.size());
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<long>(n));
    bytes_[at] = static_cast<uint8_t>(bytes_[at] + n);
    text = text.subspan(n);
  }
}

void ContentBuilder::line_breaks(int n) {
  for (int i = 0; i < n && bytes_.size() < kMaxBytes; ++i) bytes_.push_back(kStreamLineBreak);
  // Forgetting the runs makes later characters start a new one and keeps trimming from reaching
  // back past the break.
  if (n > 0) trailing_runs_.clear();
}

void ContentBuilder::stream(std::span<const uint8_t> content) {
  ContentReader reader(content);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    switch (item.kind) {
      case ContentItem::Kind::kRun:
        chars(item.bytes);
        break;
      case ContentItem::Kind::kLineBreak:
        line_breaks(1);
        break;
      case ContentItem::Kind::kCode:
        // A code goes in whole or not at all, since a partial one would not match its length byte.
        // When it is left out, the runs before it stay open and following text joins them.
        if (bytes_.size() + 2 + item.bytes.size() <= kMaxBytes) {
          bytes_.push_back(kStreamCode);
          bytes_.push_back(static_cast<uint8_t>(item.bytes.size()));
          bytes_.insert(bytes_.end(), item.bytes.begin(), item.bytes.end());
          trailing_runs_.clear();
        }
        break;
      case ContentItem::Kind::kEnd:
        break;
    }
  }
}

void ContentBuilder::trim_trailing_blanks() {
  while (!trailing_runs_.empty()) {
    const size_t at = trailing_runs_.back();
    // The count is tested first so that the last byte looked at is a character of this run and not
    // its length byte.
    while (bytes_[at] > 0 && bytes_.back() == ' ') {
      bytes_.pop_back();
      --bytes_[at];
    }
    // A run that keeps characters ends the trimming and stays in trailing_runs_, so chars() can
    // still extend it.
    if (bytes_[at] > 0) return;
    bytes_.pop_back();  // the empty run's length byte
    trailing_runs_.pop_back();
  }
}

std::vector<uint8_t> ContentBuilder::finish() {
  std::vector<uint8_t> out = std::move(bytes_);
  out.push_back(kStreamEnd);
  // A moved-from vector has no specified content, and the run positions pointed into the old
  // bytes, so both are reset before reuse.
  bytes_.clear();
  trailing_runs_.clear();
  return out;
}

bool content_is_empty(std::span<const uint8_t> content, bool ignore_blanks) {
  ContentReader reader(content);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    if (item.kind == ContentItem::Kind::kLineBreak) return false;
    if (item.kind == ContentItem::Kind::kRun) {
      if (!ignore_blanks && !item.bytes.empty()) return false;
      // Reached for blanks that are to be ignored and for empty runs. Codes are never looked at,
      // so a stream of codes alone counts as empty.
      if (!trim_trailing_blanks(item.bytes).empty()) return false;
    }
  }
  return true;
}

size_t content_plain_text(std::span<const uint8_t> content, uint8_t line_break, uint8_t* out,
                          size_t max) {
  size_t n = 0;
  ContentReader reader(content);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd && n < max;
       item = reader.next()) {
    if (item.kind == ContentItem::Kind::kLineBreak) {
      out[n++] = line_break;
    } else if (item.kind == ContentItem::Kind::kRun) {
      for (size_t i = 0; i < item.bytes.size() && n < max; ++i) out[n++] = item.bytes[i];
    }
  }
  return n;
}

uint32_t LongTextStore::add(std::vector<uint8_t> content) {
  if (total_ + content.size() > kMaxTotalBytes) return 0;
  total_ += content.size();
  // clear() leaves the old vectors in texts_, so a new slot is needed only when all of them are in
  // use again.
  if (count_ == texts_.size()) texts_.emplace_back();
  texts_[count_] = std::move(content);
  return kOwnLongTextBase + static_cast<uint32_t>(count_++);
}

// The span views the stored bytes and must not be used after clear(), as a later add() may replace
// them.
std::span<const uint8_t> LongTextStore::get(uint32_t reference) const {
  if (!is_own(reference) || reference - kOwnLongTextBase >= count_) return {};
  return texts_[reference - kOwnLongTextBase];
}

bool LongTextStore::is_own(uint32_t reference) { return reference >= kOwnLongTextBase; }

void LongTextStore::clear() {
  count_ = 0;
  total_ = 0;
}

}  // namespace zq
