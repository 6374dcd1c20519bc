/*
 * Solves the money relation for one unknown in decimal arithmetic. Four of the functions rearrange
 * it directly, each handling i = 0 first because B divides by i. interest_rate() picks a starting
 * estimate and improves it with relation(), which gives the value and slope for each Newton step.
 * Amounts carry signs, so money paid out and money received have opposite ones.
 */
#include "calc/money_functions.h"

#include "calc/decimal_math.h"

namespace zq {

using namespace decimal_values;

namespace {

// G = (1 + i)^n and B = (1 + i t) / i.
struct Growth {
  PackedDecimal g;
  PackedDecimal b;
};
// i must not be 0, as B divides by it.
Growth growth(const PackedDecimal& i, const PackedDecimal& n, const PackedDecimal& t) {
  return {decimal_power(add(kDecimalOne, i), n), div(add(kDecimalOne, mul(i, t)), i)};
}

// pv G + pmt B (G - 1) + fv and its derivative by i.
struct Relation {
  PackedDecimal value;
  PackedDecimal slope;
};
Relation relation(const PackedDecimal& i, const PackedDecimal& pv, const PackedDecimal& pmt,
                  const PackedDecimal& n, const PackedDecimal& fv, const PackedDecimal& t) {
  const Growth w = growth(i, n, t);
  const PackedDecimal g_less_one = sub(w.g, kDecimalOne);
  const PackedDecimal value = add(add(mul(pv, w.g), mul(mul(pmt, w.b), g_less_one)), fv);
  // G' = n G / (1 + i), B' = -1 / i^2.
  const PackedDecimal dg = div(mul(n, w.g), add(kDecimalOne, i));
  // B is 1 / i + t, so the timing drops out of its derivative.
  const PackedDecimal db = neg(div(kDecimalOne, mul(i, i)));
  // The product rule on both terms: pv G' + pmt (B' (G - 1) + B G').
  const PackedDecimal slope = add(mul(pv, dg), mul(pmt, add(mul(db, g_less_one), mul(w.b, dg))));
  return {value, slope};
}

}  // namespace

// With i = 0.1, pv = -100, pmt = 0 and n = 2, G is 1.21 and the result is 121. Without interest
// the timing makes no difference, so t is unused in that branch.
PackedDecimal future_value(const PackedDecimal& i, const PackedDecimal& pv,
                           const PackedDecimal& pmt, const PackedDecimal& n,
                           const PackedDecimal& t) {
  if (decimal_is_zero(i)) return neg(add(pv, mul(pmt, n)));
  const Growth w = growth(i, n, t);
  return neg(add(mul(pv, w.g), mul(mul(pmt, w.b), sub(w.g, kDecimalOne))));
}

PackedDecimal payment(const PackedDecimal& i, const PackedDecimal& pv, const PackedDecimal& n,
                      const PackedDecimal& fv, const PackedDecimal& t) {
  if (decimal_is_zero(i)) return neg(div(add(pv, fv), n));
  const Growth w = growth(i, n, t);
  // With i = 0.1, pv = 1000, n = 1, fv = 0 and t = 0, G is 1.1 and B is 10, so the payment is
  // -1100 / (10 * 0.1) = -1100.
  return neg(div(add(mul(pv, w.g), fv), mul(w.b, sub(w.g, kDecimalOne))));
}

PackedDecimal present_value(const PackedDecimal& i, const PackedDecimal& pmt,
                            const PackedDecimal& n, const PackedDecimal& fv,
                            const PackedDecimal& t) {
  if (decimal_is_zero(i)) return neg(add(mul(pmt, n), fv));
  const Growth w = growth(i, n, t);
  return neg(div(add(fv, mul(mul(pmt, w.b), sub(w.g, kDecimalOne))), w.g));
}

PackedDecimal number_of_periods(const PackedDecimal& i, const PackedDecimal& pv,
                                const PackedDecimal& pmt, const PackedDecimal& fv,
                                const PackedDecimal& t) {
  if (decimal_is_zero(i)) return neg(div(add(pv, fv), pmt));
  const PackedDecimal b = div(add(kDecimalOne, mul(i, t)), i);
  const PackedDecimal pmt_b = mul(pmt, b);
  // Collecting G in the relation gives G = (pmt B - fv) / (pmt B + pv), and n is ln G / ln(1 + i).
  // For i = 0.1, pv = -100, pmt = 0 and fv = 121 that is ln 1.21 / ln 1.1 = 2.
  return div(decimal_ln(div(sub(pmt_b, fv), add(pmt_b, pv))),
             decimal_ln(add(kDecimalOne, i)));
}

PackedDecimal interest_rate(const PackedDecimal& pv, const PackedDecimal& pmt,
                            const PackedDecimal& n, const PackedDecimal& fv,
                            const PackedDecimal& t) {
  const PackedDecimal inverse_n = div(kDecimalOne, n);
  if (decimal_is_zero(pmt)) {
    if (decimal_is_zero(pv)) return PackedDecimal{};
    // Without payments the relation is pv (1 + i)^n = -fv, which has a direct solution: -100
    // growing to 121 in 2 periods gives 0.1.
    return sub(decimal_power(neg(div(fv, pv)), inverse_n), kDecimalOne);
  }
  // The quotient is the number of payments that would settle the amounts without interest.
  if (decimal_compare(neg(div(add(fv, pv), pmt)), kDecimalOne) <= 0) return PackedDecimal{};
  PackedDecimal i;
  if (decimal_is_zero(pv)) {
    i = sub(decimal_power(div(fv, mul(pmt, n)), inverse_n), kDecimalOne);
  } else {
    // What the payments add to pv, spread over the periods:
    // 2 (-n pmt - fv - pv) / ((n + 1) pv).
    const PackedDecimal gain = sub(sub(neg(mul(n, pmt)), fv), pv);
    // For pv = 1000, pmt = -100, n = 12 and fv = 0 the gain is 200 and the estimate 400 / 13000,
    // about 0.031.
    i = div(mul(decimal_from_int(2), gain), mul(add(n, kDecimalOne), pv));
  }
  // relation() divides by i and by 1 + i, so the start must not be 0 or -1; lower values would
  // also make the base of the power negative.
  if (decimal_is_zero(i) || decimal_compare(i, neg(kDecimalOne)) <= 0) {
    i = decimal_from_int32(1, 2);  // 0.01
  }
  // The number of steps is fixed and nothing tests for convergence, so the result is what the last
  // step leaves.
  for (int step = 0; step < MoneyConstants::kRateSteps; ++step) {
    const Relation r = relation(i, pv, pmt, n, fv, t);
    decimal_subtract(i, div(r.value, r.slope));
  }
  return i;
}

}  // namespace zq
