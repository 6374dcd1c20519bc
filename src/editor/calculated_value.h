// The calculated value of a report body (code 20), written in two steps:
// the code menu places a code of the report variable with no source yet
// and the body editor ends; the caller has the calculation written and
// completes the code with its source, after which the body editor starts
// again on it.
//
//   code 20 data   20, variable n, 0, 0, then the calculation's source as
//                  a content stream, its end byte included
//
// A code holds at most 255 data bytes, so a source of more than 251
// bytes cannot be placed.

#ifndef ZQ_EDITOR_CALCULATED_VALUE_H_
#define ZQ_EDITOR_CALCULATED_VALUE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/code_templates.h"

namespace zq {

inline constexpr size_t kCalculatedValueHeaderBytes = 4;
inline constexpr size_t kMaxCalculationSourceBytes = 255 - kCalculatedValueHeaderBytes;

// The code the menu places: variable n, no source yet.
CodeData calculation_placeholder(uint8_t variable);

// The first placeholder of `variable` in the stored text `body` takes
// `source` (a stored text); with no source, an empty one or one too long for a code,
// the placeholder is removed. Returns the editor's position of the code (or of the
// place it stood in), nothing when the body holds no placeholder.
std::optional<uint16_t> complete_calculation(
    std::vector<uint8_t>& body, uint8_t variable,
    const std::optional<std::vector<uint8_t>>& source);

// The bytes that the stored items take in the editor's buffer: one more
// per run, two more per code (text_buffer.h).
uint32_t buffer_size_of(std::span<const uint8_t> stored);

}  // namespace zq

#endif  // ZQ_EDITOR_CALCULATED_VALUE_H_
