// The calculation compiler: source (a content stream) in, byte code
// (byte_code.h) out, in one pass of operator-precedence translation.
//
// Operands are written at once; an operator is written when its right side
// is complete. Two stacks drive this, kept here as one stack of entries:
// operand marks, open constructs (a group, an if clause, a choice, an
// alternative, an argument list) and pending operators with their
// priorities:
//
//   or 4, and 6, not 7 (prefix), comparisons 18, + - 20, * / // 22, ^ 24,
//   unary + - 25
//
// Equal priorities group from the left ("^" included); two operands side by
// side are joined (opcode 30) before any operator applies; and and or are
// written when pushed, with a jump offset filled in when their right side
// is complete, a run of the same one sharing one jump target.
//
// Limits, each refused with error 1 at the token that would pass it: 199
// stack entries, 40 cells of the operator stack (a group, an operator or a
// not takes one cell; and, or, if clauses, choices, alternatives and
// function calls two), and code longer than one object.
//
// Text literals longer than the evaluator's literal buffer (124
// characters) are written in pieces of 124 joined as they stand (opcode
// 30), which is what the same pieces written side by side give.

#ifndef ZQ_CALC_COMPILER_H_
#define ZQ_CALC_COMPILER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "calc/calc_conventions.h"
#include "calc/compile_errors.h"
#include "calc/keyword_list.h"
#include "calc/source_scanner.h"

namespace zq {

struct CompileError {
  int number = kNoCompileError;
  SourcePosition where;  // where the error was found, for the editor's cursor
  int text() const { return compile_error_text(number); }
};

struct CompileResult {
  // The code with its end byte; empty when the source gave none (empty,
  // only blanks and comments) or after an error.
  std::vector<uint8_t> code;
  CompileError error;
  bool ok() const { return error.number == kNoCompileError; }
};

class CalcCompiler {
 public:
  static constexpr int kMaxStackEntries = 199;
  static constexpr int kOperatorStackCells = 40;
  static constexpr int kMaxLiteralChars = 124;
  static constexpr size_t kMaxCodeBytes = 65535;  // with the end byte

  // Both are kept by reference and must outlive the compiler.
  CalcCompiler(const KeywordList& keywords, const CalcConventions& conventions)
      : keywords_(keywords), conventions_(conventions) {}

  CompileResult compile(std::span<const uint8_t> source) const;

 private:
  const KeywordList& keywords_;
  const CalcConventions& conventions_;
};

}  // namespace zq

#endif  // ZQ_CALC_COMPILER_H_
