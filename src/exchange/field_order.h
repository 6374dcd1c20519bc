// A field order list as a user types it: field numbers separated by
// commas, "3,255,1" (255 skips a column).

#ifndef ZQ_EXCHANGE_FIELD_ORDER_H_
#define ZQ_EXCHANGE_FIELD_ORDER_H_

#include <optional>
#include <string_view>
#include <vector>

namespace zq {

// Nothing when a number is missing, not a number or above 255.
std::optional<std::vector<int>> parse_field_order(std::string_view text);

}  // namespace zq

#endif  // ZQ_EXCHANGE_FIELD_ORDER_H_
