/*
 * Turns long text into a byte stream and back, each item's first byte telling how far it reaches.
 * ContentReader keeps a position and hands out spans into the stream, so the bytes must outlive
 * the items. ContentWriter appends items to a buffer until finish adds the end byte and hands it
 * over. For braced text, plain characters gather in a pending run that is written out before any
 * code or line break, which keeps the order.
 */
#include "storage/content_stream.h"

#include <algorithm>

namespace zq {

std::array<uint8_t, 5> attribute_code_data(int attribute, bool on) {
  const auto bit = static_cast<uint8_t>(1u << (attribute - 1));
  // Attribute 3 gives bit 4 and the states 4 and 5.
  const auto off_state = static_cast<uint8_t>(2 * (attribute - 1));
  const auto on_state = static_cast<uint8_t>(off_state + 1);
  return {kAttributeCodeKind, bit, static_cast<uint8_t>(attribute),
          on ? off_state : on_state, on ? on_state : off_state};
}

std::optional<AttributeChange> attribute_change(std::span<const uint8_t> d) {
  if (d.size() != 5 || d[0] != kAttributeCodeKind) return std::nullopt;
  // The last state is odd just when the attribute starts, so the direction is known before the
  // forms are compared.
  const AttributeChange change{d[1], (d[4] & 1) != 0};
  for (int a = 1; a <= kAttributeCount; ++a) {
    if (std::ranges::equal(d, attribute_code_data(a, change.on))) return change;
  }
  // The sum is taken as int and cannot wrap, so 1 means the states 0 and 1 in either order.
  const bool earlier_form = d[1] >= 1 && d[1] <= 3 && d[2] == 1 && d[3] + d[4] == 1;
  if (earlier_form) return change;
  return std::nullopt;
}

ContentItem ContentReader::next() {
  if (at_ >= stream_.size()) return {};
  const uint8_t first = stream_[at_];
  // The position stays on the end byte, so further calls answer the end again.
  if (first == kStreamEnd) return {};
  if (first == kStreamLineBreak) {
    ++at_;
    return {ContentItem::Kind::kLineBreak, {}};
  }
  if (first == kStreamCode) {
    if (at_ + 2 > stream_.size()) {
      // Moving to the end makes at_end() agree and later calls end too.
      at_ = stream_.size();
      return {};
    }
    const size_t length = stream_[at_ + 1];
    if (at_ + 2 + length > stream_.size()) {
      at_ = stream_.size();
      return {};
    }
    ContentItem item{ContentItem::Kind::kCode, stream_.subspan(at_ + 2, length)};
    at_ += 2 + length;
    return item;
  }
  const size_t n = std::min<size_t>(first, stream_.size() - at_ - 1);
  ContentItem item{ContentItem::Kind::kRun, stream_.subspan(at_ + 1, n)};
  at_ += 1 + n;
  return item;
}

ContentWriter& ContentWriter::text(std::span<const uint8_t> chars) {
  while (!chars.empty()) {
    const size_t n = std::min<size_t>(chars.size(), kStreamMaxRun);
    // With n from 1 to 253 the length byte cannot be mistaken for an end, code or line break; 300
    // characters become runs of 253 and 47.
    bytes_.push_back(static_cast<uint8_t>(n));
    bytes_.insert(bytes_.end(), chars.begin(), chars.begin() + static_cast<long>(n));
    chars = chars.subspan(n);
  }
  return *this;
}

ContentWriter& ContentWriter::text(std::string_view chars) {
  return text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chars.data()),
                                       chars.size()));
}

ContentWriter& ContentWriter::line_break() {
  bytes_.push_back(kStreamLineBreak);
  return *this;
}

ContentWriter& ContentWriter::code(std::span<const uint8_t> data) {
  bytes_.push_back(kStreamCode);
  bytes_.push_back(static_cast<uint8_t>(data.size()));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

ContentWriter& ContentWriter::attribute(uint8_t bits, bool on) {
  for (int i = 0; i < kAttributeCount; ++i) {
    // Bits 3 switch on as attributes 1, 2 and off as 2, 1.
    const int a = on ? i + 1 : kAttributeCount - i;
    if (bits & (1u << (a - 1))) code(attribute_code_data(a, on));
  }
  return *this;
}

ContentWriter& ContentWriter::placeholder(uint8_t kind, uint8_t width) {
  const uint8_t data[] = {kind, width};
  return code(data);
}

std::vector<uint8_t> ContentWriter::finish() {
  std::vector<uint8_t> out = std::move(bytes_);
  out.push_back(kStreamEnd);
  bytes_.clear();
  return out;
}

ContentWriter& BracedCodeOutput::writer() {
  // An empty run adds no bytes.
  writer_.text(run_);
  run_.clear();
  return writer_;
}

BracedText stream_from_braced_text(
    std::string_view text,
    const std::function<size_t(std::string_view from_brace, BracedCodeOutput& out)>&
        code) {
  BracedCodeOutput out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      out.writer().line_break();
      ++i;
    } else if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out.run_.push_back('{');
      i += 2;
    } else if (const size_t n = c == '{' ? code(text.substr(i), out) : 0; n > 0) {
      i += n;
    } else if (!out.error.empty()) {
      return {{}, out.error};
    } else {
      out.run_.push_back(c);
      ++i;
    }
  }
  // Going through writer() also stores the characters still pending after the last code.
  return {out.writer().finish(), {}};
}

}  // namespace zq
