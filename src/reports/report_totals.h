// The totals of a report: one accumulator for each total field code of
// the group, page and report footers, fed with every record written and
// reset after its footer.
//
//   kind  written
//   1     the sum
//   2     the sum divided by the records of the set (0 without records)
//   3     the smallest value
//   4     the largest value
//   5     the standard deviation with n - 1 in the divisor: the square
//         root of (sum of squares - sum * sum / n) / (n - 1); 0 for fewer
//         than two records

#ifndef ZQ_REPORTS_REPORT_TOTALS_H_
#define ZQ_REPORTS_REPORT_TOTALS_H_

#include <cstdint>

#include "values/packed_decimal.h"

namespace zq {

class TotalAccumulator {
 public:
  // Only what total kind `kind` writes is kept: the sum always (and the
  // count), the smallest and largest for kinds 3 and 4, the squares for 5.
  void add(const PackedDecimal& x, int kind);
  void reset() { *this = TotalAccumulator(); }
  // The value written for total kind `kind` (1..5).
  PackedDecimal value(int kind) const;
  uint32_t count() const { return count_; }

 private:
  PackedDecimal sum_ = decimal_from_int32(0, 0);
  PackedDecimal squares_ = decimal_from_int32(0, 0);
  PackedDecimal min_ = decimal_from_int32(0, 0);
  PackedDecimal max_ = decimal_from_int32(0, 0);
  uint32_t count_ = 0;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_TOTALS_H_
