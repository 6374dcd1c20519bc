/*
 * Walks a stored text item by item to find the code that still waits for its calculation, then
 * fills it in or takes it out. item_size drives both walks here, and buffer_size_of turns the
 * items before the match into the editor's position.
 */
#include "editor/calculated_value.h"

#include "editor/text_buffer.h"

namespace zq {

namespace {

// The stored size of the item at `at`, which lies inside `stored`.
size_t item_size(std::span<const uint8_t> stored, size_t at) {
  const uint8_t b = stored[at];
  if (b == TextBuffer::kLineBreak) return 1;
  // A code cut off before its length byte counts as one byte, so a walk still moves on and ends.
  if (b == TextBuffer::kCode) return at + 1 < stored.size() ? 2u + stored[at + 1] : 1;
  return 1u + b;
}

}  // namespace

CodeData calculation_placeholder(uint8_t variable) {
  return {kCalculatedValueCode, variable, 0, 0};
}

uint32_t buffer_size_of(std::span<const uint8_t> stored) {
  uint32_t size = 0;
  for (size_t i = 0; i < stored.size() && stored[i] != 0;) {
    const uint8_t b = stored[i];
    size +=
        static_cast<uint32_t>(item_size(stored, i)) + (b == TextBuffer::kLineBreak ? 0
                                                       : b == TextBuffer::kCode    ? 2
                                                                                   : 1);
    i += item_size(stored, i);
  }
  return size;
}

std::optional<uint16_t> complete_calculation(
    std::vector<uint8_t>& body, uint8_t variable,
    const std::optional<std::vector<uint8_t>>& source) {
  const CodeData wanted = calculation_placeholder(variable);
  // The code holds the stream with its end byte; an empty text is none.
  std::vector<uint8_t> stream = source.value_or(std::vector<uint8_t>());
  if (stream.empty() || stream[0] == 0) stream.clear();
  // The end byte is added before the length is tested, so 251 bytes without one become 252 and are
  // too long.
  if (!stream.empty() && stream.back() != 0) stream.push_back(0);
  for (size_t at = 0; at < body.size() && body[at] != 0; at += item_size(body, at)) {
    // The bound comes before the read of the length byte. A completed code has more than 4 data
    // bytes and so no longer matches.
    if (body[at] != TextBuffer::kCode || at + 2 + wanted.size() > body.size() ||
        body[at + 1] != wanted.size() ||
        !std::equal(wanted.begin(), wanted.end(),
                    body.begin() + static_cast<long>(at) + 2)) {
      continue;
    }
    // Positions start at 1: a code at the very start of the body gets 1.
    const auto position = static_cast<uint16_t>(
        1 + buffer_size_of(std::span<const uint8_t>(body).first(at)));
    const auto code = body.begin() + static_cast<long>(at);
    if (stream.empty() || stream.size() > kMaxCalculationSourceBytes) {
      body.erase(code, code + 2 + static_cast<long>(wanted.size()));
      return position;
    }
    // The length byte must grow with the data, or later walks lose their place: 4 + 5 source bytes
    // give 9.
    body[at + 1] = static_cast<uint8_t>(wanted.size() + stream.size());
    body.insert(code + 2 + static_cast<long>(wanted.size()), stream.begin(),
                stream.end());
    return position;
  }
  return std::nullopt;
}

}  // namespace zq
