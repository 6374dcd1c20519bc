// The stored form of every long text (screens and short texts of the
// system file, panel screen texts, long-text field values, report bodies,
// calculation sources, help texts):
//
//   first byte  meaning                                   bytes
//   0           end of the text                           1
//   1..253 = n  a run of n characters follows             n + 1
//   254         embedded code: length L, then L data      L + 2
//   255         line break                                1
//
// Embedded code data: byte 0 is the kind. Kind 66 ("B") is a character
// attribute change of five bytes: the kind, the attribute bit (1 bold,
// 2 underline, 4 the third attribute), the attribute number a (1, 2, 3)
// and two state numbers, 2(a-1) and 2(a-1)+1, the odd one last when the
// attribute starts: bold on is 66,1,1,0,1 and off 66,1,1,1,0, underline
// on 66,2,2,2,3 and off 66,2,2,3,2. Texts written before kept every
// attribute with bold's numbers (66,bits,1,0,1 and 66,bits,1,1,0); they
// are still read. Other kinds are field placeholders taking data byte 1
// columns.
//
// Key building and pattern matching read only the characters and line
// breaks (walk_content_stream); the screens and the calculation sources
// read the codes too (ContentReader).

#ifndef ZQ_STORAGE_CONTENT_STREAM_H_
#define ZQ_STORAGE_CONTENT_STREAM_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

inline constexpr uint8_t kStreamEnd = 0;
inline constexpr uint8_t kStreamMaxRun = 253;
inline constexpr uint8_t kStreamCode = 254;
inline constexpr uint8_t kStreamLineBreak = 255;
inline constexpr uint8_t kAttributeCodeKind = 66;

inline constexpr int kAttributeCount = 3;  // bold, underline, the third

// The data of the code that switches attribute a (1 bold, 2 underline,
// 3 the third attribute) on or off.
std::array<uint8_t, 5> attribute_code_data(int attribute, bool on);

// What an attribute code in either stored form switches; nothing for any
// other code.
struct AttributeChange {
  uint8_t bits = 0;
  bool on = false;
};
std::optional<AttributeChange> attribute_change(std::span<const uint8_t> data);

struct ContentItem {
  enum class Kind { kEnd, kRun, kCode, kLineBreak };
  Kind kind = Kind::kEnd;
  std::span<const uint8_t> bytes;  // the characters of a run, the data of a code
};

// Reads items one after another; a stream cut short reads as ended.
class ContentReader {
 public:
  explicit ContentReader(std::span<const uint8_t> stream) : stream_(stream) {}
  ContentItem next();
  size_t position() const { return at_; }
  void seek(size_t position) { at_ = position; }
  bool at_end() const { return at_ >= stream_.size() || stream_[at_] == kStreamEnd; }

 private:
  std::span<const uint8_t> stream_;
  size_t at_ = 0;
};

// Calls visit(run, false) for each run of characters and visit({}, true)
// for each line break, in order, while visit returns true. Embedded codes
// are skipped; a stream cut short ends where it is cut.
template <typename Visit>
void walk_content_stream(std::span<const uint8_t> stream, Visit visit) {
  ContentReader reader(stream);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    if (item.kind == ContentItem::Kind::kCode) continue;
    const bool line_break = item.kind == ContentItem::Kind::kLineBreak;
    if (!visit(line_break ? std::span<const uint8_t>() : item.bytes, line_break))
      return;
  }
}

// Builds a stream.
class ContentWriter {
 public:
  // Characters, split into runs of at most 253.
  ContentWriter& text(std::span<const uint8_t> chars);
  ContentWriter& text(std::string_view chars);
  ContentWriter& line_break();
  ContentWriter& code(std::span<const uint8_t> data);
  // An attribute change: bits 1 bold, 2 underline, 4 the third attribute;
  // one code for each bit set, closed in the reverse order of opening.
  ContentWriter& attribute(uint8_t bits, bool on);
  // A field placeholder `width` columns wide with the given kind and data.
  ContentWriter& placeholder(uint8_t kind, uint8_t width);
  // The stream with its end byte.
  std::vector<uint8_t> finish();

 private:
  std::vector<uint8_t> bytes_;
};

// Text with codes in braces, as the schema and test forms write streams:
// a newline is a line break, "{{" a brace, other characters plain text.
// `code` is handed the text from each other "{" on; it answers how many
// characters its code took (0: the "{" is a plain character), writing the
// code through `writer()`, which first ends the text run before it, or
// sets `error`, which ends the reading. Answers the stream, or the error.
class BracedCodeOutput {
 public:
  ContentWriter& writer();
  std::string error;

 private:
  friend struct BracedText stream_from_braced_text(
      std::string_view,
      const std::function<size_t(std::string_view, BracedCodeOutput&)>&);
  ContentWriter writer_;
  std::string run_;
};
struct BracedText {
  std::vector<uint8_t> stream;  // empty on an error
  std::string error;
};
BracedText stream_from_braced_text(
    std::string_view text,
    const std::function<size_t(std::string_view from_brace, BracedCodeOutput& out)>&
        code);

}  // namespace zq

#endif  // ZQ_STORAGE_CONTENT_STREAM_H_
