/*
 * Checks both escaped forms against exact output strings, using a sink that records characters,
 * line ends and switches of the output table in one string. Since the marks stand among the text,
 * a comparison also proves the order of events. Streams are built with ContentWriter, and most
 * cases sit in tables run by a loop.
 */
#include "reports/escaped_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/content_stream.h"

namespace zq {
namespace {

// What reaches the stream: "|" marks a report line end, "[" and "]" the
// output table switched on and back off.
class RecordingSink final : public EscapedSink {
 public:
  void emit(uint8_t c) override { out += static_cast<char>(c); }
  void end_line() override { out += '|'; }
  bool translation_on() const override { return on_; }
  // Records changes only: setting the table to the state it already has leaves no mark.
  void set_translation_on(bool on) override {
    if (on != on_) out += on ? '[' : ']';
    on_ = on;
  }
  std::string out;

 private:
  bool on_ = false;
};

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A code of another kind than attributes (a field placeholder).
std::vector<uint8_t> with_other_code() {
  // Five bytes with an odd last one, so the code passes the length test and would open a tag if
  // its kind were not checked.
  return ContentWriter()
      .text("a")
      .code(std::vector<uint8_t>{'F', 3, 0, 0, 1})
      .text("b")
      .finish();
}

// Serves both forms: markup turns the attributes into tags, the quoted form must drop them and
// keep the text.
std::vector<uint8_t> with_attributes() {
  return ContentWriter()
      .text("Hello")
      .attribute(1, true)
      .text("big")
      .attribute(1, false)
      .line_break()
      .text("x")
      .attribute(2, true)
      .text("u")
      .attribute(2, false)
      .finish();
}

// The NUL case is built with a count because a plain literal would end at that character. The last
// row holds bytes from 32 up that must pass unchanged.
TEST(EscapedTextTest, MarkupStringsFromATable) {
  const struct {
    std::string text;
    std::string markup;
  } cases[] = {
      {"a<b&\"", "a&lt;b&amp;&quot;"},
      {"it's > 3", "it&apos;s &gt; 3"},
      {"\t", "&#9;"},
      {std::string(1, '\0') + "\x1f", "&#0;&#31;"},
      {" ?~\x7f\x82\xff", " ?~\x7f\x82\xff"},  // 32 and up, 128 and up: unchanged
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    EscapedText(sink, 'u').markup_string(bytes(c.text));
    EXPECT_EQ(sink.out, "[" + c.markup + "]") << c.text;
  }
}

// The first two rows share one stream and differ in the second attribute's letter, so bold must
// stay b in both. In the rows with breaks, the bar after each tag shows that the sink's own line
// end was called as well.
TEST(EscapedTextTest, MarkupLongTextsInBothEditions) {
  const struct {
    char letter;
    std::vector<uint8_t> stream;
    std::string markup;
  } cases[] = {
      {'u', with_attributes(), "[Hello<b>big</b><br />|x<u>u</u>]"},
      {'i', with_attributes(), "[Hello<b>big</b><br />|x<i>u</i>]"},
      {'u', with_other_code(), "[ab]"},
      // Underline as the editor writes it (66, bit 2, number 2, states 2 3
      // on and 3 2 off).
      {'u',
       ContentWriter()
           .code(std::vector<uint8_t>{66, 2, 2, 2, 3})
           .text("u")
           .code(std::vector<uint8_t>{66, 2, 2, 3, 2})
           .finish(),
       "[<u>u</u>]"},
      {'u', ContentWriter().text("1<2").line_break().line_break().finish(),
       "[1&lt;2<br />|<br />|]"},
      {'u', ContentWriter().finish(), "[]"},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    EscapedText(sink, c.letter).markup_long_text(c.stream);
    EXPECT_EQ(sink.out, c.markup);
  }
  RecordingSink none;
  EscapedText(none, 'u').markup_long_text(std::nullopt);
  EXPECT_EQ(none.out, "[]") << "no text: nothing but the table switched for the while";
}

TEST(EscapedTextTest, TheOutputTableIsPutBackAsItWas) {
  RecordingSink sink;
  sink.set_translation_on(true);
  // Drops the mark left by switching the table on, so that the expected x without brackets proves
  // the call neither switched it off nor on again.
  sink.out.clear();
  EscapedText(sink, 'u').markup_string(bytes("x"));
  EXPECT_EQ(sink.out, "x");
  EXPECT_TRUE(sink.translation_on());
}

TEST(EscapedTextTest, QuotedFormsFromATable) {
  RecordingSink s1;
  EscapedText(s1, 'u').quoted_string(bytes("He said \"hi\"\\"));
  EXPECT_EQ(s1.out, R"("He said \"hi\"\\")");
  RecordingSink s2;
  // An empty short text keeps its quotes, while an empty long text in the table below writes
  // nothing.
  EscapedText(s2, 'u').quoted_string({});
  EXPECT_EQ(s2.out, R"("")") << "an empty short text is still a value";

  const struct {
    std::vector<uint8_t> stream;
    std::string quoted;
  } cases[] = {
      {ContentWriter().text("one").line_break().text("two").finish(), R"("one\ntwo")"},
      {with_attributes(), R"("Hellobig\nxu")"},
      {ContentWriter().text("a\"b\\").finish(), R"("a\"b\\")"},
      {ContentWriter().finish(), ""},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    // The letter has no effect here, as the quoted form writes no tags.
    EscapedText(sink, 'i').quoted_long_text(c.stream);
    EXPECT_EQ(sink.out, c.quoted);
  }
  RecordingSink none;
  EscapedText(none, 'u').quoted_long_text(std::nullopt);
  EXPECT_EQ(none.out, "");
}

}  // namespace
}  // namespace zq
