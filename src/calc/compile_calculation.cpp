/*
 * Compiles a copy of a stored source and stores the result only when there is code and no error.
 * The caller's error is filled before the message waits for a key.
 */
#include "calc/compile_calculation.h"

#include <vector>

namespace zq {

uint32_t compile_calculation(const CalcCompiler& compiler, ObjectStore& source_store,
                             uint32_t source, ObjectStore& target, CalcMessages& messages,
                             CompileError* error) {
  // Cleared first, so a return of 0 for a null source leaves no old error behind.
  if (error != nullptr) *error = CompileError{};
  if (source == 0) return 0;
  const std::span<const uint8_t> data = source_store.read(source).data();
  // A copy: storing the code may reuse the store's buffer.
  const std::vector<uint8_t> text(data.begin(), data.end());
  const CompileResult result = compiler.compile(text);
  if (!result.ok()) {
    if (error != nullptr) *error = result.error;
    messages.message_and_wait(result.error.text());
    return 0;
  }
  if (result.code.empty()) return 0;
  return target.store(result.code);
}

}  // namespace zq
