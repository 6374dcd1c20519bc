// Random numeric calculations against the same expressions computed
// directly with the decimal operations: the evaluator's results must be
// byte for byte those of the operations it stands for, whichever way its
// operands reach it (literals, number fields, unnormalized fields, zeros
// that are not eight zero bytes, integer fields handed over with their
// implied decimals, texts read as numbers), whatever the operations
// around them, and whether its scaled numbers hold the result or leave it
// to the packed ones (too many digits or decimals).

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "calc/calc_test_util.h"
#include "calc/decimal_math.h"

namespace zq {
namespace {

using testing::CalcFixture;

// {1}, {2} packed; {3} unnormalized; {4} an integer with few decimals,
// {5} one with any count of decimals, beyond those a scaled number
// carries too; {6} a zero with a sign or an exponent.
constexpr int kNumberFields = 6;
constexpr int kTextFields = 2;  // {7}, {8}: numbers written as text

// An expression together with its value as the decimal operations give it.
struct Expression {
  std::string source;
  PackedDecimal value;
};

class ExpressionMaker {
 public:
  ExpressionMaker(uint32_t seed,
                  const PackedDecimal (&fields)[kNumberFields + kTextFields])
      : rng_(seed), fields_(fields) {}

  // A random positive number of 1 to 14 digits with its point anywhere
  // from well before to well after them.
  PackedDecimal random_number() {
    const int digits = pick(1, PackedDecimal::kDigits);
    uint64_t m = 0;
    for (int i = 0; i < digits; ++i)
      m = m * 10 + static_cast<uint64_t>(pick(i == 0 ? 1 : 0, 9));
    std::string text = std::to_string(m);
    const int point = pick(-3, digits + 3);
    if (point <= 0) {
      text = "0." + std::string(static_cast<size_t>(-point), '0') + text;
    } else if (point < digits) {
      text.insert(static_cast<size_t>(point), ".");
    } else {
      text += std::string(static_cast<size_t>(point - digits), '0');
    }
    return decimal_parse(text);
  }

  // A number-valued expression of at most `depth` levels.
  Expression number(int depth) {
    if (depth == 0 || pick(0, 3) == 0) return leaf();
    switch (pick(0, 8)) {
      case 0:
      case 1:
      case 2:
        return arithmetic(depth);
      case 3:
        return comparison(depth);
      case 4: {
        Expression a = number(depth - 1);
        if (pick(0, 1) == 0) {
          decimal_negate(a.value);
          return {"(-" + a.source + ")", a.value};
        }
        decimal_set_sign(a.value, false);
        return {"abs[" + a.source + "]", a.value};
      }
      case 5: {
        const bool minimum = pick(0, 1) == 0;
        Expression a = number(depth - 1), b = number(depth - 1);
        const int c = decimal_compare(a.value, b.value);
        const bool take_b = minimum ? c > 0 : c < 0;
        return {
            std::string(minimum ? "min[" : "max[") + a.source + "; " + b.source + "]",
            take_b ? b.value : a.value};
      }
      case 6: {
        Expression c = number(depth - 1), a = number(depth - 1), b = number(depth - 1);
        return {"if " + c.source + " then " + a.source + " else " + b.source + " endif",
                decimal_is_zero(c.value) ? b.value : a.value};
      }
      case 7: {
        const bool is_and = pick(0, 1) == 0;
        Expression a = number(depth - 1), b = number(depth - 1);
        const bool t = !decimal_is_zero(a.value);
        PackedDecimal v = b.value;
        if (is_and && !t) v = PackedDecimal{};
        if (!is_and && t) v = decimal_from_int32(1, 0);
        return {"(" + a.source + (is_and ? " and " : " or ") + b.source + ")", v};
      }
      default: {
        Expression a = number(depth - 1);
        return {"(not " + a.source + ")",
                decimal_from_int32(decimal_is_zero(a.value) ? 1 : 0, 0)};
      }
    }
  }

 private:
  int pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng_);
  }

  Expression leaf() {
    if (pick(0, 1) == 0) {
      const PackedDecimal x = random_number();
      return {decimal_plain_text(x), x};
    }
    const int field = pick(1, kNumberFields);
    return {"{" + std::to_string(field) + "}", fields_[field - 1]};
  }

  // Text fields only stand where a number is taken from them.
  Expression operand(int depth) {
    if (pick(0, 5) == 0) {
      const int field = pick(kNumberFields + 1, kNumberFields + kTextFields);
      return {"{" + std::to_string(field) + "}", fields_[field - 1]};
    }
    return number(depth);
  }

  Expression arithmetic(int depth) {
    static const char* const kOperators[] = {"+", "-", "*", "/", "//", "^"};
    const int op = pick(0, 5);
    Expression a = operand(depth - 1);
    // A power takes a small whole or half exponent: large ones only
    // saturate.
    Expression b =
        op == 5 ? Expression{pick(0, 1) ? "2" : "0.5", {}} : operand(depth - 1);
    if (op == 5) b.value = decimal_parse(b.source);
    PackedDecimal x = a.value;
    switch (op) {
      case 0:
        decimal_add(x, b.value);
        break;
      case 1:
        decimal_subtract(x, b.value);
        break;
      case 2:
        decimal_multiply(x, b.value);
        break;
      case 3:
        decimal_divide(x, b.value);
        break;
      case 4:
        x = decimal_remainder(x, b.value);
        break;
      default:
        x = decimal_power(x, b.value);
        break;
    }
    return {"(" + a.source + " " + kOperators[op] + " " + b.source + ")", x};
  }

  Expression comparison(int depth) {
    static const char* const kOperators[] = {"=", "<>", "<=", ">=", "<", ">"};
    const int op = pick(0, 5);
    Expression a = number(depth - 1), b = number(depth - 1);
    const int c = decimal_compare(a.value, b.value);
    const bool holds = op == 0   ? c == 0
                       : op == 1 ? c != 0
                       : op == 2 ? c <= 0
                       : op == 3 ? c >= 0
                       : op == 4 ? c < 0
                                 : c > 0;
    return {"(" + a.source + " " + kOperators[op] + " " + b.source + ")",
            decimal_from_int32(holds ? 1 : 0, 0)};
  }

  std::mt19937 rng_;
  const PackedDecimal (&fields_)[kNumberFields + kTextFields];
};

std::string hex(const PackedDecimal& x) {
  std::string s;
  for (uint8_t b : x.bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    s += kDigits[b >> 4];
    s += kDigits[b & 0xF];
  }
  return s;
}

TEST(EvaluatorRandom, NumericResultsAreThoseOfTheDecimalOperations) {
  CalcFixture f;
  PackedDecimal fields[kNumberFields + kTextFields];
  ExpressionMaker maker(20, fields);
  std::mt19937 rng(21);
  for (int round = 0; round < 3000; ++round) {
    // New field values for each expression; one of them unnormalized,
    // two of them numbers written as text (with a thousands separator).
    fields[0] = maker.random_number();
    fields[1] = maker.random_number();
    if (rng() % 2) decimal_negate(fields[1]);
    fields[2] = decimal_from_digits(static_cast<int32_t>(rng() % 100000), 7);
    f.fields.values[1].set_number(fields[0]);
    f.fields.values[2].set_number(fields[1]);
    f.fields.values[3].set_number(fields[2]);
    // Integers as a record holds them: small ones, any 32-bit one, zero.
    auto integer = [&] {
      switch (rng() % 4) {
        case 0:
          return static_cast<int32_t>(rng() % 2000) - 1000;
        case 1:
          return static_cast<int32_t>(rng());
        case 2:
          return rng() % 2 ? INT32_MIN : INT32_MAX;
        default:
          return int32_t{0};
      }
    };
    const int32_t money = integer(), any = integer();
    const int money_decimals = static_cast<int>(rng() % 5);
    const int any_decimals = static_cast<int>(rng() % 80);
    f.fields.values[4].set_number(money, money_decimals);
    fields[3] = decimal_from_int32(money, money_decimals);
    f.fields.values[5].set_number(any, any_decimals);
    fields[4] = decimal_from_int32(any, any_decimals);
    static const PackedDecimal kOtherZeros[] = {{{0x80, 0, 0, 0, 0, 0, 0, 0}},
                                                {{0x41, 0, 0, 0, 0, 0, 0, 0}},
                                                {{0xC3, 0, 0, 0, 0, 0, 0, 0}}};
    fields[5] = kOtherZeros[rng() % 3];
    f.fields.values[6].set_number(fields[5]);
    const std::string plain = decimal_plain_text(maker.random_number());
    f.fields.set_text(7, "  " + plain + "  ");
    fields[6] = decimal_parse(plain);
    f.fields.set_text(8, "1,234.5-");
    fields[7] = decimal_parse("-1234.5");

    const Expression e = maker.number(5);
    const CompileResult c = f.compile(e.source);
    ASSERT_TRUE(c.ok()) << e.source << ": error " << c.error.number;
    const CalcResult& r = f.evaluator.evaluate(c.code);
    ASSERT_TRUE(r.is_number()) << e.source;
    ASSERT_EQ(hex(r.number()), hex(e.value)) << e.source;
  }
}

}  // namespace
}  // namespace zq
