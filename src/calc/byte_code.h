// The byte code of a compiled calculation, as the compiler writes it and
// the evaluator runs it. The stored code object is the code followed by an
// end byte 0; jump offsets are 16-bit little-endian and count from the
// byte after the offset, so every jump goes forward.
//
//   byte      operand bytes           meaning
//   0                                 end of the code
//   6, 7                              ")" and "(" markers: no effect
//   8, 9                              unary minus, unary plus
//   10, 13, 22                        absolute value, natural logarithm,
//                                     exponential
//   24, 25                            today's day number, the time of day
//   29, 30                            join the two top values: 29 without
//                                     trailing blanks, 30 as they are
//   31                                logical not
//   32, 33    offset (2)              and, or, short-circuit
//   34..39                            + - * / remainder power
//   50..55                            = <> <= >= < >
//   57                                end of a choice
//   59                                start of a choice
//   60, 63                            if and end-of-if markers: no effect
//   61        offset (2)              jump
//   62        offset (2)              jump when the top value is false
//   64, 65                            minimum, maximum of the two top values
//   66..100                           functions (kOpFirstWeekday ..)
//   130                               the selector of the innermost choice
//   131       number (2)              report variable
//   132       count m, m path bytes   value of a field
//   140       length n, n characters  text literal
//   148       8 bytes                 number literal (PackedDecimal)
//
// The opcodes 83, 85, 86, 89 and 90 are never written (their keywords
// compile to 10, 29, 30, 13 and 22) and are refused like any other byte
// that is not in the table.

#ifndef ZQ_CALC_BYTE_CODE_H_
#define ZQ_CALC_BYTE_CODE_H_

#include <array>
#include <cstdint>

namespace zq {

enum Opcode : uint8_t {
  kOpEnd = 0,
  kOpCloseGroup = 6,
  kOpOpenGroup = 7,
  kOpNegate = 8,
  kOpPlus = 9,
  kOpAbs = 10,
  kOpLn = 13,
  kOpExp = 22,
  kOpToday = 24,
  kOpNow = 25,
  kOpJoinTrimmed = 29,
  kOpJoin = 30,
  kOpNot = 31,
  kOpAnd = 32,
  kOpOr = 33,
  kOpAdd = 34,
  kOpSubtract = 35,
  kOpMultiply = 36,
  kOpDivide = 37,
  kOpRemainder = 38,
  kOpPower = 39,
  kOpEqual = 50,
  kOpNotEqual = 51,
  kOpLessOrEqual = 52,
  kOpGreaterOrEqual = 53,
  kOpLess = 54,
  kOpGreater = 55,
  kOpChoiceEnd = 57,
  kOpChoiceStart = 59,
  kOpIf = 60,
  kOpJump = 61,
  kOpJumpIfFalse = 62,
  kOpEndIf = 63,
  kOpMinimum = 64,
  kOpMaximum = 65,
  kOpFirstWeekday = 66,
  kOpLastWeekday = 67,
  kOpMonthStart = 68,
  kOpMonthEnd = 69,
  kOpYear = 70,
  kOpMonth = 71,
  kOpDay = 72,
  kOpWeekday = 73,
  kOpDate = 74,
  kOpSqrt = 75,
  kOpStation = 76,
  kOpValue = 77,
  kOpFormat = 78,
  kOpRead = 79,
  kOpTrim = 80,
  kOpMid = 81,
  kOpMatches = 82,
  kOpRound = 84,
  kOpLength = 87,
  kOpWord = 88,
  kOpFutureValue = 91,
  kOpPayment = 92,
  kOpPresentValue = 93,
  kOpRate = 94,
  kOpPeriods = 95,
  kOpNumber = 96,
  kOpSame = 97,
  kOpIgnore = 98,
  kOpLower = 99,
  kOpCapitalize = 100,
  kOpSelector = 130,
  kOpReportVariable = 131,
  kOpField = 132,
  kOpTextLiteral = 140,
  kOpNumberLiteral = 148,
};

// Bytes of the operand that follows an opcode with a fixed-size operand.
inline constexpr int kJumpOffsetBytes = 2;
inline constexpr int kNumberLiteralBytes = 8;

// The number literals that open a minimum and a maximum: the first counts
// as greater, the second as smaller, than every value it is compared with
// (a number whose second byte is FF is such a sentinel).
inline constexpr std::array<uint8_t, 8> kGreatestSentinel = {0x7F, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr std::array<uint8_t, 8> kSmallestSentinel = {0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr uint8_t kSentinelMarker = 0xFF;  // the second byte

}  // namespace zq

#endif  // ZQ_CALC_BYTE_CODE_H_
