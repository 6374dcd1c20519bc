// Long texts written on one line, as schema `record` lines give them and
// `zqtool dump` prints them: "\n" is a line break, "\\" a backslash and
// "\t" a tab; every other byte stands for itself (code page 437).
// Embedded codes (attributes, fields) have no written form and are left
// out when a text is printed.

#ifndef ZQ_TOOLS_LONG_TEXT_ESCAPE_H_
#define ZQ_TOOLS_LONG_TEXT_ESCAPE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

// The stored content stream of an escaped text (runs of at most 253
// characters, line breaks, the end byte); nothing for an empty text, and
// nullopt when a backslash starts no known escape.
std::optional<std::vector<uint8_t>> stream_from_escaped(std::string_view text);

// The escaped text of a stored content stream. A stream cut short ends
// where it is cut.
std::string escaped_from_stream(std::span<const uint8_t> stream);

}  // namespace zq

#endif  // ZQ_TOOLS_LONG_TEXT_ESCAPE_H_
