// Text values written escaped for another format.
//
// Markup form: the character entities of HTML and XML, control
// characters as numeric references, a long text's line breaks as
// "<br />" followed by the report's own line end, and bold or second
// attribute changes as tags:
//
//   character          written
//   0..31              &#N; (N in decimal, no leading zeros)
//   '  "  &  <  >      &apos; &quot; &amp; &lt; &gt;
//   any other          itself (through the output table while it is on)
//   bold on / off      <b> </b>
//   other attribute    <L> </L>, L the edition's second-attribute letter
//                      ("u" in zq26yu, "i" in zq26yi)
//
// Quoted form: between double quotes, with a backslash before every
// double quote and backslash; a long text's line breaks as \n and its
// attribute codes left out. A long-text field with no text writes nothing
// in either form, not even the quotes.

#ifndef ZQ_REPORTS_ESCAPED_TEXT_H_
#define ZQ_REPORTS_ESCAPED_TEXT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zq {

// Where escaped text goes: the routed character stream of a report.
class EscapedSink {
 public:
  virtual ~EscapedSink() = default;
  virtual void emit(uint8_t c) = 0;
  // The report's line end (which counts lines and pages).
  virtual void end_line() = 0;
  // The output character table for the file and console sides.
  virtual bool translation_on() const = 0;
  virtual void set_translation_on(bool on) = 0;
};

class EscapedText {
 public:
  // `second_letter` is the edition's markup letter for the second
  // attribute.
  EscapedText(EscapedSink& sink, char second_letter)
      : sink_(sink), letter_(second_letter) {}

  void markup_char(uint8_t c);
  void markup_string(std::span<const uint8_t> text);
  // `stream` is the field's content stream; nothing when the field holds
  // no text (no reference, or one outside the text file).
  void markup_long_text(std::optional<std::span<const uint8_t>> stream);
  void quoted_string(std::span<const uint8_t> text);
  void quoted_long_text(std::optional<std::span<const uint8_t>> stream);

 private:
  void write(std::string_view s);
  void quoted_chars(std::span<const uint8_t> text);

  EscapedSink& sink_;
  char letter_;
};

}  // namespace zq

#endif  // ZQ_REPORTS_ESCAPED_TEXT_H_
