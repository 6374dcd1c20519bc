/*
 * Checks the compiler by feeding it sources and comparing the byte code, or the error number and
 * its position, with expectations built by hand. Small helpers produce the bytes of one code
 * element each, and a case strings them together in the order the compiler must write them, so
 * operators follow their operands. Every test makes its own CalcFixture, so a change to its
 * conventions in one test does not reach another. Two tests also run the code, to show that the
 * bytes give the intended value.
 */
#include "calc/compiler.h"

#include <gtest/gtest.h>

#include <set>

#include "calc/byte_code.h"
#include "calc/calc_test_util.h"

namespace zq {
namespace {

using testing::CalcFixture;
using Bytes = std::vector<uint8_t>;

// The number literal of a small whole number (148 and its eight bytes).
Bytes number(int n) {
  Bytes b = {kOpNumberLiteral};
  const PackedDecimal x = decimal_from_int32(n, 0);
  b.insert(b.end(), x.bytes.begin(), x.bytes.end());
  return b;
}
// Four bytes in all; the jump offsets expected below count on this length.
Bytes field(uint8_t f) { return {kOpField, 2, 1, f}; }
// The length goes into a single byte, so one call can describe at most 255 characters. Longer
// literals are expected as several pieces, each with its own length.
Bytes text(std::string_view s) {
  Bytes b = {kOpTextLiteral, static_cast<uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
// Low byte first: 12 becomes 12, 0 and 300 would become 44, 1.
Bytes offset(int n) { return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes op(uint8_t b) { return {b}; }

// Whole byte strings are compared, so a change to an opcode's length, an operator's priority or
// the place of a jump shows up here.
TEST(CompilerCode, EmitsTheBytesOfTheTables) {
  // The running minimum starts from the greatest value and the maximum from the smallest, so the
  // first argument always replaces the start value. That lets min and max write the same opcode
  // after each argument, however many there are.
  const Bytes greatest = cat({op(kOpNumberLiteral), Bytes(kGreatestSentinel.begin(), kGreatestSentinel.end())});
  const Bytes smallest = cat({op(kOpNumberLiteral), Bytes(kSmallestSentinel.begin(), kSmallestSentinel.end())});
  struct Case {
    const char* source;
    Bytes code;
  };
  // Offsets count from the byte after the offset itself. In the if without else, the jump-if-false
  // at byte 5 has its offset in bytes 6 and 7, so 8 + 12 leads to the empty text at 20. The jump
  // at 17 gives 20 + 3 = 23, just past the end-if opcode at 22. A choice differs: its alternatives
  // jump to the choice-end opcode, not past it.
  const Case cases[] = {
      {"1 + 2 * 3", cat({number(1), number(2), number(3), op(kOpMultiply), op(kOpAdd), op(0)})},
      {"(1)", cat({op(kOpOpenGroup), number(1), op(kOpCloseGroup), op(0)})},
      {"-2^2", cat({number(2), op(kOpNegate), number(2), op(kOpPower), op(0)})},
      {"2^3^2", cat({number(2), number(3), op(kOpPower), number(2), op(kOpPower), op(0)})},
      {"2 ^ - 2", cat({number(2), number(2), op(kOpNegate), op(kOpPower), op(0)})},
      {"not {1} = {2}", cat({field(1), field(2), op(kOpEqual), op(kOpNot), op(0)})},
      // (not a) and b: the and jumps from byte 5 past b to the end at 12.
      {"not {1} and {2}", cat({field(1), op(kOpNot), op(kOpAnd), offset(4), field(2), op(0)})},
      {"\"a\" 'b'", cat({text("a"), text("b"), op(kOpJoin), op(0)})},
      {"{1} 'x'", cat({field(1), text("x"), op(kOpJoin), op(0)})},
      {"1 (2)", cat({number(1), op(kOpOpenGroup), number(2), op(kOpCloseGroup), op(kOpJoin), op(0)})},
      // One chain: both or's jump to the end byte at 18.
      {"{1} or {2} or {3}",
       cat({field(1), op(kOpOr), offset(11), field(2), op(kOpOr), offset(4), field(3), op(0)})},
      // and then or: two runs, the and ends before the or.
      {"{1} and {2} or {3}",
       cat({field(1), op(kOpAnd), offset(4), field(2), op(kOpOr), offset(4), field(3), op(0)})},
      {"if {1} then 2 endif",
       cat({op(kOpIf), field(1), op(kOpJumpIfFalse), offset(12), number(2), op(kOpJump), offset(3),
            text(""), op(kOpEndIf), op(0)})},
      {"if {1} then 2 else 3 endif",
       cat({op(kOpIf), field(1), op(kOpJumpIfFalse), offset(12), number(2), op(kOpJump),
            offset(10), number(3), op(kOpEndIf), op(0)})},
      // The alternatives' jumps are linked (23, then 0) until the end fills
      // them with the way to the 57 at byte 48.
      {"{1} choose case selected = 1 gives 'a' endcase case selected = 2 gives 'b' endcase "
       "otherwise 'c' endchoose",
       cat({field(1), op(kOpChoiceStart), op(kOpSelector), number(1), op(kOpEqual),
            op(kOpJumpIfFalse), offset(6), text("a"), op(kOpJump), offset(23), op(kOpSelector),
            number(2), op(kOpEqual), op(kOpJumpIfFalse), offset(6), text("b"), op(kOpJump),
            offset(3), text("c"), op(kOpChoiceEnd), op(0)})},
      // No default: an empty text; the choice stands in b's place.
      {"{1} + {2} choose endchoose",
       cat({field(1), field(2), op(kOpChoiceStart), text(""), op(kOpChoiceEnd), op(kOpAdd), op(0)})},
      {"min[1]", cat({greatest, number(1), op(kOpMinimum), op(0)})},
      {"MAX[1; 2]", cat({smallest, number(1), op(kOpMaximum), number(2), op(kOpMaximum), op(0)})},
      {"text[{1}]", cat({text(""), field(1), op(kOpJoinTrimmed), op(0)})},
      {"mid['abc'; 2; 1]", cat({text("abc"), number(2), number(1), op(kOpMid), op(0)})},
      {"abs[-1]", cat({number(1), op(kOpNegate), op(kOpAbs), op(0)})},
      {"RV12 rv7", cat({op(kOpReportVariable), op(12), op(0), op(kOpReportVariable), op(7), op(0),
                        op(kOpJoin), op(0)})},
      {"today now", cat({op(kOpToday), op(kOpNow), op(kOpJoin), op(0)})},
      {"1 /* a comment\nover lines */ + 2", cat({number(1), number(2), op(kOpAdd), op(0)})},
  };
  CalcFixture f;
  // EXPECT rather than ASSERT, so that one failing source does not hide the ones after it; the
  // source in the message tells which case it was.
  for (const Case& c : cases) {
    const CompileResult r = f.compile(c.source);
    EXPECT_TRUE(r.ok()) << c.source << ": error " << r.error.number;
    EXPECT_EQ(r.code, c.code) << c.source;
  }
}

// The separators matter only while the source is read: both spellings of the number must give the
// same literal bytes.
TEST(CompilerCode, NumbersFollowTheNationalSeparators) {
  CalcFixture f;
  Bytes literal = {kOpNumberLiteral};
  // The second argument is the number of decimals, so 12345 with 1 stands for 1234.5.
  const PackedDecimal x = decimal_from_int32(12345, 1);
  literal.insert(literal.end(), x.bytes.begin(), x.bytes.end());
  EXPECT_EQ(f.compile("1,234.5").code, cat({literal, op(0)}));
  // The compiler keeps its conventions by reference, so the new separators count from the next
  // compile on, without building another compiler.
  f.conventions.national.decimal_point_char = ',';
  f.conventions.national.thousands_separator_char = '.';
  EXPECT_EQ(f.compile("1.234,5").code, cat({literal, op(0)}));
  // The source is read with a decimal comma, yet the result is expected with a point.
  EXPECT_EQ(f.run("0,25 * 2"), "0.5");
}

// No code means not even the end byte, and it is no error; a caller tells this from a failure by
// ok(), not by the empty vector.
TEST(CompilerCode, EmptySourcesGiveNoCode) {
  CalcFixture f;
  for (const char* source : {"", "   ", "\n\n", "/* only a comment */"}) {
    const CompileResult r = f.compile(source);
    EXPECT_TRUE(r.ok()) << source;
    EXPECT_TRUE(r.code.empty()) << source;
  }
}

TEST(CompilerCode, KeywordsAreDataAndCaseDoesNotCount) {
  CalcFixture f;
  std::vector<std::string> german = testing::delivered_keywords();
  // Keyword numbers start at 1, the vector at 0.
  german[kKeywordIf - 1] = "WENN";
  german[kKeywordThen - 1] = "DANN";
  german[kKeywordEndIf - 1] = "ENDEWENN";
  const KeywordList list = KeywordList::parse(KeywordList::encode(german));
  // The list must be declared before the compiler, which only refers to it; locals are destroyed
  // in reverse order, so the list outlives it.
  const CalcCompiler compiler(list, f.conventions);
  const CompileResult r = compiler.compile(calculation_source_from_text("wenn 1 Dann 2 endeWENN"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.code, f.compile("IF 1 then 2 EnDiF").code);
  // Replacing a keyword removes the old word: "if" is now as unknown as any other.
  EXPECT_EQ(compiler.compile(calculation_source_from_text("if 1 then 2 endif")).error.number,
            kErrorUnknownWord);
}

// A literal over the evaluator's buffer is written in pieces of 124
// joined as they stand; a line break inside a literal is a blank.
TEST(CompilerCode, LongLiteralsAndLineBreaksInLiterals) {
  CalcFixture f;
  const std::string long_text(130, 'x');
  const CompileResult r = f.compile("'" + long_text + "'");
  ASSERT_TRUE(r.ok());
  // 130 characters split into 124 and 6, with one join after the second piece.
  EXPECT_EQ(r.code, cat({text(std::string(124, 'x')), text(std::string(6, 'x')), op(kOpJoin), op(0)}));
  EXPECT_EQ(f.run("'" + long_text + "'"), long_text);
  EXPECT_EQ(f.compile("'ab\ncd'").code, cat({text("ab cd"), op(0)}));
  // A literal that meets a field code or the end ends there.
  EXPECT_EQ(f.compile("'ab{3}").code, cat({text("ab"), field(3), op(kOpJoin), op(0)}));
  EXPECT_EQ(f.compile("\"ab").code, cat({text("ab"), op(0)}));
}

// 255 is the highest number accepted. Zero, 256, a missing number and a letter after the digits
// each make the word unknown.
TEST(CompilerCode, ReportVariablesNeedANumberOfAVariable) {
  CalcFixture f;
  EXPECT_EQ(f.compile("RV255").code, cat({Bytes{kOpReportVariable, 255, 0}, op(0)}));
  for (const char* source : {"RV0", "RV256", "RVX", "rv1a"}) {
    EXPECT_EQ(f.compile(source).error.number, kErrorUnknownWord) << source;
  }
}

TEST(CompilerCode, ACodeTooShortForItsPathIsRefused) {
  CalcFixture f;
  // The stream is put together directly, because the length inside the code has to disagree with
  // the bytes that follow it.
  ContentWriter w;
  const uint8_t data[] = {2, 0, 0, 5, 1};  // says five path bytes, holds one
  const CompileResult r = f.compiler.compile(w.text("1 + ").code(data).finish());
  EXPECT_EQ(r.error.number, kErrorUnknownCharacter);
  EXPECT_EQ(r.error.where.offset, 5u);
}

// Line and column both count from 1 and name the token that could not be accepted. When the source
// ends too early, the column is one past its last character, as in "(1" with column 3.
struct ErrorCase {
  const char* source;
  int error;
  int line;
  int column;
};

TEST(CompilerErrors, EveryErrorWithItsPosition) {
  // The position shows when an error becomes certain. A surplus argument is refused at the
  // semicolon that announces it (abs, column 6), a missing one only at the closing bracket (mid,
  // column 10).
  const ErrorCase cases[] = {
      {"1)", kErrorUnmatchedClose, 1, 2},
      {"(1;2)", kErrorMisplacedArgument, 1, 3},
      {"abs 1", kErrorMisplacedOpenArguments, 1, 5},
      {"[1]", kErrorMisplacedOpenArguments, 1, 1},
      {"abs", kErrorMisplacedOpenArguments, 1, 4},
      {"abs[1;2]", kErrorArgumentCount, 1, 6},
      {"mid['a';1]", kErrorArgumentCount, 1, 10},
      {"1 then 2", kErrorMisplacedThen, 1, 3},
      {"if then", kErrorMisplacedThen, 1, 4},
      {"if 1 else 2 endif", kErrorMisplacedElse, 1, 6},
      {"if 1 endif", kErrorMisplacedEndIf, 1, 6},
      {"(1 endif)", kErrorMisplacedEndIf, 1, 4},
      {"* 2", kErrorMissingLeftOperand, 1, 1},
      {"1 + * 2", kErrorMissingLeftOperand, 1, 5},
      {"or 1", kErrorMissingLeftOperand, 1, 1},
      {"1 + .", kErrorNumberWithoutDigits, 1, 5},
      {"1 +\n  price", kErrorUnknownWord, 2, 3},
      {"reserved9", kErrorUnknownWord, 1, 1},
      {"1 # 2", kErrorUnknownCharacter, 1, 3},
      {"abs[]", kErrorMisplacedArgument, 1, 5},
      {"max[1;]", kErrorMisplacedArgument, 1, 7},
      {"case 1", kErrorMisplacedCase, 1, 1},
      {"1 choose otherwise 2 case", kErrorMisplacedCase, 1, 22},
      {"1 choose gives", kErrorMisplacedGives, 1, 10},
      {"1 choose case 1 gives 2 gives", kErrorMisplacedGives, 1, 25},
      {"1 choose case 1 endcase", kErrorMisplacedEndCase, 1, 17},
      {"1 otherwise", kErrorMisplacedOtherwise, 1, 3},
      {"1 choose case 1 otherwise", kErrorMisplacedOtherwise, 1, 17},
      {"choose", kErrorMisplacedChoice, 1, 1},
      {"1 endchoose", kErrorMisplacedChoice, 1, 3},
      {"(1", kErrorLeftOpen, 1, 3},
      {"1 +", kErrorLeftOpen, 1, 4},
      {"if 1 then 2", kErrorLeftOpen, 1, 12},
  };
  CalcFixture f;
  std::set<int> seen;
  for (const ErrorCase& c : cases) {
    const CompileResult r = f.compile(c.source);
    EXPECT_EQ(r.error.number, c.error) << c.source;
    EXPECT_EQ(r.error.where.line, c.line) << c.source;
    EXPECT_EQ(r.error.where.column, c.column) << c.source;
    // Operands are written as they are read, so the code begun before the error must be dropped.
    EXPECT_TRUE(r.code.empty()) << c.source;
    seen.insert(r.error.number);
  }
  // Uses the numbers actually returned, so an error that loses its last case fails here. A new
  // error number needs a higher bound as well as a case.
  for (int n = 1; n <= 18; ++n) {
    if (n == 9) continue;  // error 9 has no situation
    EXPECT_EQ(seen.count(n), 1u) << "error " << n << " has a source";
  }
}

TEST(CompilerErrors, NestingBeyondTheOperatorStackIsError1) {
  CalcFixture f;
  // Each open group takes one cell, so 40 fill the operator stack exactly. One more is refused at
  // its own parenthesis, column 41, before the rest is read.
  const std::string deep_enough(CalcCompiler::kOperatorStackCells, '(');
  EXPECT_EQ(f.compile(deep_enough + "1" + std::string(40, ')')).error.number, kNoCompileError);
  const CompileResult r = f.compile("(" + deep_enough + "1" + std::string(41, ')'));
  EXPECT_EQ(r.error.number, kErrorUnmatchedClose);
  EXPECT_EQ(r.error.where.column, 41);
  // Function calls take two cells.
  std::string calls;
  // Twenty calls would fill the 40 cells; the twenty-first would need cells 41 and 42.
  for (int i = 0; i < 21; ++i) calls += "abs[";
  EXPECT_EQ(f.compile(calls + "1" + std::string(21, ']')).error.number, kErrorUnmatchedClose);
}

// Each plus completes the one before it, so the stacks stay shallow and only the code length can
// reach its limit. 7300 additions would need 9 + 73000 + 1 = 73010 bytes, over 65535; 6000 need
// 60010 and fit.
TEST(CompilerErrors, CodeLongerThanAnObjectIsError1) {
  CalcFixture f;
  std::string source = "1";
  for (int i = 0; i < 7300; ++i) source += "+1";  // ten bytes of code each
  const CompileResult r = f.compile(source);
  EXPECT_EQ(r.error.number, kErrorUnmatchedClose);
  EXPECT_TRUE(r.code.empty());
  std::string shorter = "1";
  for (int i = 0; i < 6000; ++i) shorter += "+1";
  const CompileResult fits = f.compile(shorter);
  EXPECT_EQ(fits.error.number, 0) << "below the limit it compiles";
  EXPECT_FALSE(fits.code.empty());
  EXPECT_LE(fits.code.size(), CalcCompiler::kMaxCodeBytes);
}

}  // namespace
}  // namespace zq
