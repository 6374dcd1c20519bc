#include "reports/report_body_text.h"

#include <array>
#include <sstream>

#include "storage/content_stream.h"
#include "values/picture.h"

namespace zq {
namespace {

constexpr uint8_t kFieldCode = 2;
constexpr uint8_t kCurrentPanel = 1;
constexpr std::array<std::string_view, 7> kSections = {
    "report-header", "page-header", "group-header", "record",
    "group-footer",  "page-footer", "report-footer"};
constexpr uint8_t kFirstSection = 3;
constexpr std::array<std::string_view, 6> kTotals = {"",    "sum", "avg",
                                                     "min", "max", "sd"};

std::vector<std::string> words(std::string_view s) {
  std::istringstream in{std::string(s)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The path "A.B.C" (each 1..255); empty when it is none.
std::vector<uint8_t> field_path(const std::string& w) {
  std::vector<uint8_t> path;
  int n = -1;
  for (char c : w + ".") {
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n * 10) + (c - '0');
      if (n > 255) return {};
    } else if (c == '.' && n > 0) {
      path.push_back(static_cast<uint8_t>(n));
      n = -1;
    } else {
      return {};
    }
  }
  if (path.size() == 1) path.insert(path.begin(), kCurrentPanel);
  return path;
}

// The code inside the braces; an error text when it is none.
std::string code_of(std::string_view inside, const NationalSettings& national,
                    ContentWriter& out) {
  for (size_t i = 0; i < kSections.size(); ++i) {
    if (inside == kSections[i]) {
      const uint8_t data[] = {static_cast<uint8_t>(kFirstSection + i)};
      out.code(data);
      return {};
    }
  }
  if (inside == "b" || inside == "/b" || inside == "u" || inside == "/u") {
    out.attribute(inside.back() == 'b' ? 1 : 2, inside[0] != '/');
    return {};
  }
  const std::vector<std::string> w = words(inside);
  if (w.empty()) return "an empty code {}";
  if (w[0] == "code") {
    std::vector<uint8_t> data;
    for (size_t i = 1; i < w.size(); ++i) {
      try {
        const int n = std::stoi(w[i]);
        if (n < 0 || n > 255) throw std::out_of_range(w[i]);
        data.push_back(static_cast<uint8_t>(n));
      } catch (const std::exception&) {
        return "\"" + w[i] + "\" is no byte of a code";
      }
    }
    if (data.empty() || data.size() > 255) return "a code holds 1 to 255 bytes";
    out.code(data);
    return {};
  }
  const std::vector<uint8_t> path = field_path(w[0]);
  if (path.empty()) return "\"{" + std::string(inside) + "}\" is no field or code";
  if (w.size() > 3) return "a field code is {FIELD PICTURE [TOTAL]}";
  std::vector<uint8_t> data = {kFieldCode, 0, 0, static_cast<uint8_t>(path.size())};
  data.insert(data.end(), path.begin(), path.end());
  std::string picture = w.size() >= 2 ? w[1] : "";
  if (!picture.empty()) {
    const std::optional<Picture> p =
        picture_try_parse(picture, national, PictureUse::kReport);
    if (!p) return "the picture \"" + picture + "\" cannot be used";
    data[1] = static_cast<uint8_t>(std::min(p->width, 255));
  }
  if (w.size() == 3) {
    size_t t = 1;
    while (t < kTotals.size() && kTotals[t] != w[2]) ++t;
    if (t == kTotals.size()) return "unknown total \"" + w[2] + "\"";
    data[2] = static_cast<uint8_t>(t);
  }
  data.push_back(static_cast<uint8_t>(picture.size()));
  data.insert(data.end(), picture.begin(), picture.end());
  if (data.size() > 255) return "the field code is too long";
  out.code(data);
  return {};
}

// The text of a code, as report_body_from_text reads it.
std::string text_of_code(std::span<const uint8_t> d) {
  if (d.size() == 1 && d[0] >= kFirstSection &&
      d[0] < kFirstSection + kSections.size()) {
    return "{" + std::string(kSections[d[0] - kFirstSection]) + "}";
  }
  if (d.size() == 5 && d[0] == kAttributeCodeKind && (d[1] == 1 || d[1] == 2) &&
      d[2] == 1 && d[3] + d[4] == 1) {
    return std::string(d[4] == 1 ? "{" : "{/") + (d[1] == 1 ? "b" : "u") + "}";
  }
  if (d.size() >= 5 && d[0] == kFieldCode && d[2] < kTotals.size() && d[3] >= 2 &&
      d.size() >= 4u + d[3] + 1u && d.size() == 4u + d[3] + 1u + d[4u + d[3]]) {
    const std::span<const uint8_t> path = d.subspan(4, d[3]);
    const std::string picture(d.begin() + 5 + d[3], d.end());
    std::string out = "{";
    for (size_t i = path[0] == kCurrentPanel && path.size() == 2 ? 1 : 0;
         i < path.size(); ++i) {
      if (path[i] == 0) return {};
      out += std::to_string(path[i]) + (i + 1 < path.size() ? "." : "");
    }
    // Only what reads back the same: a picture with no blank.
    if (picture.find(' ') != std::string::npos || (picture.empty() && d[2] != 0))
      return {};
    if (!picture.empty()) out += " " + picture;
    if (d[2] != 0) out += " " + std::string(kTotals[d[2]]);
    return out + "}";
  }
  return {};
}

}  // namespace

ReportBody report_body_from_text(std::string_view text,
                                 const NationalSettings& national) {
  BracedText read = stream_from_braced_text(
      text, [&](std::string_view from_brace, BracedCodeOutput& out) -> size_t {
        const size_t close = from_brace.find('}');
        if (close == std::string_view::npos) {
          out.error = "a \"{\" is not closed";
          return 0;
        }
        out.error = code_of(from_brace.substr(1, close - 1), national, out.writer());
        return out.error.empty() ? close + 1 : 0;
      });
  return {std::move(read.stream), std::move(read.error)};
}

std::string report_body_to_text(std::span<const uint8_t> stream) {
  std::string out;
  ContentReader reader(stream);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    switch (item.kind) {
      case ContentItem::Kind::kRun:
        for (uint8_t c : item.bytes) {
          out += static_cast<char>(c);
          if (c == '{') out += '{';
        }
        break;
      case ContentItem::Kind::kLineBreak:
        out += '\n';
        break;
      case ContentItem::Kind::kCode: {
        std::string t = text_of_code(item.bytes);
        if (t.empty()) {
          t = "{code";
          for (uint8_t b : item.bytes) t += " " + std::to_string(b);
          t += "}";
        }
        out += t;
        break;
      }
      case ContentItem::Kind::kEnd:
        break;
    }
  }
  return out;
}

}  // namespace zq
