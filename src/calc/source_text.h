// A calculation source written as plain text, for the command line and
// tests: the characters as they stand (code page 437), a newline for a
// line break, and braces for field codes:
//
//   {F}        field F of the current panel (the two-byte path 1, F)
//   {A.B.C}    the field code with the path bytes A, B, C, ...
//   {{         a "{"
//
// A brace that does not form a field code stays as it is.

#ifndef ZQ_CALC_SOURCE_TEXT_H_
#define ZQ_CALC_SOURCE_TEXT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

inline constexpr uint8_t kFieldCodeKind = 2;
inline constexpr uint8_t kCurrentPanelPath = 1;

// The data of a field code for `path`, as the field picker writes it
// (no width, no total, an empty picture).
std::vector<uint8_t> field_code_data(std::span<const uint8_t> path);

// The content stream of a source written as text.
std::vector<uint8_t> calculation_source_from_text(std::string_view text);
// And back: the text form of a stored source (field codes as {F} or
// {A.B.C}).
std::string calculation_text_from_source(std::span<const uint8_t> source);

}  // namespace zq

#endif  // ZQ_CALC_SOURCE_TEXT_H_
