/*
 * Checks the transaction text format from both sides: what append_quoted and transaction_number
 * write, and what TransactionReader makes of it. The value tests write a value, compare it with
 * the exact expected text and read it back; the reader tests start from input spelled out by hand,
 * so that an error shared by writer and reader cannot hide. The last ones cover long text, the
 * content stream of each kind of value, and damaged input.
 */
#include "exchange/transaction_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/transaction_values.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

// The span only points into `s`, so the string must outlive any reader made from it; the tests
// keep it in a named variable or in their case table.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string written_quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

TEST(TransactionValues, TextIsQuotedWithItsQuotesDoubledAndControlsEscaped) {
  // Control characters are written as a quote, a backslash and the character 64 higher: a tab is
  // 9, 9 + 64 = 73, which is "I"; a carriage return is 13 and becomes "M".
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"Smith", "\"Smith\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\tb", "\"a\"\\Ib\""},
      {"line\r", "\"line\"\\M\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written_quoted(c.text), c.written) << c.text;
    // Read back, the same text.
    const std::string item = "*1" + c.written + "**";
    // The reader starts at the separator, because items expects the position there, after the
    // panel item or index number.
    TransactionReader reader(bytes(item));
    std::vector<TransactionItem> items;
    ASSERT_TRUE(reader.items('*', items)) << item;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value.text, c.text);
    EXPECT_TRUE(items[0].value.plain);
  }
}

TEST(TransactionValues, NumbersAreWrittenPlainOrScaledAndReadBack) {
  const NationalSettings national;
  // The last two cases leave the plain form. 1.5 times 10^19 has 20 digits before the point, and
  // 1.25 times 10^-20 needs 22 places after it; both are over the 14 that the plain form allows.
  const struct {
    const char* number;  // as decimal_parse reads it
    int scale;           // times 10^scale
    std::string written;
  } cases[] = {
      {"12.5", 0, "12.5"}, {"-3", 0, "-3"},        {"0", 0, "0"},
      {"0.25", 0, "0.25"}, {"1.5", 19, "E19 1.5"}, {"1.25", -20, "E-20 1.25"},
  };
  for (const auto& c : cases) {
    PackedDecimal x = decimal_parse(c.number);
    if (c.scale != 0) decimal_scale(x, c.scale);
    EXPECT_EQ(transaction_number(x, national), c.written) << c.number;
    PackedDecimal back;
    ASSERT_TRUE(parse_transaction_number(c.written, national, back)) << c.written;
    EXPECT_EQ(decimal_compare(back, x), 0) << c.written;
  }
  PackedDecimal unused;
  // "E5" lacks the blank and number after the scale, "E 1" lacks the scale's digits, and "-" has
  // no digit at all.
  for (const char* bad : {"", "abc", "1.2.3", "12a", "E5", "E 1", "-"}) {
    EXPECT_FALSE(parse_transaction_number(bad, national, unused)) << bad;
  }
}

TEST(TransactionReader, ReadsTheItemsOfEachTransactionType) {
  // Written byte by byte as the format gives them: a created record, a
  // deleted one with its key, a changed one, a report run.
  const std::string file =
      "#C: 7\r\n=3=*1\"Smith\"*2\"12.5\"**\r\n"
      "#D: 2026/12/5 9:7:30 ANN\r\n=3=2+1\"Smith\"++\r\n"
      "#E: \r\n=3=2+1\"Smith\"++\r\n*2\"13\"**\r\n"
      "#R: \r\n=4=\r\n";
  TransactionReader reader(bytes(file));
  EXPECT_EQ(reader.header(), "#C: 7");
  EXPECT_EQ(reader.panel_item(), 3);
  std::vector<TransactionItem> fields;
  ASSERT_TRUE(reader.items('*', fields));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].field, 1);
  EXPECT_EQ(fields[0].value.text, "Smith");
  EXPECT_EQ(fields[1].field, 2);
  EXPECT_EQ(fields[1].value.text, "12.5");

  // The line end after the closing "**" is still unread here; header skips it before it reads the
  // line.
  EXPECT_EQ(reader.header(), "#D: 2026/12/5 9:7:30 ANN");
  EXPECT_EQ(reader.panel_item(), 3);
  EXPECT_EQ(reader.number(), 2);
  std::vector<TransactionItem> keys;
  ASSERT_TRUE(reader.items('+', keys));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].value.text, "Smith");

  EXPECT_EQ(reader.header(), "#E: ");
  EXPECT_EQ(reader.panel_item(), 3);
  EXPECT_EQ(reader.number(), 2);
  // items appends to the vector it is given. Without clearing, `fields` would still hold the two
  // values of the created record and end up with three.
  keys.clear();
  fields.clear();
  ASSERT_TRUE(reader.items('+', keys));
  ASSERT_TRUE(reader.items('*', fields));
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].value.text, "13");

  EXPECT_EQ(reader.header(), "#R: ");
  EXPECT_EQ(reader.panel_item(), 4);
  // Only the last line end is left, so header skips it, finds an empty line and reports the end of
  // the transactions.
  EXPECT_EQ(reader.header(), std::nullopt);
  EXPECT_TRUE(reader.at_end());
}

// Whether a quote ends the text depends only on the byte after it, so each case places a different
// byte there.
TEST(TransactionReader, QuotedTextEndsOnlyAtAQuoteBeforeBlankSeparatorOrLineEnd) {
  const struct {
    std::string item;
    std::string text;
  } cases[] = {
      // A doubled quote before the closing one: the text ends in a quote.
      {"*1\"ab\"\"\"**", "ab\""},
      // A separator inside the text does not end it.
      {"*1\"a*b+c\"**", "a*b+c"},
      // A quote before another character gives that character.
      {"*1\"a\"xb\"**", "axb"},
      // The line may end right after the value (LF only).
      {"*1\"ab\"\n**", "ab"},
  };
  for (const auto& c : cases) {
    TransactionReader reader(bytes(c.item));
    std::vector<TransactionItem> items;
    ASSERT_TRUE(reader.items('*', items)) << c.item;
    ASSERT_EQ(items.size(), 1u) << c.item;
    EXPECT_EQ(items[0].value.text, c.text) << c.item;
  }
}

TEST(TransactionReader, LongTextItemsBecomeAContentStream) {
  // Two runs with a line break between, then bold on and off around a
  // third run, as the writer puts them.
  const std::string item = "*8\"first\"\r\n CR \"second\"\r\n BF \"bold\"\r\n BO **";
  // The blanks around CR, BF and BO belong to no text: the reader skips them between items, and
  // only quoted blanks would reach the stream.
  TransactionReader reader(bytes(item));
  std::vector<TransactionItem> items;
  ASSERT_TRUE(reader.items('*', items));
  ASSERT_EQ(items.size(), 1u);
  const TransactionValue& v = items[0].value;
  EXPECT_FALSE(v.plain);
  const std::vector<uint8_t> expected = ContentWriter()
                                            .text("first")
                                            .line_break()
                                            .text("second")
                                            .attribute(1, true)
                                            .text("bold")
                                            .attribute(1, false)
                                            .finish();
  EXPECT_EQ(v.stream, expected);
}

TEST(TransactionReader, EveryValueGivesItsContentStream) {
  // A plain value keeps only its text; its stream is made when asked for.
  struct Case {
    const char* item;
    bool plain;
    std::vector<uint8_t> content;
  };
  // Plain means exactly one quoted run and nothing else. An empty pair of quotes is therefore
  // plain, while a field number with no value is not, though both give an empty stream.
  const std::vector<Case> cases = {
      {"*8\"one run\"**", true, ContentWriter().text("one run").finish()},
      {"*8\"\"**", true, ContentWriter().finish()},
      {"*8 **", false, ContentWriter().finish()},
      {"*8\"a\" \"b\"**", false, ContentWriter().text("a").text("b").finish()},
      {"*8 CR \"a\"**", false, ContentWriter().line_break().text("a").finish()},
      {"*8\"a\" CR \"b\" BF **", false,
       ContentWriter().text("a").line_break().text("b").attribute(1, true).finish()},
  };
  for (const Case& c : cases) {
    // The case holds only a char pointer. A string made inside the call to bytes would be gone
    // before the reader used it, so it gets a name here.
    const std::string item = c.item;
    TransactionReader reader(bytes(item));
    std::vector<TransactionItem> items;
    reader.items('*', items);
    // A damaged value is not added to the list, so this check would catch one although the result
    // of items is not looked at.
    ASSERT_EQ(items.size(), 1u) << c.item;
    EXPECT_EQ(items[0].value.plain, c.plain) << c.item;
    EXPECT_EQ(items[0].value.content(), c.content) << c.item;
  }
}

TEST(TransactionReader, DamagedItemsAreReportedNotSkippedSilently) {
  // In turn: the list has no closing "**", unknown characters follow the value, the field number
  // is missing, and the first separator is missing.
  for (const std::string item : {"*1\"a\"", "*1\"a\" ?? **", "*\"a\"**", "1\"a\"**"}) {
    TransactionReader reader(bytes(item));
    std::vector<TransactionItem> items;
    EXPECT_FALSE(reader.items('*', items)) << item;
  }
  // A line that is no header ends the transactions.
  const std::string junk = "\r\n  junk\r\n#C: \r\n";
  // header does not search on: the valid "#C:" line after the junk is not reached.
  TransactionReader reader(bytes(junk));
  EXPECT_EQ(reader.header(), std::nullopt);
}

}  // namespace
}  // namespace zq
