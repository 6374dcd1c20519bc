/*
 * Writes text byte by byte into an EscapedSink, either as markup or between double quotes. The
 * long text forms step through a content stream with a ContentReader and treat runs, codes and
 * line breaks each in their own way. The markup forms switch the sink's output table on while they
 * write; the quoted forms leave it as it is.
 */
#include "reports/escaped_text.h"

#include <string>
#include <string_view>

#include "storage/content_stream.h"

namespace zq {
namespace {

// Sets the output table on for its own duration.
class TranslationOn {
 public:
  // Remembers the state it found and puts it back in the destructor, so early returns restore it
  // too. Copying is barred because a second destructor would set the table again.
  explicit TranslationOn(EscapedSink& sink) : sink_(sink), was_(sink.translation_on()) {
    sink_.set_translation_on(true);
  }
  ~TranslationOn() { sink_.set_translation_on(was_); }
  TranslationOn(const TranslationOn&) = delete;
  TranslationOn& operator=(const TranslationOn&) = delete;

 private:
  EscapedSink& sink_;
  bool was_;
};

constexpr size_t kAttributeBitsAt = 1;
constexpr size_t kAttributeStartsAt = 4;
constexpr uint8_t kBold = 1;

// A stream that begins with its end byte has no text; one holding just a line break does.
bool holds_text(const std::optional<std::span<const uint8_t>>& stream) {
  return stream && !stream->empty() && (*stream)[0] != kStreamEnd;
}

}  // namespace

void EscapedText::write(std::string_view s) {
  for (char c : s) sink_.emit(static_cast<uint8_t>(c));
}

void EscapedText::markup_char(uint8_t c) {
  if (c < 32) {
    write("&#" + std::to_string(c) + ";");
    return;
  }
  switch (c) {
    case '\'':
      write("&apos;");
      break;
    case '"':
      write("&quot;");
      break;
    case '&':
      write("&amp;");
      break;
    case '<':
      write("&lt;");
      break;
    case '>':
      write("&gt;");
      break;
    default:
      sink_.emit(c);
      break;
  }
}

void EscapedText::markup_string(std::span<const uint8_t> text) {
  TranslationOn on(sink_);
  for (uint8_t c : text) markup_char(c);
}

void EscapedText::markup_long_text(std::optional<std::span<const uint8_t>> stream) {
  // Stands before the test for text, so the table is switched even when nothing is written.
  TranslationOn on(sink_);
  if (!holds_text(stream)) return;
  ContentReader reader(*stream);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    switch (item.kind) {
      case ContentItem::Kind::kRun:
        for (uint8_t c : item.bytes) markup_char(c);
        break;
      case ContentItem::Kind::kCode: {
        const std::span<const uint8_t> d = item.bytes;
        // A code too short to say what it changes is left out too.
        if (d.size() <= kAttributeStartsAt || d[0] != kAttributeCodeKind) break;
        sink_.emit('<');
        if ((d[kAttributeStartsAt] & 1) == 0) sink_.emit('/');
        // Bits of exactly 1 give b; other values, 3 included, give the second letter.
        sink_.emit(d[kAttributeBitsAt] == kBold ? 'b' : static_cast<uint8_t>(letter_));
        sink_.emit('>');
        break;
      }
      case ContentItem::Kind::kLineBreak:
        write("<br />");
        sink_.end_line();
        break;
      case ContentItem::Kind::kEnd:
        break;
    }
  }
}

void EscapedText::quoted_chars(std::span<const uint8_t> text) {
  for (uint8_t c : text) {
    if (c == '"' || c == '\\') sink_.emit('\\');
    sink_.emit(c);
  }
}

void EscapedText::quoted_string(std::span<const uint8_t> text) {
  sink_.emit('"');
  quoted_chars(text);
  sink_.emit('"');
}

void EscapedText::quoted_long_text(std::optional<std::span<const uint8_t>> stream) {
  // Returns before the opening quote, so a field with no text leaves no empty pair.
  if (!holds_text(stream)) return;
  sink_.emit('"');
  ContentReader reader(*stream);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    if (item.kind == ContentItem::Kind::kRun) quoted_chars(item.bytes);
    // Two characters, a backslash and an n, not a line end: the value stays on one line.
    if (item.kind == ContentItem::Kind::kLineBreak) write("\\n");
  }
  sink_.emit('"');
}

}  // namespace zq
