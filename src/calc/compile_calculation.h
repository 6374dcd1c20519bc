// Compiling a stored calculation source into a stored code object.
//
// The source is an object (a content stream) of one object store, the code
// becomes a new object of another (the structure file for the
// calculations of fields), of exactly its length: the byte code and its
// end byte.

#ifndef ZQ_CALC_COMPILE_CALCULATION_H_
#define ZQ_CALC_COMPILE_CALCULATION_H_

#include <cstdint>

#include "calc/calc_services.h"
#include "calc/compiler.h"
#include "storage/object_store.h"

namespace zq {

// The calculation editor shows this screen above the long-text editor.
inline constexpr int kCalculationEditorScreen = 54;

// compile_calculation: the pointer of the new code object in `target`, or
// 0 when the source is empty or gave no code, or after an error. An error
// is shown (short text 270 + n, message_and_wait) and, with `error` given,
// kept there with its position for the editor.
// REQUIRES: the files of both stores are open.
uint32_t compile_calculation(const CalcCompiler& compiler, ObjectStore& source_store,
                             uint32_t source, ObjectStore& target, CalcMessages& messages,
                             CompileError* error = nullptr);

}  // namespace zq

#endif  // ZQ_CALC_COMPILE_CALCULATION_H_
