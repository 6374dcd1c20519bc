// The time value of money: rate i per period, present value pv, payment
// pmt, number of periods n, future value fv and timing t (0 payments at the
// end of each period, 1 at the beginning) are bound by
//
//   pv G + pmt B (G - 1) + fv = 0,   G = (1 + i)^n,   B = (1 + i t) / i
//
// and each function solves it for one of them (with i = 0 the relation is
// pv + pmt n + fv = 0). The rate has no closed form: six Newton steps from
// a starting estimate.

#ifndef ZQ_CALC_MONEY_FUNCTIONS_H_
#define ZQ_CALC_MONEY_FUNCTIONS_H_

#include "values/packed_decimal.h"

namespace zq {

struct MoneyConstants {
  static constexpr int kRateSteps = 6;
};

PackedDecimal future_value(const PackedDecimal& i, const PackedDecimal& pv,
                           const PackedDecimal& pmt, const PackedDecimal& n,
                           const PackedDecimal& t);
PackedDecimal payment(const PackedDecimal& i, const PackedDecimal& pv, const PackedDecimal& n,
                      const PackedDecimal& fv, const PackedDecimal& t);
PackedDecimal present_value(const PackedDecimal& i, const PackedDecimal& pmt,
                            const PackedDecimal& n, const PackedDecimal& fv,
                            const PackedDecimal& t);
// 0 when -(fv + pv) / pmt is at most 1 (with a payment).
PackedDecimal interest_rate(const PackedDecimal& pv, const PackedDecimal& pmt,
                            const PackedDecimal& n, const PackedDecimal& fv,
                            const PackedDecimal& t);
PackedDecimal number_of_periods(const PackedDecimal& i, const PackedDecimal& pv,
                                const PackedDecimal& pmt, const PackedDecimal& fv,
                                const PackedDecimal& t);

}  // namespace zq

#endif  // ZQ_CALC_MONEY_FUNCTIONS_H_
