/*
 * Turns the text source of the system file into SystemFileContents and prints such contents back
 * as source. parse_system_file_source() checks each "@" directive and gathers the lines under it
 * in an Entry; finish_entry() converts that entry once the next directive or the end of the text
 * shows that it is complete. Markup and content streams are converted by a pair of functions, one
 * for each direction. Errors are thrown as SourceError with file and line, and entries finished
 * before the error stay in the contents.
 */
#include "console/system_file_source.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "storage/content_stream.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace zq {
namespace {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text that ends in a newline gives no extra empty line, while empty lines in between are kept,
  // so index + 1 is the line number in the source.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The code page 437 bytes of UTF-8 text.
std::string to_cp437(std::string_view text, const std::string& file, int line) {
  std::string out;
  while (!text.empty()) {
    Utf8Decode d = decode_utf8(text);
    if (d.status != Utf8Decode::kComplete) throw SourceError(file, line, "text is not UTF-8");
    std::optional<uint8_t> c = unicode_to_cp437(d.code_point);
    if (!c) throw SourceError(file, line, "a character that code page 437 does not have");
    out += static_cast<char>(*c);
    // Moves on by the whole UTF-8 sequence, which may be several bytes for the one byte added to
    // the result.
    text.remove_prefix(d.length);
  }
  return out;
}

int number_in(const std::string& word, int low, int high, const std::string& file, int line) {
  size_t used = 0;
  int n = 0;
  try {
    n = std::stoi(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Comparing used with the length catches trailing characters: "12x" converts to 12 but uses only
  // two of three. A number too large for int makes stoi throw, and used = 0 then refuses it too.
  if (used != word.size() || n < low || n > high) {
    throw SourceError(file, line,
                      "\"" + word + "\" is not a number from " + std::to_string(low) +
                          " to " + std::to_string(high));
  }
  return n;
}

// Line breaks carry no meaning here: the numbers of all lines are pooled and only their total must
// be N. For that reason errors name the one line passed in, not the line of the number.
template <size_t N>
std::array<uint8_t, N> number_table(const std::vector<std::string>& lines,
                                     const std::string& file, int first_line) {
  std::vector<std::string> all;
  for (const std::string& l : lines) {
    for (std::string& w : words(l)) all.push_back(std::move(w));
  }
  if (all.size() != N) {
    throw SourceError(file, first_line,
                      "expected " + std::to_string(N) + " numbers, found " +
                          std::to_string(all.size()));
  }
  std::array<uint8_t, N> table{};
  for (size_t i = 0; i < N; ++i) {
    table[i] = static_cast<uint8_t>(number_in(all[i], 0, 255, file, first_line));
  }
  return table;
}

// One directive with its arguments, already checked, and the raw lines below it, waiting for
// finish_entry().
struct Entry {
  std::string directive;
  int number = 0;
  int position = 0;  // of a string in a text list
  int line = 0;
  std::vector<std::string> body;
};

// Converts a completed entry by its directive. Empty lines at the end of the body are dropped
// first, so blank lines between entries do not become part of a text; blank lines inside a screen
// stay.
void finish_entry(Entry& e, const std::string& file, SystemFileContents& out) {
  while (!e.body.empty() && e.body.back().empty()) e.body.pop_back();
  const int body_line = e.line + 1;
  if (e.directive == "text" || e.directive == "list") {
    if (e.body.size() > 1) throw SourceError(file, e.line, "a short text is one line");
    std::vector<uint8_t> s =
        e.body.empty() ? std::vector<uint8_t>{} : markup_to_stream(e.body[0], file, body_line);
    s.push_back(kStreamEnd);
    // The length byte in the system file counts the bytes before the end byte and can reach 255,
    // so with the end byte 256 is the most.
    if (s.size() > 256) throw SourceError(file, body_line, "a short text is at most 255 bytes");
    // An empty text is the same as none.
    if (s.size() <= 1) return;
    if (e.directive == "text") {
      out.short_texts[e.number] = std::move(s);
    } else {
      out.text_lists[e.number][e.position] = std::move(s);
    }
  } else if (e.directive == "screen") {
    std::vector<uint8_t> s;
    for (size_t i = 0; i < e.body.size(); ++i) {
      // The break goes between lines, not after each: three lines get two breaks and then the end
      // byte.
      if (i > 0) s.push_back(kStreamLineBreak);
      std::vector<uint8_t> line = markup_to_stream(e.body[i], file, body_line + static_cast<int>(i));
      s.insert(s.end(), line.begin(), line.end());
    }
    s.push_back(kStreamEnd);
    out.screens[e.number] = std::move(s);
  } else if (e.directive == "keywords") {
    // A later keyword entry replaces the list instead of adding to it.
    out.keywords.clear();
    for (size_t i = 0; i < e.body.size(); ++i) {
      std::string k = to_cp437(e.body[i], file, body_line + static_cast<int>(i));
      // Trailing blank lines are already gone, so an empty keyword here comes from a blank line in
      // the middle of the list.
      if (k.empty() || k.size() > 255 || k.find(' ') != std::string::npos) {
        throw SourceError(file, body_line + static_cast<int>(i), "a keyword is one word");
      }
      out.keywords.push_back(k);
    }
  } else if (e.directive == "months") {
    std::string m = e.body.empty() ? "" : to_cp437(e.body[0], file, body_line);
    // The length is taken after conversion to one byte per character, so twelve names of three
    // letters give 36 even when a letter takes several bytes in UTF-8.
    if (e.body.size() != 1 || m.size() != 36) {
      throw SourceError(file, e.line, "the month names are one line of 36 characters");
    }
    out.months = m;
  } else if (e.directive == "upper") {
    std::array<uint8_t, 256> t{};
    // Starts from the identity, so characters without a pair map to themselves.
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
    for (size_t i = 0; i < e.body.size(); ++i) {
      for (const std::string& w : words(e.body[i])) {
        std::string pair = to_cp437(w, file, body_line + static_cast<int>(i));
        if (pair.size() != 2) throw SourceError(file, body_line + static_cast<int>(i), "\"" + w + "\" is not a pair");
        // The first character of a pair is the lower-case one, the second what it becomes. The
        // casts keep characters above 127 from becoming negative indexes.
        t[static_cast<uint8_t>(pair[0])] = static_cast<uint8_t>(pair[1]);
      }
    }
    out.upper_case = t;
  } else if (e.directive == "collate") {
    std::vector<std::string> groups;
    std::array<bool, 256> seen{};
    for (size_t i = 0; i < e.body.size(); ++i) {
      for (const std::string& w : words(e.body[i])) {
        std::string g = to_cp437(w, file, body_line + static_cast<int>(i));
        for (char c : g) {
          // Each character may have one weight only, so a repeat is refused both across groups and
          // within one, as in "aa".
          if (seen[static_cast<uint8_t>(c)]) {
            throw SourceError(file, body_line + static_cast<int>(i), "a character in two groups");
          }
          seen[static_cast<uint8_t>(c)] = true;
        }
        groups.push_back(g);
      }
    }
    out.collating = collating_from_groups(groups);
  } else if (e.directive == "weights") {
    // Tables given as numbers pass the directive's own line, which is the line their errors
    // report.
    out.collating = number_table<256>(e.body, file, e.line);
  } else if (e.directive == "upper-table") {
    out.upper_case = number_table<256>(e.body, file, e.line);
  } else if (e.directive == "ctrl") {
    out.ctrl_letters = number_table<26>(e.body, file, e.line);
  } else if (e.directive == "alt") {
    out.alt_letters = number_table<35>(e.body, file, e.line);
  } else if (e.directive == "printer") {
    out.printer = number_table<256>(e.body, file, e.line);
  }
}

}  // namespace

// Gives out weights in three steps: unnamed characters below 'A' in code order, then one shared
// weight per group, then the remaining characters in code order. With the groups "Aa" and "Bb" the
// 65 characters below 'A' get 0 to 64, A and a get 65, B and b get 66, and C gets 67.
std::array<uint8_t, 256> collating_from_groups(const std::vector<std::string>& groups) {
  std::array<bool, 256> named{};
  for (const std::string& g : groups) {
    // Named characters are marked beforehand so that the runs before and after the groups leave
    // them out and use up no weight for them.
    for (char c : g) named[static_cast<uint8_t>(c)] = true;
  }
  std::array<uint8_t, 256> weight{};
  int next = 0;
  for (int c = 0; c < 'A'; ++c) {
    if (!named[c]) weight[c] = static_cast<uint8_t>(next++);
  }
  for (const std::string& g : groups) {
    for (char c : g) weight[static_cast<uint8_t>(c)] = static_cast<uint8_t>(next);
    ++next;
  }
  for (int c = 'A'; c < 256; ++c) {
    // An empty group uses up a weight without naming a character, so the count can pass 255; the
    // last characters then share 255.
    if (!named[c]) weight[c] = static_cast<uint8_t>(std::min(next++, 255));
  }
  return weight;
}

// Plain text collects in run as code page 437 bytes, and every tag that writes a code flushes it
// first, so text and codes keep their order in the stream. For "a{b}c" the writer gets the text
// "a", the attribute switched on, then the text "c".
std::vector<uint8_t> markup_to_stream(std::string_view line, const std::string& file,
                                      int line_no) {
  ContentWriter w;
  std::string run;
  auto flush = [&] {
    w.text(run);
    run.clear();
  };
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] != '{') {
      size_t next = line.find('{', at);
      if (next == std::string_view::npos) next = line.size();
      run += to_cp437(line.substr(at, next - at), file, line_no);
      at = next;
      continue;
    }
    // Tested before the search for "}", since a doubled brace stands for one literal "{" and needs
    // no closing.
    if (at + 1 < line.size() && line[at + 1] == '{') {
      run += '{';
      at += 2;
      continue;
    }
    size_t close = line.find('}', at);
    if (close == std::string_view::npos) throw SourceError(file, line_no, "a \"{\" without \"}\"");
    const std::string tag(line.substr(at + 1, close - at - 1));
    at = close + 1;
    const std::vector<std::string> parts = words(tag);
    static const std::pair<const char*, uint8_t> kAttributes[] = {{"b", 1}, {"u", 2}, {"bu", 3}};
    bool done = false;
    for (auto [name, bits] : kAttributes) {
      // The whole tag must match, so "bu" is not taken for "b". A leading slash switches the same
      // bits off.
      if (tag == name || tag == std::string("/") + name) {
        flush();
        w.attribute(bits, tag[0] != '/');
        done = true;
      }
    }
    if (done) continue;
    if (!tag.empty() && tag[0] == '#') {
      // The number is the code page 437 byte itself and skips the UTF-8 conversion. It joins the
      // current run, so "{#196}" is text like its neighbours and not a code.
      run += static_cast<char>(number_in(tag.substr(1), 0, 255, file, line_no));
    } else if (parts.size() == 3 && parts[0] == "field") {
      flush();
      w.placeholder(static_cast<uint8_t>(number_in(parts[1], 0, 255, file, line_no)),
                    static_cast<uint8_t>(number_in(parts[2], 0, 255, file, line_no)));
    } else if (parts.size() >= 2 && parts[0] == "code") {
      flush();
      std::vector<uint8_t> data;
      for (size_t i = 1; i < parts.size(); ++i) {
        data.push_back(static_cast<uint8_t>(number_in(parts[i], 0, 255, file, line_no)));
      }
      w.code(data);
    } else {
      throw SourceError(file, line_no, "unknown markup {" + tag + "}");
    }
  }
  flush();
  std::vector<uint8_t> s = w.finish();
  // finish() has put the end byte there. A screen joins several of these streams, and an end byte
  // inside would cut it short.
  s.pop_back();  // the caller ends the stream
  return s;
}

// The inverse of markup_to_stream(), but for a whole stream: line breaks become newlines, and
// reading goes on until the end item.
std::string stream_to_markup(const std::vector<uint8_t>& stream) {
  std::string out;
  ContentReader reader(stream);
  for (;;) {
    ContentItem item = reader.next();
    switch (item.kind) {
      case ContentItem::Kind::kEnd:
        return out;
      case ContentItem::Kind::kLineBreak:
        out += '\n';
        break;
      case ContentItem::Kind::kRun:
        for (uint8_t c : item.bytes) {
          const char32_t u = cp437_to_unicode(c);
          // A literal brace is doubled, or the parser would take it for the start of a tag.
          if (c == '{') {
            // Control bytes, and bytes whose Unicode character does not convert back to the same
            // byte, are written by number. Byte 10 becomes "{#10}" and so cannot be mistaken for a
            // line break.
            out += "{{";
          } else if (unicode_to_cp437(u) != c || c < 0x20) {
            out += "{#" + std::to_string(c) + "}";
          } else {
            append_utf8(out, u);
          }
        }
        break;
      case ContentItem::Kind::kCode: {
        std::span<const uint8_t> d = item.bytes;
        const std::optional<AttributeChange> change = attribute_change(d);
        // The range check keeps the index inside kNames, and the empty name for 0 out of the
        // output.
        if (change && change->bits >= 1 && change->bits <= 3) {
          static const char* kNames[] = {"", "b", "u", "bu"};
          out += std::string("{") + (change->on ? "" : "/") + kNames[change->bits] + "}";
        } else if (d.size() == 2 && d[0] != kAttributeCodeKind) {
          out += "{field " + std::to_string(d[0]) + " " + std::to_string(d[1]) + "}";
        } else {
          out += "{code";
          for (uint8_t b : d) out += " " + std::to_string(b);
          out += "}";
        }
        break;
      }
    }
  }
}

SystemFileContents default_system_file_contents() {
  SystemFileContents c;
  c.months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  for (int i = 0; i < 256; ++i) {
    // The letters a to z lie 32 above their capitals: 97 becomes 65. All other characters map to
    // themselves.
    c.upper_case[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
    c.collating[i] = static_cast<uint8_t>(i);
  }
  return c;
}

bool SystemFileContents::is_text_list(int record) {
  return std::find(kTextListRecords.begin(), kTextListRecords.end(), record) !=
         kTextListRecords.end();
}

// Adds to the contents passed in, so several sources can be parsed into the same one and a text
// defined in two of them is still reported. A line that begins with "@" always counts as a
// directive or a comment; text that must begin with that character can use "{#64}".
void parse_system_file_source(std::string_view text, const std::string& file_name,
                              SystemFileContents& contents) {
  static const char* kWithNumber[] = {"text", "screen"};
  static const char* kTables[] = {"keywords", "months", "upper", "upper-table", "collate",
                                  "weights",  "ctrl",   "alt",   "printer"};
  std::optional<Entry> entry;
  const std::vector<std::string> lines = split_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line_no = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    if (line.empty() || line[0] != '@') {
      if (entry) {
        entry->body.push_back(line);
      } else if (line.find_first_not_of(" \t") != std::string::npos) {
        throw SourceError(file_name, line_no, "text outside an entry");
      }
      continue;
    }
    // A comment does not end the current entry; the lines after it still join the body.
    if (line.rfind("@#", 0) == 0) continue;
    // The entry before must be stored before this directive is checked, as the tests for
    // duplicates look in the contents. That is how two entries "@text 5" in a row are caught.
    if (entry) finish_entry(*entry, file_name, contents);
    entry.reset();
    const std::vector<std::string> parts = words(line.substr(1));
    Entry e;
    e.line = line_no;
    e.directive = parts.empty() ? "" : parts[0];
    const bool numbered = std::find(std::begin(kWithNumber), std::end(kWithNumber),
                                    e.directive) != std::end(kWithNumber);
    const bool table = std::find(std::begin(kTables), std::end(kTables), e.directive) !=
                       std::end(kTables);
    if (e.directive == "list") {
      if (parts.size() != 3) throw SourceError(file_name, line_no, "@list needs a record and a position");
      // Records start at 11 because the first ten directory elements are the blocks of short
      // texts.
      e.number = number_in(parts[1], 11, 4000, file_name, line_no);
      e.position = number_in(parts[2], 0, SystemFileContents::kMaxListStrings - 1, file_name, line_no);
      if (!SystemFileContents::is_text_list(e.number)) {
        throw SourceError(file_name, line_no, "record " + parts[1] + " is no text list");
      }
      if (contents.text_lists[e.number].count(e.position)) {
        throw SourceError(file_name, line_no, "string " + parts[2] + " of list " + parts[1] + " is defined twice");
      }
    } else if (numbered) {
      if (parts.size() != 2) throw SourceError(file_name, line_no, "@" + e.directive + " needs a number");
      if (e.directive == "text") {
        e.number = number_in(parts[1], 1, SystemFileContents::kShortTexts, file_name, line_no);
        if (contents.short_texts.count(e.number)) {
          throw SourceError(file_name, line_no, "short text " + parts[1] + " is defined twice");
        }
      } else {
        e.number = number_in(parts[1], 11, 4000, file_name, line_no);
        // The keyword list and the text lists share the numbering of screens, so their records are
        // refused here and have to come through their own directives.
        if (e.number == SystemFileContents::kKeywordScreen) {
          throw SourceError(file_name, line_no, "screen 242 is the keyword list (@keywords)");
        }
        if (SystemFileContents::is_text_list(e.number)) {
          throw SourceError(file_name, line_no, "record " + parts[1] + " is a text list (@list)");
        }
        if (contents.screens.count(e.number)) {
          throw SourceError(file_name, line_no, "screen " + parts[1] + " is defined twice");
        }
      }
    } else if (table) {
      if (parts.size() != 1) throw SourceError(file_name, line_no, "@" + e.directive + " takes no number");
    } else {
      throw SourceError(file_name, line_no, "unknown directive \"" + line + "\"");
    }
    entry = std::move(e);
  }
  // No directive follows the last entry, so it is finished here.
  if (entry) finish_entry(*entry, file_name, contents);
}

// Writes each kind of content under a directive the parser knows. Upper-case and collating tables
// use the numeric forms, which can express any 256 values, where pairs and groups start from fixed
// rules.
std::string print_system_file_source(const SystemFileContents& c) {
  std::string out = "@# The system file, printed back as source.\n";
  auto numbers = [&](std::span<const uint8_t> t) {
    for (size_t i = 0; i < t.size(); ++i) {
      out += std::to_string(t[i]);
      // Sixteen numbers to a line, and the last one ends its line too: the 26 Ctrl letters make
      // lines of 16 and 10.
      out += (i % 16 == 15 || i + 1 == t.size()) ? "\n" : " ";
    }
  };
  for (const auto& [n, s] : c.short_texts) {
    out += "@text " + std::to_string(n) + "\n" + stream_to_markup(s) + "\n";
  }
  for (const auto& [n, s] : c.screens) {
    out += "@screen " + std::to_string(n) + "\n" + stream_to_markup(s) + "\n";
  }
  for (const auto& [n, list] : c.text_lists) {
    for (const auto& [k, s] : list) {
      out += "@list " + std::to_string(n) + " " + std::to_string(k) + "\n" + stream_to_markup(s) + "\n";
    }
  }
  out += "@keywords\n";
  for (const std::string& k : c.keywords) out += cp437_to_utf8({reinterpret_cast<const uint8_t*>(k.data()), k.size()}) + "\n";
  out += "@months\n" + cp437_to_utf8({reinterpret_cast<const uint8_t*>(c.months.data()), c.months.size()}) + "\n";
  out += "@upper-table\n";
  numbers(c.upper_case);
  out += "@weights\n";
  numbers(c.collating);
  out += "@ctrl\n";
  numbers(c.ctrl_letters);
  out += "@alt\n";
  numbers(c.alt_letters);
  // The printer table is optional, and without the directive it stays unset when the output is
  // parsed into new contents.
  if (c.printer) {
    out += "@printer\n";
    numbers(*c.printer);
  }
  return out;
}

}  // namespace zq
