/*
 * Turns a comma-separated list into numbers, all or nothing: one bad part refuses the whole list.
 */
#include "exchange/field_order.h"

#include <charconv>

namespace zq {

std::optional<std::vector<int>> parse_field_order(std::string_view text) {
  std::vector<int> order;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    const std::string_view part = text.substr(from, comma - from);
    int n = 0;
    const auto r = std::from_chars(part.data(), part.data() + part.size(), n);
    // An empty part fails in from_chars, so "", "3," and "3,,1" are all refused.
    if (r.ec != std::errc() || r.ptr != part.data() + part.size() || n < 0 || n > 255)
      return std::nullopt;
    order.push_back(n);
    if (comma == std::string_view::npos) return order;
    from = comma + 1;
  }
}

}  // namespace zq
