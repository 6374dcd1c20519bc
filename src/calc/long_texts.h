// Long texts that evaluations build (joins longer than a text, joins with
// line breaks or other long texts), and the builder of their content
// streams (storage/content_stream.h).
//
// The texts live until the next outermost evaluation starts, so that the
// result of an evaluation can be read after it returns. Their size is
// bounded: one text at most kMaxTextBytes (one object), all of them
// together kMaxTotalBytes; a join beyond that keeps its left part.

#ifndef ZQ_CALC_LONG_TEXTS_H_
#define ZQ_CALC_LONG_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

class ContentBuilder {
 public:
  static constexpr size_t kMaxBytes = 65534;  // and the end byte

  // Characters, merged into runs of at most 253.
  void chars(std::span<const uint8_t> text);
  void line_breaks(int n);
  // The items of another stream (its end byte and what follows it dropped).
  void stream(std::span<const uint8_t> content);
  // Removes blanks at the end of the text (up to a line break or a code).
  void trim_trailing_blanks();
  // The stream with its end byte; the builder is left empty.
  std::vector<uint8_t> finish();
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> trailing_runs_;  // length bytes of the runs at the end
};

// True when the stream holds no line break and no characters (none but
// blanks when `ignore_blanks`).
bool content_is_empty(std::span<const uint8_t> content, bool ignore_blanks);

// The stream as plain text of at most `max` characters: runs as they are,
// a line break as `line_break`, codes skipped. Returns the count written.
size_t content_plain_text(std::span<const uint8_t> content, uint8_t line_break, uint8_t* out,
                          size_t max);

class LongTextStore {
 public:
  static constexpr size_t kMaxTotalBytes = size_t{1} << 20;

  // The reference of a new text, or 0 when the store is full.
  uint32_t add(std::vector<uint8_t> content);
  // The text of a reference add() gave; empty for any other.
  std::span<const uint8_t> get(uint32_t reference) const;
  static bool is_own(uint32_t reference);
  void clear();

 private:
  std::vector<std::vector<uint8_t>> texts_;
  size_t count_ = 0;
  size_t total_ = 0;
};

}  // namespace zq

#endif  // ZQ_CALC_LONG_TEXTS_H_
