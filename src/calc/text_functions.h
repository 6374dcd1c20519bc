// The text operations of calculations, on code page 437 bytes.

#ifndef ZQ_CALC_TEXT_FUNCTIONS_H_
#define ZQ_CALC_TEXT_FUNCTIONS_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

// -1, 0 or +1. Trailing blanks do not count; an empty text is smaller than
// every other; otherwise the weights decide over the length of the shorter
// text, so a text equals every longer one that begins with it.
int compare_texts(std::span<const uint8_t> a, std::span<const uint8_t> b,
                  const std::array<uint8_t, 256>& collating);

// Up to `length` characters from character `start` (counted from 1), fewer
// at the end; `length` is raised to 1; a start of 0 or less takes the last
// `length` characters.
std::span<const uint8_t> text_mid(std::span<const uint8_t> text, int start, int length);

// The n-th word (n <= 1: the first), words being separated by runs of any
// of the `separators`; empty when there are fewer words.
std::span<const uint8_t> text_word(std::span<const uint8_t> text,
                                   std::span<const uint8_t> separators, int n);

// "A".."Z" to "a".."z"; from 128 on, the first other character from 128 on
// whose upper-case form is the character (unchanged when there is none).
void text_lower(std::span<uint8_t> text, const std::array<uint8_t, 256>& upper);

// Each character at the start, after a blank or after a line break (byte
// 255) in its upper-case form.
void text_capitalize(std::span<uint8_t> text, const std::array<uint8_t, 256>& upper);

}  // namespace zq

#endif  // ZQ_CALC_TEXT_FUNCTIONS_H_
