/*
 * Converts long texts between the one-line escaped form and the stored stream. In the stream a
 * lead byte of 1 to 253 counts the characters after it, 254 starts a code whose next byte gives
 * its length, 255 is a line break and 0 ends the text.
 */
#include "tools/long_text_escape.h"

#include <algorithm>

namespace zq {

namespace {

constexpr uint8_t kMaxRun = 253;
constexpr uint8_t kCode = 254;
constexpr uint8_t kLineBreak = 255;

}  // namespace

std::optional<std::vector<uint8_t>> stream_from_escaped(std::string_view text) {
  std::vector<uint8_t> stream;
  std::vector<uint8_t> run;
  auto flush = [&] {
    // An empty run would write a count of 0, which reads back as the end of the text.
    if (run.empty()) return;
    stream.push_back(static_cast<uint8_t>(run.size()));
    stream.insert(stream.end(), run.begin(), run.end());
    run.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == '\\') {
      if (++i == text.size()) return std::nullopt;
      switch (text[i]) {
        case 'n':
          flush();
          stream.push_back(kLineBreak);
          continue;
        case 't':
          c = '\t';
          break;
        case '\\':
          c = '\\';
          break;
        default:
          return std::nullopt;
      }
    }
    run.push_back(c);
    // Flushing at 253 keeps a count from reaching 254, which would read back as a code.
    if (run.size() == kMaxRun) flush();
  }
  flush();
  if (!stream.empty()) stream.push_back(0);
  return stream;
}

std::string escaped_from_stream(std::span<const uint8_t> stream) {
  std::string out;
  for (size_t at = 0; at < stream.size() && stream[at] != 0;) {
    const uint8_t b = stream[at];
    if (b == kLineBreak) {
      out += "\\n";
      ++at;
    } else if (b == kCode) {
      if (at + 1 >= stream.size()) break;
      // Steps over the lead byte, the length byte and the payload, so a 0 inside the payload is
      // not taken for the end.
      at += 2 + size_t{stream[at + 1]};
    } else {
      const size_t end = std::min(stream.size(), at + 1 + b);
      for (size_t i = at + 1; i < end; ++i) {
        const char c = static_cast<char>(stream[i]);
        if (c == '\\') {
          out += "\\\\";
        } else if (c == '\t') {
          out += "\\t";
        } else {
          out += c;
        }
      }
      at += 1 + size_t{b};
    }
  }
  return out;
}

}  // namespace zq
