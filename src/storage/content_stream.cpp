#include "storage/content_stream.h"

#include <algorithm>

namespace zq {

ContentItem ContentReader::next() {
  if (at_ >= stream_.size()) return {};
  const uint8_t first = stream_[at_];
  if (first == kStreamEnd) return {};
  if (first == kStreamLineBreak) {
    ++at_;
    return {ContentItem::Kind::kLineBreak, {}};
  }
  if (first == kStreamCode) {
    if (at_ + 2 > stream_.size()) {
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
  const uint8_t data[] = {kAttributeCodeKind, bits, 1, static_cast<uint8_t>(on ? 0 : 1),
                          static_cast<uint8_t>(on ? 1 : 0)};
  return code(data);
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
  writer_.text(run_);
  run_.clear();
  return writer_;
}

BracedText stream_from_braced_text(
    std::string_view text,
    const std::function<size_t(std::string_view from_brace, BracedCodeOutput& out)>& code) {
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
  return {out.writer().finish(), {}};
}

}  // namespace zq
