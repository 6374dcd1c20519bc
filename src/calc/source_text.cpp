/*
 * Converts calculation sources between braced plain text and the stored content stream. Going in,
 * parse_field reads the text from a brace on, and a path it accepts becomes an embedded code
 * through field_code_data. Going out, the items of the stream are written one after another. The
 * text keeps just the path of a code, so a round trip loses its width, total kind and picture.
 */
#include "calc/source_text.h"

#include <algorithm>
#include <string>

#include "storage/content_stream.h"

namespace zq {

namespace {

// The path of "{...}" at text[at] (at the brace), and the length taken;
// nothing (length 0) when it is no field code.
size_t parse_field(std::string_view text, size_t at, std::vector<uint8_t>& path) {
  path.clear();
  size_t i = at + 1;
  // -1 means that no digit has come since the last separator, which is what refuses {}, {.1} and
  // {1..2}.
  int number = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
      // A number must fit one path byte; leaving here also keeps long digit strings from
      // overflowing.
      if (number > 255) return 0;
    } else if ((c == '.' || c == '}') && number >= 0) {
      path.push_back(static_cast<uint8_t>(number));
      number = -1;
      if (c == '}') break;
    } else {
      return 0;
    }
  }
  if (i >= text.size() || path.empty()) return 0;
  // {12} becomes the path 1, 12 and returns 4, the characters taken with both braces.
  if (path.size() == 1) path.insert(path.begin(), kCurrentPanelPath);
  return i + 1 - at;
}

}  // namespace

std::vector<uint8_t> field_code_data(std::span<const uint8_t> path) {
  // The path 1, 12 gives the seven bytes 2, 0, 0, 2, 1, 12, 0.
  std::vector<uint8_t> data(4 + path.size() + 1, 0);  // no width, no total
  data[0] = kFieldCodeKind;
  data[3] = static_cast<uint8_t>(path.size());
  std::copy(path.begin(), path.end(), data.begin() + 4);
  return data;  // ends with the empty picture
}

std::vector<uint8_t> calculation_source_from_text(std::string_view text) {
  std::vector<uint8_t> path;
  return stream_from_braced_text(text, [&](std::string_view from_brace, BracedCodeOutput& out) {
           const size_t n = parse_field(from_brace, 0, path);
           if (n > 0) out.writer().code(field_code_data(path));
           return n;
         }).stream;
}

std::string calculation_text_from_source(std::span<const uint8_t> source) {
  std::string out;
  ContentReader reader(source);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd; item = reader.next()) {
    switch (item.kind) {
      case ContentItem::Kind::kLineBreak:
        out += '\n';
        break;
      case ContentItem::Kind::kRun:
        for (uint8_t c : item.bytes) {
          out += static_cast<char>(c);
          // Doubled so that reading the text back does not take it for the start of a field code.
          if (c == '{') out += '{';
        }
        break;
      case ContentItem::Kind::kCode: {
        std::span<const uint8_t> d = item.bytes;
        // This break leaves the switch, not the loop: a code with an empty or incomplete path adds
        // nothing to the text.
        if (d.size() < 4 || d[3] == 0 || 4u + d[3] > d.size()) break;
        std::span<const uint8_t> path = d.subspan(4, d[3]);
        if (path.size() == 2 && path[0] == kCurrentPanelPath) path = path.subspan(1);
        out += '{';
        for (size_t i = 0; i < path.size(); ++i) {
          if (i > 0) out += '.';
          out += std::to_string(path[i]);
        }
        out += '}';
        break;
      }
      default:
        break;
    }
  }
  return out;
}

}  // namespace zq
