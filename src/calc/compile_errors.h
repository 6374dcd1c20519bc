// The compile errors of a calculation. Error n is shown as short text
// 270 + n of the system file; only the first error of a source is shown,
// and where it was found is kept for the editor.

#ifndef ZQ_CALC_COMPILE_ERRORS_H_
#define ZQ_CALC_COMPILE_ERRORS_H_

namespace zq {

enum CompileErrorNumber : int {
  kNoCompileError = 0,
  // ")" without "(", or the calculation nested deeper than the compiler's
  // stacks hold, or compiled code longer than one object.
  kErrorUnmatchedClose = 1,
  kErrorMisplacedOpenArguments = 2,  // "[" not directly after a function
  kErrorArgumentCount = 3,
  kErrorMisplacedThen = 4,
  kErrorMisplacedElse = 5,
  kErrorMisplacedEndIf = 6,
  kErrorMissingLeftOperand = 7,
  kErrorNumberWithoutDigits = 8,
  kErrorUnknownWord = 10,
  kErrorUnknownCharacter = 11,
  kErrorMisplacedArgument = 12,  // ";" or "]" outside a call, or an empty argument
  kErrorMisplacedCase = 13,
  kErrorMisplacedGives = 14,
  kErrorMisplacedEndCase = 15,
  kErrorMisplacedOtherwise = 16,
  kErrorMisplacedChoice = 17,  // a choice without selector or a misplaced end
  kErrorLeftOpen = 18,
};

// Short text 270 + n.
inline constexpr int kCompileErrorTextBase = 270;

inline int compile_error_text(int error) { return kCompileErrorTextBase + error; }

}  // namespace zq

#endif  // ZQ_CALC_COMPILE_ERRORS_H_
