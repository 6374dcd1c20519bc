/*
 * Compares, cuts and re-cases byte texts for calculations. text_mid and text_word return views
 * into the caller's bytes, so a result lasts no longer than those; text_lower and text_capitalize
 * change the bytes in place.
 */
#include "calc/text_functions.h"

#include <algorithm>

#include "calc/calc_value.h"

namespace zq {

int compare_texts(std::span<const uint8_t> a, std::span<const uint8_t> b,
                  const std::array<uint8_t, 256>& collating) {
  a = trim_trailing_blanks(a);
  b = trim_trailing_blanks(b);
  // Without this case the loop below would compare no characters and find an empty text equal to
  // every other.
  if (a.empty() || b.empty()) {
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t wa = collating[a[i]], wb = collating[b[i]];
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  // This is no order to sort by: AB equals both ABC and ABD, though these differ when C and D have
  // different weights.
  return 0;
}

std::span<const uint8_t> text_mid(std::span<const uint8_t> text, int start, int length) {
  const size_t n = static_cast<size_t>(std::max(length, 1));
  if (start <= 0) return text.last(std::min(n, text.size()));
  const size_t from = static_cast<size_t>(start - 1);
  if (from >= text.size()) return {};
  // Start 4 and length 5 on ABCDE: from is 3 and two characters are left, so the result is DE.
  return text.subspan(from, std::min(n, text.size() - from));
}

std::span<const uint8_t> text_word(std::span<const uint8_t> text,
                                   std::span<const uint8_t> separators, int n) {
  auto is_separator = [&](uint8_t c) {
    return std::find(separators.begin(), separators.end(), c) != separators.end();
  };
  const int wanted = std::max(n, 1);
  size_t at = 0;
  for (int word = 1;; ++word) {
    while (at < text.size() && is_separator(text[at])) ++at;
    if (at >= text.size()) return {};
    size_t end = at;
    while (end < text.size() && !is_separator(text[end])) ++end;
    if (word == wanted) return text.subspan(at, end - at);
    // The word just passed was not empty, so at grows in each round and the loop ends.
    at = end;
  }
}

void text_lower(std::span<uint8_t> text, const std::array<uint8_t, 256>& upper) {
  for (uint8_t& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<uint8_t>(c - 'A' + 'a');
    } else if (c >= 128) {
      for (int d = 128; d < 256; ++d) {
        if (d != c && upper[static_cast<size_t>(d)] == c) {
          c = static_cast<uint8_t>(d);
          // c refers to the text itself and has just changed, so going on would search for the new
          // character.
          break;
        }
      }
    }
  }
}

void text_capitalize(std::span<uint8_t> text, const std::array<uint8_t, 256>& upper) {
  bool at_start = true;
  for (uint8_t& c : text) {
    if (at_start) c = upper[c];
    at_start = c == ' ' || c == 255;
  }
}

}  // namespace zq
