/*
 * Converts a report body between its stored stream and an editable text where codes stand in
 * braces. Reading finds each brace group and hands its inside to code_of, which tries the fixed
 * names first and field paths last, then writes the bytes or returns an error text. Writing asks
 * text_of_code for a readable form and, when that comes back empty, lists the bytes as a {code
 * ...} group. Both directions share the name tables, where a name's position determines the stored
 * byte, so reordering a table changes the meaning of stored bodies.
 */
#include "reports/report_body_text.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "calc/source_text.h"
#include "editor/code_templates.h"
#include "reports/field_output.h"
#include "storage/content_stream.h"
#include "values/picture.h"

namespace zq {
namespace {

constexpr uint8_t kFieldCode = 2;
constexpr uint8_t kCurrentPanel = 1;
constexpr int kBold = 1;  // attribute numbers
constexpr int kUnderline = 2;
constexpr std::array<std::string_view, 7> kSections = {
    "report-header", "page-header", "group-header", "record",
    "group-footer",  "page-footer", "report-footer"};
constexpr uint8_t kFirstSection = 3;
constexpr uint8_t kCalculationCode = 20;
// The empty first entry keeps position and stored byte equal: group is 1, page 2 and report 3.
constexpr std::array<std::string_view, 4> kCountSets = {"", "group", "page", "report"};
// The values a field code with no path writes, by its total kind byte.
constexpr std::array<std::string_view, 5> kSystemValues = {"", "date", "time", "page",
                                                           "count"};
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
  // The added dot ends the last number like the others. n is -1 until a digit is read, so a
  // leading dot, a doubled dot and a plain 0 all fail the n > 0 test.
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
  // A lone number gets the current panel in front, so "7" becomes 1, 7; text_of_code drops that 1
  // again.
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
    out.code(
        attribute_code(inside.back() == 'b' ? kBold : kUnderline, inside[0] != '/'));
    return {};
  }
  const std::vector<std::string> w = words(inside);
  if (w.empty()) return "an empty code {}";
  if (w[0] == "code") {
    std::vector<uint8_t> data;
    for (size_t i = 1; i < w.size(); ++i) {
      try {
        const int n = std::stoi(w[i]);
        // This throw lands in the catch below, so 256 and a word without digits give the same
        // message.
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
  if (w[0] == "calc") {
    // Works on the raw text, not the split words, so that blanks inside the source survive. For a
    // bare "calc" n_at is npos and substr throws, which the catch turns into n = 0 and so into the
    // usage error.
    const size_t n_at = inside.find_first_not_of(' ', 4);
    const size_t n_end = inside.find(' ', n_at);
    int n = 0;
    try {
      n = std::stoi(std::string(inside.substr(n_at, n_end - n_at)));
    } catch (const std::exception&) {
      n = 0;
    }
    if (n < 1 || n > 255 || n_end == std::string_view::npos)
      return "a calculation is {calc N SOURCE}";
    // Four bytes precede the source, which leaves it at most 251 of the 255 a code can hold.
    std::vector<uint8_t> data = {kCalculationCode, static_cast<uint8_t>(n), 0, 0};
    const std::vector<uint8_t> source =
        calculation_source_from_text(inside.substr(n_end + 1));
    data.insert(data.end(), source.begin(), source.end());
    if (data.size() > 255) return "the calculation is too long for a code";
    out.code(data);
    return {};
  }
  std::vector<uint8_t> path = field_path(w[0]);
  std::vector<std::string> rest = w;
  // A system value: no path, the value named by the total kind byte.
  uint8_t system = 0;
  for (uint8_t v = 1; v < kSystemValues.size(); ++v) {
    if (w[0] == kSystemValues[v]) system = v;
  }
  // "count" alone stays a system value, but with a set name it becomes a path: "count page 999"
  // gives 0, 0, 2. The set name is then removed from rest, so the picture is again its second
  // word.
  if (w[0] == "count" && w.size() >= 2 &&
      std::find(kCountSets.begin() + 1, kCountSets.end(), w[1]) != kCountSets.end()) {
    system = 0;
    const auto set = std::find(kCountSets.begin(), kCountSets.end(), w[1]);
    path = {0, 0, static_cast<uint8_t>(set - kCountSets.begin())};
    rest.erase(rest.begin() + 1);
  } else if (w[0].size() > 2 && (w[0].starts_with("rv") || w[0].starts_with("RV"))) {
    // A bad character sets n to 999, which sticks because it is not below 256. The same bound
    // stops long digit strings from overflowing.
    int n = 0;
    for (char c : w[0].substr(2))
      n = c >= '0' && c <= '9' && n < 256 ? n * 10 + (c - '0') : 999;
    if (n < 1 || n > 255) return "a report variable is rv1 to rv255";
    path = {0, static_cast<uint8_t>(n)};
  }
  if (path.empty() && system == 0)
    return "\"{" + std::string(inside) + "}\" is no field or code";
  if (rest.size() > 3) return "a field code is {FIELD PICTURE [TOTAL]}";
  if (system != 0 && rest.size() > 2)
    return "{" + std::string(kSystemValues[system]) + " PICTURE} takes no total";
  if (system != 0) path.clear();
  // The layout is kind, width, total or system value, path length, path, picture length, picture.
  // Width and total stay 0 unless set below.
  std::vector<uint8_t> data = {kFieldCode, 0, system,
                               static_cast<uint8_t>(path.size())};
  data.insert(data.end(), path.begin(), path.end());
  std::string picture = rest.size() >= 2 ? rest[1] : "";
  if (!picture.empty()) {
    const std::optional<Picture> p = picture_try_parse(
        split_output_letter(picture).picture, national, PictureUse::kReport);
    if (!p) return "the picture \"" + picture + "\" cannot be used";
    // The width has one byte, so wider pictures are stored as 255. The picture itself is kept
    // whole, including any output letter split off for parsing.
    data[1] = static_cast<uint8_t>(std::min(p->width, 255));
  }
  if (rest.size() == 3) {
    // Starts at 1 because 0 means no total.
    size_t t = 1;
    while (t < kTotals.size() && kTotals[t] != rest[2]) ++t;
    if (t == kTotals.size()) return "unknown total \"" + rest[2] + "\"";
    data[2] = static_cast<uint8_t>(t);
  }
  // A picture too long for this length byte also makes the whole code exceed 255 bytes, so the
  // cut-off length is rejected below.
  data.push_back(static_cast<uint8_t>(picture.size()));
  data.insert(data.end(), picture.begin(), picture.end());
  if (data.size() > 255) return "the field code is too long";
  out.code(data);
  return {};
}

// The text of a code, as report_body_from_text reads it.
std::string text_of_code(std::span<const uint8_t> d) {
  // An empty result means that the code has no text form here, and the caller then lists its
  // bytes.
  if (d.size() == 1 && d[0] >= kFirstSection &&
      d[0] < kFirstSection + kSections.size()) {
    return "{" + std::string(kSections[d[0] - kFirstSection]) + "}";
  }
  for (int a : {kBold, kUnderline}) {
    for (bool on : {true, false}) {
      if (std::ranges::equal(d, attribute_code(a, on)))
        return std::string(on ? "{" : "{/") + (a == kBold ? "b" : "u") + "}";
    }
  }
  // Underline as bodies written before kept it: the bold code's state
  // numbers with the underline bit.
  if (d.size() == 5 && d[0] == kAttributeCodeKind && d[1] == 2 && d[2] == 1 &&
      d[3] + d[4] == 1) {
    // The two state bytes are added as int, so only 0 and 1 in either order get here; 255 and 2 do
    // not wrap round to a match.
    return d[4] == 1 ? "{u}" : "{/u}";
  }
  // The size is checked before the picture length is read, and then must match exactly. A path of
  // one byte is refused because field_path never produces one: its text would read back as two
  // bytes.
  if (d.size() >= 5 && d[0] == kFieldCode && d[3] != 1 && d.size() >= 4u + d[3] + 1u &&
      d.size() == 4u + d[3] + 1u + d[4u + d[3]]) {
    const std::span<const uint8_t> path = d.subspan(4, d[3]);
    const std::string picture(d.begin() + 5 + d[3], d.end());
    const bool system = path.empty();
    // A system value needs a byte from 1 to 4, while a field may also have 0, for no total.
    if (system ? d[2] == 0 || d[2] >= kSystemValues.size() : d[2] >= kTotals.size())
      return {};
    std::string out = "{";
    if (system) {
      out += kSystemValues[d[2]];
    } else if (path.size() == 2 && path[0] == 0 && path[1] != 0) {
      out += "rv" + std::to_string(path[1]);
    } else if (path.size() == 3 && path[0] == 0 && path[1] == 0 && path[2] >= 1 &&
               path[2] < kCountSets.size()) {
      out += "count " + std::string(kCountSets[path[2]]);
    } else {
      // Path 1, 7 is written as "7", but longer paths keep their leading 1, since reading adds it
      // only to a lone number.
      for (size_t i = path[0] == kCurrentPanel && path.size() == 2 ? 1 : 0;
           i < path.size(); ++i) {
        if (path[i] == 0) return {};
        out += std::to_string(path[i]) + (i + 1 < path.size() ? "." : "");
      }
    }
    // For a system value this byte has already given the name. A total without a picture is
    // refused below because "{3 sum}" would read "sum" as the picture.
    const int total = system ? 0 : d[2];
    // Only what reads back the same: a picture with no blank.
    if (picture.find(' ') != std::string::npos || (picture.empty() && total != 0))
      return {};
    if (!picture.empty()) out += " " + picture;
    if (total != 0) out += " " + std::string(kTotals[total]);
    return out + "}";
  }
  return {};
}

}  // namespace

ReportBody report_body_from_text(std::string_view text,
                                 const NationalSettings& national) {
  BracedText read = stream_from_braced_text(
      text, [&](std::string_view from_brace, BracedCodeOutput& out) -> size_t {
        // Braces pair up, for the field codes of a calculation's source.
        size_t close = std::string_view::npos;
        // Starts behind the opening brace with depth 1, so "{calc 3 {2.5}+1}" closes at its last
        // brace and not at the one after 2.5.
        for (size_t i = 1, depth = 1; i < from_brace.size(); ++i) {
          if (from_brace[i] == '{') ++depth;
          if (from_brace[i] == '}' && --depth == 0) {
            close = i;
            break;
          }
        }
        if (close == std::string_view::npos) {
          out.error = "a \"{\" is not closed";
          return 0;
        }
        out.error = code_of(from_brace.substr(1, close - 1), national, out.writer());
        // Returns the number of characters used, both braces included: 3 for "{b}". On an error it
        // returns 0 with the message set.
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
          // A brace in plain text is doubled to tell it apart from the start of a code.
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
          // Decimal bytes separated by blanks are what the "code" branch of code_of reads back.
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
