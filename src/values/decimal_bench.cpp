// Operations per second of PackedDecimal against GCC's IEEE decimal64 on
// the same random values in the same run, with the ratio of times
// (PackedDecimal over decimal64: at or below 1.0 meets the target).
//
//   bench_decimal [seconds_per_side_and_case]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <decimal/decimal>
#include <random>
#include <string>
#include <vector>

#include "values/number_format.h"
#include "values/packed_decimal.h"
#include "values/picture.h"

namespace {

using std::decimal::decimal64;
using Clock = std::chrono::steady_clock;

constexpr size_t kValues = 4096;

struct Values {
  std::vector<zq::PackedDecimal> packed;
  std::vector<decimal64> ieee;
  std::vector<std::string> texts;
};

// Values with 1 to 14 significant digits between 10^-6 and 10^9, either
// sign, as both types and as text.
Values make_values(uint32_t seed) {
  std::mt19937_64 rng(seed);
  Values v;
  char text[64];
  for (size_t i = 0; i < kValues; ++i) {
    int digits = 1 + static_cast<int>(rng() % 14);
    long long coefficient = 1 + static_cast<long long>(rng() % 9);
    for (int d = 1; d < digits; ++d)
      coefficient = coefficient * 10 + static_cast<long long>(rng() % 10);
    int decimals = static_cast<int>(rng() % 7);
    if (digits - decimals > 9) decimals = digits - 9;
    if (rng() % 2) coefficient = -coefficient;
    long long scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    long long magnitude = coefficient < 0 ? -coefficient : coefficient;
    std::snprintf(text, sizeof text, "%s%lld.%0*lld", coefficient < 0 ? "-" : "",
                  magnitude / scale, decimals, magnitude % scale);
    v.texts.emplace_back(text);
    v.packed.push_back(zq::decimal_parse(text));
    v.ieee.push_back(std::decimal::make_decimal64(coefficient, -decimals));
  }
  return v;
}

// Runs `body(i)` over the value pairs for `seconds`; returns operations
// per second.
template <typename Body>
double rate(double seconds, Body body) {
  long long ops = 0;
  auto start = Clock::now();
  auto until = start + std::chrono::duration<double>(seconds);
  do {
    for (size_t i = 0; i < kValues; ++i) body(i);
    ops += kValues;
  } while (Clock::now() < until);
  return static_cast<double>(ops) /
         std::chrono::duration<double>(Clock::now() - start).count();
}

// The two sides take turns in short rounds and each keeps its best round,
// so that a busy moment of the machine does not decide the ratio.
constexpr int kRounds = 7;

template <typename Packed, typename Ieee>
void compare_rates(const char* name, double seconds, Packed packed, Ieee ieee) {
  double best_packed = 0, best_ieee = 0;
  for (int round = 0; round < kRounds; ++round) {
    best_packed = std::max(best_packed, rate(seconds / kRounds, packed));
    best_ieee = std::max(best_ieee, rate(seconds / kRounds, ieee));
  }
  // The ratio of times per operation is the inverse of the rates'.
  const double ratio = best_ieee / best_packed;
  std::printf("%-10s %14.1f %14.1f %8.2f  %s\n", name, best_packed / 1e6,
              best_ieee / 1e6, ratio, ratio <= 1.0 ? "yes" : "no");
}

// 10^-k and 10^k for k = 0..16, made once before the timing: a parsed
// coefficient is scaled with one multiplication however many decimals it
// has.
constexpr int kMaxFraction = 16;
using PowersOfTen = std::array<decimal64, kMaxFraction + 1>;
PowersOfTen powers_of_ten(int sign) {
  PowersOfTen powers;
  for (int k = 0; k <= kMaxFraction; ++k)
    powers[k] = std::decimal::make_decimal64(1LL, sign * k);
  return powers;
}
const PowersOfTen kNegativePowersOfTen = powers_of_ten(-1);
const PowersOfTen kPositivePowersOfTen = powers_of_ten(+1);

// decimal64 has no text conversions: these are the plain ways to read and
// show one through its integer interface. (make_decimal64 multiplies once
// per power of ten; the parse scales from a table instead.)
decimal64 parse_decimal64(const std::string& text) {
  long long coefficient = 0;
  int fraction = 0, digits = 0;
  bool negative = false, after_point = false;
  for (char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      after_point = true;
    } else if (c >= '0' && c <= '9') {
      if (digits < 16) {
        coefficient = coefficient * 10 + (c - '0');
        if (coefficient != 0) ++digits;
        if (after_point) ++fraction;
      } else if (!after_point) {
        --fraction;
      }
    }
  }
  const decimal64 value = decimal64(negative ? -coefficient : coefficient);
  if (fraction >= 0)
    return value * kNegativePowersOfTen[std::min(fraction, kMaxFraction)];
  return value * kPositivePowersOfTen[std::min(-fraction, kMaxFraction)];
}

// The layout of "G-ZZZZZZZZZZZ9.99": rounded to cents, 16 characters.
void format_decimal64(decimal64 x, std::string& out) {
  decimal64 cents = x * decimal64(100);
  cents += cents < decimal64(0) ? decimal64(-0.49999999999999) : decimal64(0.5);
  long long v = std::decimal::decimal64_to_long_long(cents);
  bool negative = v < 0;
  unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(v)
                                  : static_cast<unsigned long long>(v);
  out.assign(16, ' ');
  int pos = 16;
  out[--pos] = static_cast<char>('0' + m % 10);
  m /= 10;
  out[--pos] = static_cast<char>('0' + m % 10);
  m /= 10;
  out[--pos] = '.';
  do {
    out[--pos] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0 && pos > 1);
  if (negative) out[--pos] = '-';
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  Values a = make_values(1), b = make_values(2);
  zq::Picture picture =
      zq::picture_parse(zq::kDefaultNumberPicture, zq::NationalSettings{});
  std::string out;
  out.reserve(32);

  std::printf(
      "%zu random values of 1 to 14 digits, %.2f s per case and side in %d rounds "
      "each, best round kept\n",
      kValues, seconds, kRounds);
  std::printf(
      "ratio = time per operation, PackedDecimal / decimal64; target at or below "
      "1.0\n");
  std::printf("%-10s %14s %14s %8s  %s\n", "operation", "Packed Mop/s",
              "decimal64 Mop/s", "ratio", "target met");
  compare_rates(
      "add", seconds,
      [&](size_t i) {
        zq::PackedDecimal x = a.packed[i];
        zq::decimal_add(x, b.packed[i]);
        benchmark::DoNotOptimize(x);
      },
      [&](size_t i) {
        decimal64 x = a.ieee[i] + b.ieee[i];
        benchmark::DoNotOptimize(x);
      });
  compare_rates(
      "subtract", seconds,
      [&](size_t i) {
        zq::PackedDecimal x = a.packed[i];
        zq::decimal_subtract(x, b.packed[i]);
        benchmark::DoNotOptimize(x);
      },
      [&](size_t i) {
        decimal64 x = a.ieee[i] - b.ieee[i];
        benchmark::DoNotOptimize(x);
      });
  compare_rates(
      "multiply", seconds,
      [&](size_t i) {
        zq::PackedDecimal x = a.packed[i];
        zq::decimal_multiply(x, b.packed[i]);
        benchmark::DoNotOptimize(x);
      },
      [&](size_t i) {
        decimal64 x = a.ieee[i] * b.ieee[i];
        benchmark::DoNotOptimize(x);
      });
  compare_rates(
      "divide", seconds,
      [&](size_t i) {
        zq::PackedDecimal x = a.packed[i];
        zq::decimal_divide(x, b.packed[i]);
        benchmark::DoNotOptimize(x);
      },
      [&](size_t i) {
        decimal64 x = a.ieee[i] / b.ieee[i];
        benchmark::DoNotOptimize(x);
      });
  // decimal64 gets one ordered comparison; decimal_compare answers all three.
  compare_rates(
      "compare", seconds,
      [&](size_t i) {
        int c = zq::decimal_compare(a.packed[i], b.packed[i]);
        benchmark::DoNotOptimize(c);
      },
      [&](size_t i) {
        bool c = a.ieee[i] < b.ieee[i];
        benchmark::DoNotOptimize(c);
      });
  compare_rates(
      "parse", seconds,
      [&](size_t i) {
        zq::PackedDecimal x = zq::decimal_parse(a.texts[i]);
        benchmark::DoNotOptimize(x);
      },
      [&](size_t i) {
        decimal64 x = parse_decimal64(a.texts[i]);
        benchmark::DoNotOptimize(x);
      });
  compare_rates(
      "format", seconds,
      [&](size_t i) {
        zq::format_number(a.packed[i], picture, out);
        benchmark::DoNotOptimize(out.data());
      },
      [&](size_t i) {
        format_decimal64(a.ieee[i], out);
        benchmark::DoNotOptimize(out.data());
      });
  return 0;
}
