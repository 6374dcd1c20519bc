/*
 * Checks the evaluator from the source of a calculation to its printed result. Most tests compile
 * and run short calculations through one fixture, which also supplies the fields, report
 * variables, clock and messages they use. Since a fixture's evaluator serves many calculations in
 * a row, anything one of them left behind could show in the next. Two field sources defined here
 * re-enter the evaluator or fail during a read, to test nesting and unwinding. The limits of the
 * value stack and malformed code are tested below the compiler, with direct pushes and byte code
 * put together by hand, and the last test goes through the object stores.
 */
#include "calc/evaluator.h"

#include <gtest/gtest.h>

#include "calc/byte_code.h"
#include "calc/calc_test_util.h"
#include "calc/compile_calculation.h"
#include "platform/control.h"
#include "storage/storage.h"
#include "values/number_format.h"

namespace zq {
namespace {

using testing::CalcFixture;

struct Case {
  const char* source;
  const char* value;
};

// Runs the cases in order on the same fixture. A mismatch names its source and the remaining cases
// still run.
void expect_values(CalcFixture& f, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(f.run(c.source), c.value) << c.source;
}

// Powers group from the left and the sign binds before them: 2^3^2 is 8^2 = 64 and -2^2 is (-2)^2
// = 4. NOT takes in a comparison but not an AND: not 1 = 2 is not (1 = 2), while not 0 and 0 is
// (not 0) and 0. Dividing by zero gives 0, a remainder by zero gives the left operand, and a
// remainder keeps the sign of the left operand. The long product, exactly 121932631112635269, is
// rounded to 14 digits.
TEST(Evaluator, OperatorsAndTheirGrouping) {
  CalcFixture f;
  expect_values(f, {
      {"1 + 2 * 3", "7"},
      {"-2^2", "4"},
      {"2^3^2", "64"},
      {"2^-2", "0.25"},
      {"0^0", "0"},
      {"-2/3", "-0.66666666666667"},
      {"123456789 * 987654321", "121932631112640000"},
      {"1/4", "0.25"},
      {"1 / 0", "0"},
      {"7 // 3", "1"},
      {"-7 // 3", "-1"},
      {"2 // 5", "2"},
      {"7 // 0", "7"},
      {"10 - 4 - 3", "3"},
      {"(1 + 2) * 3", "9"},
      {"not 1 = 2", "1"},
      {"not 0 and 0", "0"},
      {"1 < 2 = 1", "1"},
      {"'12' + 1", "13"},
      {"5 = '5'", "1"},
      {"'5' = 5", "1"},
  });
}

// OR gives 1 when its left operand is true, not that operand, so 3 or 0 is 1. AND gives 0 when its
// left operand is false. Otherwise both give the right operand unchanged, even a text. A text of
// blanks counts as false.
TEST(Evaluator, ShortCircuitAndOr) {
  CalcFixture f;
  f.fields.set_number(1, "5");
  expect_values(f, {
      {"0 or 0", "0"},
      {"0 or 7", "7"},  // the right operand is the result
      {"3 or 0", "1"},
      {"0 and 1", "0"},
      {"2 and 9", "9"},
      {"0 or 0 or 1", "1"},
      {"'x' and 'y'", "y"},
      {"' ' or 0", "0"},
  });
  // The results would be the same if {1}, which holds 5, were read, so only the count of reads
  // shows that the right operands were skipped.
  f.fields.reads = 0;
  EXPECT_EQ(f.run("1 or {1} or {1}"), "1");
  EXPECT_EQ(f.fields.reads, 0) << "a true first operand jumps past the whole chain";
  EXPECT_EQ(f.run("0 and {1} and {1}"), "0");
  EXPECT_EQ(f.fields.reads, 0);
}

// An IF without ELSE and a choice without a matching case give an empty result, and so does
// SELECTED outside a choice. In the case with 10 + 2, the selector 2 yields 100 and the addition
// follows, giving 110; a selector of 12 would match nothing. In the nested case the inner choice
// gives 5 and the outer selector adds 1, making 6; had the inner selector stayed in force, the sum
// would be 10.
TEST(Evaluator, IfClausesAndChoices) {
  CalcFixture f;
  expect_values(f, {
      {"if 1 then 'a' else 'b' endif", "a"},
      {"if 0 then 'a' else 'b' endif", "b"},
      {"if 0 then 'a' endif", ""},
      {"if 'x' then 1 else 2 endif", "1"},
      {"if '   ' then 1 else 2 endif", "2"},
      {"If 1 tHeN 'y' eNdIf", "y"},
      {"2 choose case selected = 1 gives 'one' endcase case selected = 2 gives 'two' endcase "
       "otherwise 'many' endchoose",
       "two"},
      {"9 choose case selected = 1 gives 'one' endcase otherwise 'many' endchoose", "many"},
      {"9 choose case selected = 1 gives 'one' endcase 'default' endchoose", "default"},
      {"9 choose case selected = 1 gives 'one' endcase endchoose", ""},
      // The selector is the operand just before CHOOSE: b, not a + b.
      {"10 + 2 choose case selected = 2 gives 100 endcase endchoose", "110"},
      // Nested choices each see their own selector, and the outer one's
      // comes back after the inner one ends.
      {"1 choose case selected = 1 gives (5 choose otherwise selected endchoose) + selected "
       "endcase endchoose",
       "6"},
      {"selected", ""},
      // A value that pushes nothing leaves the choice in order.
      {"1 choose otherwise ignore[2] endchoose", ""},
  });
}

// A single argument comes back with its sign. Texts are compared as texts, and the one chosen
// keeps its own case.
TEST(Evaluator, MinimumAndMaximum) {
  CalcFixture f;
  expect_values(f, {
      {"min[7]", "7"},
      {"max[7]", "7"},
      {"min[-7]", "-7"},
      {"max[-7]", "-7"},
      {"min[3; 1]", "1"},
      {"max[3; 1; 4; 1; 5]", "5"},
      {"min['b'; 'A'; 'c']", "A"},
      {"max['b'; 'A'; 'c']", "c"},
      {"min['x']", "x"},
  });
}

// Two texts are equal when one is the beginning of the other, whichever side the shorter is on,
// with case and trailing blanks ignored. The empty text is the exception: it equals only blanks
// and sorts before 'a', although it begins every text.
TEST(Evaluator, TextComparisonsUseCollationAndThePrefixRule) {
  CalcFixture f;
  expect_values(f, {
      {"'SMITH' = 'SMITHSON'", "1"},
      {"'smith' = 'SMITHSON'", "1"},
      {"'SMITHSON' = 'SMITH'", "1"},
      {"'SMITH' = 'SMYTH'", "0"},
      {"'abc' < 'ABD'", "1"},
      {"'' < 'a'", "1"},
      {"'a' < ''", "0"},
      {"'' = '   '", "1"},
      {"'ab  ' = 'AB'", "1"},
  });
}

// A number after a text stands for that many line breaks, at most ten, so 'a' 20 gives ten. A
// number in front of a text adds nothing. A plain join keeps trailing blanks, while TEXT drops
// them.
TEST(Evaluator, JoinsOfTextsNumbersAndLineBreaks) {
  CalcFixture f;
  const std::string eighty(80, 'y');
  expect_values(f, {
      {"'ab' 'cd'", "abcd"},
      {"'a  ' 'b'", "a  b"},
      {"text['a  '] 'b'", "ab"},
      {"'a' 2 'b'", "a\n\nb"},
      {"'a' 0 'b'", "ab"},
      {"'a' 20", "a\n\n\n\n\n\n\n\n\n\n"},
      {"text[3]", "\n\n\n"},
      {"text[0]", ""},
      {"5 'x'", "x"},
      {"'' 'x'", "x"},
  });
  EXPECT_EQ(f.run("'" + eighty + "' 'z'"), eighty + "z");
  const CompileResult c = f.compile("'" + std::string(40, 'a') + "' '" + std::string(39, 'b') + "'");
  EXPECT_EQ(f.evaluator.evaluate(c.code).type, CalcType::kText) << "79 characters stay a text";
  // One character more than the join above, and the result changes its type: the step lies between
  // 79 and 80 characters.
  const CompileResult d = f.compile("'" + std::string(40, 'a') + "' '" + std::string(40, 'b') + "'");
  EXPECT_EQ(f.evaluator.evaluate(d.code).type, CalcType::kLongText);
  // A long text read as text is its first 80 characters.
  EXPECT_EQ(f.run("length['" + eighty + "' 'zz']"), "80");
}

// ROUND goes to the nearest multiple of its second argument, and halves go up, not away from zero:
// 1250 becomes 1300 but -1250 becomes -1200. SQRT ignores the sign, and LN of 0 gives -990 rather
// than an error. Some EXP, LN and power results are rounded to nine decimals first, so that their
// last digits do not decide the test.
TEST(Evaluator, NumberFunctions) {
  CalcFixture f;
  expect_values(f, {
      {"round[1234; 100]", "1200"},
      {"round[1250; 100]", "1300"},
      {"round[-1250; 100]", "-1200"},
      {"round[2.5; 1]", "3"},
      {"round[-2.5; 1]", "-2"},
      {"round[1234.5678; 0.01]", "1234.57"},
      {"round[5; 0]", "0"},
      {"round['x'; 5]", "x"},
      {"round[0; 5]", "0"},
      {"round[5; 'x']", ""},
      {"abs[-3.5]", "3.5"},
      {"sqrt[16]", "4"},
      {"sqrt[-16]", "4"},
      {"sqrt[0]", "0"},
      {"sqrt[2]", "1.4142135623731"},
      {"sqrt[0.0004]", "0.02"},
      {"ln[1]", "0"},
      {"ln[0]", "-990"},
      {"exp[0]", "1"},
      {"exp[1]", "2.718281828459"},
      {"round[ln[exp[2]]; 0.000000001]", "2"},
      {"round[ln[1000]; 0.000000001]", "6.907755279"},
      {"round[2^0.5; 0.000000001]", "1.414213562"},
      {"value[5] + num[6] + same[7]", "18"},
      {"ignore[5]", ""},
  });
}

// Day 1 is 2 March 1900, a Friday, so weekday[1] is 5 and a year of 0 is taken as 1900. Weekdays
// count from Monday as 1: in June 2024 the first Monday is the 3rd and the last Friday the 28th. A
// day that does not exist, such as 31 February, gives 0, and the year of day 0 is 0 as well.
TEST(Evaluator, DateFunctions) {
  CalcFixture f;
  expect_values(f, {
      {"weekday[1]", "5"},
      {"weekday[date[15; 6; 2024]]", "6"},
      {"day[monthend[date[10; 2; 2024]]]", "29"},
      {"day[monthend[date[10; 2; 2023]]]", "28"},
      {"monthend[date[1; 12; 2078]]", "65319"},
      {"day[monthstart[date[17; 5; 1999]]]", "1"},
      {"year[date[15; 6; 1999]] * 100 + month[date[15; 6; 1999]]", "199906"},
      {"day[firstweekday[1; date[15; 6; 2024]]]", "3"},
      {"day[lastweekday[5; date[15; 6; 2024]]]", "28"},
      {"date[31; 2; 2024]", "0"},
      {"date[2; 3; 0]", "1"},
      {"year[0]", "0"},
  });
  f.env.set_local_time({2024, 6, 15, 13, 30, 5, 0});
  EXPECT_EQ(f.run("today = date[15; 6; 2024]"), "1");
  // The time is in seconds since midnight: 13 * 3600 + 30 * 60 + 5 = 48605.
  EXPECT_EQ(f.run("now"), "48605");
}

// MID with a start of 0 takes the characters from the end, and with a length of 0 still gives one.
// WORD treats a run of separators as one, so the comma pair and blank before three do not make an
// empty word, and word 0 is the first. MATCHES must cover the whole text: 'ABC' fails against
// 'ABCD', although the = operator would call them equal. The '|' joined after the U5 result makes
// its padding visible.
TEST(Evaluator, TextFunctions) {
  CalcFixture f;
  expect_values(f, {
      {"mid['ABCDEF'; 0; 3]", "DEF"},
      {"mid['ABCDEF'; 5; 9]", "EF"},
      {"mid['ABCDEF'; 9; 2]", ""},
      {"mid['ABCDEF'; 2; 0]", "B"},
      {"word['one, two,, three four'; ' ,'; 3]", "three"},
      {"word['one two'; ' '; 0]", "one"},
      {"word['one two'; ' '; 3]", ""},
      {"trim['ab  '] 'c'", "abc"},
      {"length['ab  ']", "2"},
      {"lower['ABC xyz']", "abc xyz"},
      {"capitalize['hello big world']", "Hello Big World"},
      {"matches['SMITHSON'; 'smi*']", "1"},
      {"matches['ABC'; 'A?C']", "1"},
      {"matches['ABD'; 'A?C']", "0"},
      {"matches['ABC'; 'ABCD']", "0"},
      {"matches['ABC  '; 'abc']", "1"},
      {"matches['A*B'; '|#!A*#']", "1"},
      {"format['A5'; 'abcdefg']", "abcde"},
      {"format['U5'; 'ab'] '|'", "AB   |"},
      {"read['G-ZZZ9.99'; '12.50'] + 1", "13.5"},
      {"read['A3'; 'abcdef']", "abc"},
  });
  // Code page 437: Ä (0x8E) is the upper case of ä (0x84).
  EXPECT_EQ(f.run("lower['\x8E']"), "\x84");
  Picture p = picture_parse("G-ZZZ9.99", f.conventions.national);
  // The expected text comes from format_number itself, so this checks that the picture and value
  // reach it intact, not what the picture looks like when filled.
  EXPECT_EQ(f.run("format['G-ZZZ9.99'; 12.5]"), format_number(decimal_parse("12.5"), p));
  // Must precede the unusable picture, to show that the message found afterwards came from that
  // one alone.
  EXPECT_TRUE(f.messages.texts.empty());
  EXPECT_EQ(f.run("format['Q'; 1]"), "");
  EXPECT_EQ(f.messages.texts, std::vector<int>{CalcEvaluator::kUnusablePictureText});
  f.evaluator.set_identity("ST7", "ANNA");
  EXPECT_EQ(f.run("station[0] '/' station[1] '/' station[2]"), "ST7/ANNA/");
}

// The order of the arguments differs from function to function. With an interest of 0 the results
// are plain sums: fv[0; 100; 10; 5; 0] is -(100 + 10 * 5) = -150, and pmt[0; 100; 5; 50; 0] is
// -(100 + 50) / 5 = -30. The result has the opposite sign to the amounts it balances. A last
// argument of 1 puts payments at the start of each period, which raises the rate in the example
// from 0.029229 to 0.035032.
TEST(Evaluator, MoneyFunctions) {
  CalcFixture f;
  expect_values(f, {
      {"fv[0; 100; 10; 5; 0]", "-150"},
      {"pmt[0; 100; 5; 50; 0]", "-30"},
      {"pv[0; 10; 5; 50; 0]", "-100"},
      {"nper[0; 100; -10; 0; 0]", "10"},
      {"round[fv[0.01; -1000; 0; 12; 0]; 0.01]", "1126.83"},
      {"round[pmt[0.01; 1000; 12; 0; 0]; 0.01]", "-88.85"},
      {"round[pv[0.01; -88.85; 12; 0; 0]; 0.01]", "1000.01"},
      {"round[nper[0.01; 1000; -100; 0; 0]; 0.01]", "10.59"},
      {"round[rate[1000; -100; 12; 0; 0]; 0.000001]", "0.029229"},
      {"round[rate[1000; 0; 10; -2000; 0]; 0.000001]", "0.071773"},
      {"round[rate[0; -100; 10; 1200; 0]; 0.000001]", "0.03989"},
      {"round[rate[1000; -100; 12; 0; 1]; 0.000001]", "0.035032"},
      {"rate[0; 0; 10; 100; 0]", "0"},
      {"rate[1000; -2000; 1; 0; 0]", "0"},
  });
}

TEST(Evaluator, FieldsAndReportVariables) {
  CalcFixture f;
  f.fields.set_number(1, "2.5");
  f.fields.set_text(2, "Smith     ");
  // The field holds only the number 77; the content itself is looked up under that number. In
  // comparisons its line break counts as a blank, as the case with 'first second' shows.
  f.fields.values[3].set_long_text(77);
  f.fields.long_texts[77] = ContentWriter().text("first").line_break().text("second").finish();
  // Longer than the 80 characters a text function takes, so its LENGTH below is 80.
  f.report.values[12].set_text(std::string(100, 'r'));
  expect_values(f, {
      {"{1} * 2", "5"},
      {"{2} 'x'", "Smith     x"},
      {"text[{2}] 'x'", "Smithx"},
      {"{3}", "first\nsecond"},
      {"{3} = 'first second'", "1"},
      {"matches[{3}; '*second']", "1"},
      {"{9} 'x'", "x"},
      {"RV12 = rv12", "1"},
      {"length[RV12]", "80"},
      {"RV13 'x'", "x"},
  });
}

// A number can arrive as an integer with a count of decimals, and it must act like any other: 1234
// with 2 decimals is 12.34, doubled 24.68. As text, -1275 with 2 decimals is written -12.75, whose
// first four characters are -12. with the point.
TEST(Evaluator, NumbersHandedOverAsIntegersWithDecimals) {
  CalcFixture f;
  f.fields.values[1].set_number(-1275, 2);  // -12.75 as a record holds it
  f.report.values[4].set_number(1234, 2);
  // Decimals beyond the limits of the form, as a faulty source might give.
  CalcValue& faulty = f.fields.values[2];
  // Filled in byte by byte rather than through set_number, to give a count of 100 decimals. The
  // evaluator takes such a number as 0, so adding 1 gives 1.
  faulty.type = CalcType::kScaledNumber;
  faulty.length = PackedDecimal::kSize;
  put_scaled_number(faulty.bytes.data(), {5, 100});
  expect_values(f, {
                       {"{1}", "-12.75"},
                       {"{1} * 4", "-51"},
                       {"mid[{1}; 1; 4]", "-12."},
                       {"abs[{1}] > 12.7", "1"},
                       {"RV4 * 2", "24.68"},
                       {"{2}", "0"},
                       {"{2} + 1", "1"},
                   });
}

// The second argument of evaluate chooses what fills the buffer behind the result, up to its last
// byte: 0 for blanks, 1 for zero bytes. TRUTH takes any number but zero as true, including
// negatives and 0.001, and any text that is not empty or blank. Code of no bytes at all gives an
// empty text.
TEST(Evaluator, ResultBufferFillAndTruth) {
  CalcFixture f;
  const CompileResult c = f.compile("'ab'");
  const CalcResult& blanks = f.evaluator.evaluate(c.code, 0);
  EXPECT_EQ(blanks.length, 2);
  EXPECT_EQ(blanks.buffer[2], ' ');
  EXPECT_EQ(blanks.buffer[511], ' ');
  const CalcResult& zeros = f.evaluator.evaluate(c.code, 1);
  EXPECT_EQ(zeros.buffer[2], 0);
  EXPECT_TRUE(f.evaluator.truth(zeros));
  for (const char* source : {"0", "''", "'   '", "'' 0"}) {
    EXPECT_FALSE(f.evaluator.truth(f.evaluator.evaluate(f.compile(source).code))) << source;
  }
  for (const char* source : {"-1", "'a'", "'a' 1", "0.001"}) {
    EXPECT_TRUE(f.evaluator.truth(f.evaluator.evaluate(f.compile(source).code))) << source;
  }
  const CalcResult& none = f.evaluator.evaluate({});
  EXPECT_EQ(none.length, 0);
  EXPECT_EQ(none.type, CalcType::kText);
}

// Field n is derived: its calculation reads field n + 1 and adds one;
// field `last` is a plain number.
class DerivedChain final : public CalcFields {
 public:
  DerivedChain(CalcFixture& f, int last) : f_(f), last_(last) {}
  // Runs while the evaluator is in the middle of the calculation that asked for the field, and
  // starts another on the same evaluator, so each derived field adds one level of nesting. The
  // second byte of the path is the field number.
  bool field_value(std::span<const uint8_t> path, CalcValue& out) override {
    const int n = path[1];
    if (n == last_) {
      out.set_number(decimal_from_int32(100, 0));
      return true;
    }
    const CompileResult c = f_.compile("{" + std::to_string(n + 1) + "} + 1");
    const CalcResult& r = f_.evaluator.evaluate(c.code);
    // A result that is not a number counts as 0, so the chain above it can still be added up.
    out.set_number(r.is_number() ? r.number() : PackedDecimal{});
    return true;
  }
  std::vector<uint8_t> long_text(uint32_t) override { return {}; }

 private:
  CalcFixture& f_;
  int last_;
};

// With a last field of 14, field 13 is 101 and so on down to field 2 with 112, and the outer
// addition makes 113. With 15, the evaluation for field 14 is the one too many and gives 0, so
// field 13 is 1, field 2 is 12 and the result 13. The nesting must be back at 0 afterwards, or
// later calculations would reach the limit early.
TEST(Evaluator, ThirteenNestedEvaluationsAndNoMore) {
  CalcFixture f;
  // Thirteen evaluations: the outer one and the derived fields 2 to 13.
  DerivedChain thirteen(f, 14);
  f.evaluator.set_fields(&thirteen);
  EXPECT_EQ(f.run("{2} + 1"), "113");
  EXPECT_TRUE(f.messages.screens.empty());
  // Fourteen: the last one shows screen 272 and gives 0.
  DerivedChain fourteen(f, 15);
  f.evaluator.set_fields(&fourteen);
  EXPECT_EQ(f.run("{2} + 1"), "13");
  EXPECT_EQ(f.messages.screens, std::vector<int>{CalcEvaluator::kNestingLimitScreen});
  EXPECT_EQ(f.evaluator.nesting(), 0);
  EXPECT_EQ(f.run("1 + 1"), "2");
}

// A nested evaluation keeps the outer one's values and choice below its
// own, and the outer one goes on with them afterwards.
TEST(Evaluator, NestedEvaluationsKeepTheOuterStack) {
  CalcFixture f;
  DerivedChain chain(f, 4);
  f.evaluator.set_fields(&chain);
  EXPECT_EQ(f.run("7 choose otherwise selected + {2} endchoose"), "109");
  EXPECT_EQ(f.run("{2} + (7 choose otherwise selected + {2} endchoose) * 1000"), "109102");
}

// A numbered error raised while a field is read (a storage error, say)
// leaves the evaluator ready for the next evaluation.
class FailingFields final : public CalcFields {
 public:
  // Leaves by the exception that error_abort throws, so there is no value to return.
  bool field_value(std::span<const uint8_t>, CalcValue&) override { error_abort(23); }
  std::vector<uint8_t> long_text(uint32_t) override { return {}; }
};

// The error strikes inside an open choice, one level deep. Afterwards the level must be 0 again,
// and the next choice must see its own selector, 2, to give 6. The working fields are put back
// first, as the failing ones would throw again.
TEST(Evaluator, AnErrorWhileReadingAFieldUnwindsTheNesting) {
  CalcFixture f;
  FailingFields failing;
  f.evaluator.set_fields(&failing);
  const CompileResult c = f.compile("1 choose otherwise {1} endchoose");
  EXPECT_THROW(f.evaluator.evaluate(c.code), ErrorAbort);
  EXPECT_EQ(f.evaluator.nesting(), 0);
  f.evaluator.set_fields(&f.fields);
  EXPECT_EQ(f.run("2 choose otherwise selected * 3 endchoose"), "6");
}

// Each item takes two bytes besides its data, so 255 and 253 characters use 257 + 255 = 512 bytes
// and fill the stack. Even an empty text is then refused, for want of its two bytes. Popping an
// empty stack gives an empty text.
TEST(Evaluator, AFullValueStackDropsWhatDoesNotFit) {
  ValueStack stack;
  const uint8_t data[255] = {};
  EXPECT_TRUE(stack.push(CalcType::kText, data, 255));
  EXPECT_TRUE(stack.push(CalcType::kText, data, 253));
  EXPECT_EQ(stack.top(), 512);
  EXPECT_FALSE(stack.push(CalcType::kText, data, 0));
  EXPECT_EQ(stack.pop(0).length, 253);
  EXPECT_EQ(stack.pop(0).length, 255);
  const ValueStack::Item empty = stack.pop(0);
  EXPECT_EQ(empty.type, CalcType::kText);
  EXPECT_EQ(empty.length, 0);
  // Through calculations: two fields of 255 characters do not fit at once,
  // so the comparison meets an empty text on its left.
  CalcFixture f;
  f.fields.set_text(1, std::string(200, 'f'));
  f.fields.set_text(2, std::string(255, 'f'));
  // The two items would need 2 * 257 = 514 bytes, so the second is dropped. With 200 characters,
  // two items take only 404.
  EXPECT_EQ(f.run("{1} = {1}"), "1");
  EXPECT_EQ(f.run("{2} = {2}"), "0");
}

// The texts take 257 and 243 bytes and the number 7 takes 10, 510 of 512 in all, so another number
// of 10 bytes cannot fit.
TEST(Evaluator, AnOperandThatDoesNotFitIsNotTakenByTheNextOperation) {
  // Two texts and the number 7 leave no room for one more number, so the
  // 2 after it (a literal, then a field) is dropped and the multiplication
  // takes the 7 and the text below it ("5"): 35, not 14.
  CalcFixture f;
  f.fields.set_text(1, std::string(255, 'f'));
  f.fields.set_text(2, "5" + std::string(240, ' '));
  f.fields.set_number(3, "2");
  // A field operation is followed by the length of its path and then the path, here two bytes
  // ending in the field number.
  std::vector<uint8_t> prefix = {kOpField, 2, 1, 1,  // {1}
                                 kOpField, 2, 1, 2,  // {2}
                                 kOpNumberLiteral};
  const PackedDecimal seven = decimal_from_int32(7, 0), two = decimal_from_int32(2, 0);
  prefix.insert(prefix.end(), seven.bytes.begin(), seven.bytes.end());
  std::vector<uint8_t> with_literal = prefix;
  with_literal.push_back(kOpNumberLiteral);
  with_literal.insert(with_literal.end(), two.bytes.begin(), two.bytes.end());
  std::vector<uint8_t> with_field = prefix;
  with_field.insert(with_field.end(), {kOpField, 2, 1, 3});
  for (std::vector<uint8_t> code : {with_literal, with_field}) {
    code.insert(code.end(), {kOpMultiply, kOpEnd});
    EXPECT_EQ(testing::printed(f.evaluator, f.evaluator.evaluate(code)), "35");
  }
}

// Code is checked as it runs: a literal, path or jump that leaves the code, or an unknown
// operation, ends with an empty result and last_refused set. A missing operand is different, since
// it is read as an empty text and the code is not refused.
TEST(Evaluator, BadByteCodeIsRefused) {
  CalcFixture f;
  const std::vector<std::vector<uint8_t>> bad = {
      {kOpTextLiteral, 5, 'a'},               // the literal runs past the end
      {kOpNumberLiteral, 0x41, 0x10},         // so does the number
      {kOpJump, 10, 0, kOpEnd},               // a jump beyond the end
      {kOpField, 3, 1},                       // a path beyond the end
      {kOpAnd},                               // no offset
      {83},                                   // no such operation
      {200, kOpEnd},
  };
  for (const std::vector<uint8_t>& code : bad) {
    const CalcResult& r = f.evaluator.evaluate(code);
    // Converted to int so that a failure prints the operation's number and not a character.
    EXPECT_TRUE(f.evaluator.last_refused()) << int(code[0]);
    EXPECT_EQ(r.length, 0);
  }
  // Operations on an empty stack take empty texts.
  const std::vector<uint8_t> lonely = {kOpAdd, kOpChoiceEnd, kOpSelector, kOpJoin, kOpEnd};
  f.evaluator.evaluate(lonely);
  EXPECT_FALSE(f.evaluator.last_refused());
}

// The source lies in the text store and the compiled code goes to the structure store, each known
// by a number. Compiling returns the number of the code, or 0 when there is none to run: after an
// error, for a blank source and for source 0. Evaluating code 0 gives an empty result.
TEST(Evaluator, StoredCodeObjects) {
  MemoryEnv env;
  QuietNotices notices(env);
  Storage storage(env, notices);
  storage.files().register_file(kStructureFileNumber, "/t.str", 32);
  storage.files().register_file(kTextFileNumber, "/t.txx", 32);
  // Both files must be open before anything is stored, so the test stops here if either fails.
  ASSERT_TRUE(storage.files().open(kStructureFileNumber));
  ASSERT_TRUE(storage.files().open(kTextFileNumber));
  ObjectStore& structure = storage.structure_store();
  ObjectStore& texts = storage.text_store();
  CalcFixture f;

  const uint32_t source = texts.store(calculation_source_from_text("if 1 then 6 * 7 endif"));
  CompileError error;
  const uint32_t code = compile_calculation(f.compiler, texts, source, structure, f.messages, &error);
  ASSERT_NE(code, 0u);
  EXPECT_EQ(error.number, 0);
  const std::vector<uint8_t> expected = f.compile("if 1 then 6 * 7 endif").code;
  const std::span<const uint8_t> stored = structure.read(code).data();
  // The stored bytes must equal those of a direct compilation, which shows that nothing is added
  // or lost on the way through the store.
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), expected);
  EXPECT_EQ(testing::printed(f.evaluator, f.evaluator.evaluate_calculation(code, structure)), "42");
  EXPECT_EQ(f.evaluator.evaluate_calculation(0, structure).length, 0);

  const uint32_t bad = texts.store(calculation_source_from_text("1 +\n  ) 2"));
  EXPECT_EQ(compile_calculation(f.compiler, texts, bad, structure, f.messages, &error), 0u);
  EXPECT_EQ(error.number, kErrorUnmatchedClose);
  EXPECT_EQ(error.where.line, 2);
  EXPECT_EQ(error.where.column, 3);
  EXPECT_EQ(f.messages.texts, std::vector<int>{271});
  const uint32_t empty = texts.store(calculation_source_from_text("  "));
  EXPECT_EQ(compile_calculation(f.compiler, texts, empty, structure, f.messages, &error), 0u);
  EXPECT_EQ(compile_calculation(f.compiler, texts, 0, structure, f.messages, &error), 0u);
}

}  // namespace
}  // namespace zq
