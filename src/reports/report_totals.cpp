/*
 * Gathers the values of one total as records come in and works out the result only when asked, so
 * value() can be called without disturbing the running sums.
 */
#include "reports/report_totals.h"

#include "calc/decimal_math.h"

namespace zq {

void TotalAccumulator::add(const PackedDecimal& x, int kind) {
  // The first value is taken as it is; compared with the initial 0, the values 5 and 7 would give
  // 0 as the smallest.
  if (kind == 3 && (count_ == 0 || decimal_compare(x, min_) < 0)) min_ = x;
  if (kind == 4 && (count_ == 0 || decimal_compare(x, max_) > 0)) max_ = x;
  decimal_add(sum_, x);
  if (kind == 5) {
    PackedDecimal square = x;
    decimal_multiply(square, x);
    decimal_add(squares_, square);
  }
  ++count_;
}

PackedDecimal TotalAccumulator::value(int kind) const {
  const PackedDecimal n = decimal_from_int32(static_cast<int32_t>(count_), 0);
  switch (kind) {
    case 2: {
      PackedDecimal average = sum_;
      decimal_divide(average, n);  // no records: zero
      return average;
    }
    case 3:
      return min_;
    case 4:
      return max_;
    case 5: {
      if (count_ < 2) return decimal_from_int32(0, 0);
      PackedDecimal mean_part = sum_;
      decimal_multiply(mean_part, sum_);
      decimal_divide(mean_part, n);
      PackedDecimal variance = squares_;
      decimal_subtract(variance, mean_part);
      decimal_divide(variance, decimal_from_int32(static_cast<int32_t>(count_ - 1), 0));
      // The values 2 and 4 give (20 - 36 / 2) / 1 = 2, root about 1.41. Rounding may leave nearly
      // equal values below 0, which has no root.
      if (decimal_compare(variance, decimal_from_int32(0, 0)) <= 0) {
        return decimal_from_int32(0, 0);
      }
      return decimal_sqrt(variance);
    }
    default:
      return sum_;
  }
}

}  // namespace zq
