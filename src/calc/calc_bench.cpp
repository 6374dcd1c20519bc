// Evaluations per second of typical calculations against the same
// expressions in a SQLite SELECT over a table of the same values, in the
// same run, with the ratio of times per expression.
//
//   bench_calc [seconds_per_case]
//
// Walking the rows costs something on each side that is not the
// expression (SQLite's row loop and result row; here the row selection and
// the evaluator's call): the walk is measured with a constant in place of
// the expression (the calculation "0", SELECT 0 FROM t) and its time per
// row is taken off both sides before the ratio is formed.
//
// The numeric case is a derived field: a few fields, arithmetic and an if.
// Its fields come as the record layer gives them (FieldCalculations): the
// 32-bit record values with their implied decimals, which the evaluator
// reads as exact scaled integers and packs into a decimal number once,
// for the result. SQLite reads its REAL and INTEGER columns and computes
// in doubles. The text case tests a pattern, trims and joins.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calc/calc_services.h"
#include "calc/compiler.h"
#include "calc/evaluator.h"
#include "calc/keyword_list.h"
#include "calc/source_text.h"
#include "platform/memory_env.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kRows = 4096;
constexpr int kRounds = 7;

const char* const kKeywords[] = {
    "RESERVED1",  "RESERVED2", "RESERVED3", "OR",    "AND",          "NOT",
    "TODAY",      "NOW",       "RESERVED9", "IF",    "THEN",         "ELSE",
    "ENDIF",      "SELECTED",  "CHOOSE",    "CASE",  "GIVES",        "ENDCASE",
    "OTHERWISE",  "ENDCHOOSE", "MIN",       "MAX",   "FIRSTWEEKDAY", "LASTWEEKDAY",
    "MONTHSTART", "MONTHEND",  "YEAR",      "MONTH", "DAY",          "WEEKDAY",
    "DATE",       "SQRT",      "STATION",   "VALUE", "FORMAT",       "READ",
    "TRIM",       "MID",       "MATCHES",   "ABS",   "ROUND",        "TEXT",
    "STRING",     "LENGTH",    "WORD",      "LN",    "EXP",          "FV",
    "PMT",        "PV",        "RATE",      "NPER",  "NUM",          "SAME",
    "IGNORE",     "LOWER",     "CAPITALIZE"};

struct Row {
  int32_t price_cents;
  int32_t quantity;
  int32_t discount_cents;
  std::string name;  // 20 characters, blank-padded, as a text field
};

std::vector<Row> make_rows() {
  std::mt19937 rng(7);
  static const char* const kNames[] = {"SMITH", "SMITHSON", "JONES",
                                       "BROWN", "SMYTHE",   "WHITE"};
  std::vector<Row> rows;
  for (size_t i = 0; i < kRows; ++i) {
    std::string name = kNames[rng() % 6];
    name.resize(20, ' ');
    rows.push_back({static_cast<int32_t>(100 + rng() % 99900),
                    static_cast<int32_t>(1 + rng() % 20),
                    static_cast<int32_t>(rng() % 500), name});
  }
  return rows;
}

// Fields 1 price, 2 quantity, 3 discount, 4 name of the current row.
class RowFields final : public zq::CalcFields {
 public:
  explicit RowFields(const std::vector<Row>& rows) : rows_(rows) {}
  void select(size_t i) { row_ = &rows_[i]; }
  bool field_value(std::span<const uint8_t> path, zq::CalcValue& out) override {
    switch (path[1]) {
      case 1:
        out.set_number(row_->price_cents, 2);
        return true;
      case 2:
        out.set_number(row_->quantity, 0);
        return true;
      case 3:
        out.set_number(row_->discount_cents, 2);
        return true;
      case 4:
        out.set_text(row_->name);
        return true;
      default:
        return false;
    }
  }
  std::vector<uint8_t> long_text(uint32_t) override { return {}; }

 private:
  const std::vector<Row>& rows_;
  const Row* row_ = nullptr;
};

struct Case {
  const char* name;
  const char* calculation;
  const char* select;
};

// The walk alone, with a constant for the expression.
const Case kWalk = {"walk", "0", "SELECT 0 FROM t"};

const Case kCases[] = {
    {"derived", "if {2} > 10 then {1} * {2} * 0.9 else {1} * {2} endif - {3}",
     "SELECT CASE WHEN qty > 10 THEN price * qty * 0.9 ELSE price * qty END - discount "
     "FROM t"},
    {"text", "if matches[{4}; 'SM*'] then trim[{4}] '-A' else 'other' endif",
     "SELECT CASE WHEN name LIKE 'SM%' THEN rtrim(name) || '-A' ELSE 'other' END FROM "
     "t"},
};

template <typename Body>
double best_rate(double seconds, Body body) {
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    long long evaluations = 0;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds / kRounds);
    do {
      evaluations += body();
    } while (Clock::now() < until);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::max(best, static_cast<double>(evaluations) / elapsed);
  }
  return best;
}

sqlite3* open_table(const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  // No mutex: one thread, SQLite's fastest mode for this.
  sqlite3_open_v2(":memory:", &db,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  sqlite3_exec(db, "CREATE TABLE t(price REAL, qty INTEGER, discount REAL, name TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const Row& r : rows) {
    sqlite3_bind_double(insert, 1, r.price_cents / 100.0);
    sqlite3_bind_int(insert, 2, r.quantity);
    sqlite3_bind_double(insert, 3, r.discount_cents / 100.0);
    sqlite3_bind_text(insert, 4, r.name.c_str(), static_cast<int>(r.name.size()),
                      SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const std::vector<Row> rows = make_rows();

  zq::CalcConventions conventions;
  const zq::KeywordList keywords = zq::KeywordList::parse(zq::KeywordList::encode(
      std::vector<std::string>(std::begin(kKeywords), std::end(kKeywords))));
  const zq::CalcCompiler compiler(keywords, conventions);
  zq::MemoryEnv env;
  zq::QuietCalcMessages messages;
  zq::CalcEvaluator evaluator(conventions, messages, env);
  RowFields fields(rows);
  evaluator.set_fields(&fields);
  sqlite3* db = open_table(rows);

  struct Prepared {
    zq::CompileResult compiled;
    sqlite3_stmt* select = nullptr;
  };
  auto prepare = [&](const Case& c) -> std::optional<Prepared> {
    Prepared p{compiler.compile(zq::calculation_source_from_text(c.calculation)),
               nullptr};
    if (!p.compiled.ok()) {
      std::fprintf(stderr, "%s: compile error %d\n", c.name, p.compiled.error.number);
      return std::nullopt;
    }
    if (sqlite3_prepare_v2(db, c.select, -1, &p.select, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", c.name, sqlite3_errmsg(db));
      return std::nullopt;
    }
    return p;
  };
  size_t sink = 0;
  auto zq_rate = [&](const Prepared& p, double secs) {
    return best_rate(secs, [&] {
      for (size_t i = 0; i < kRows; ++i) {
        fields.select(i);
        sink += static_cast<size_t>(evaluator.evaluate(p.compiled.code).length);
      }
      return static_cast<long long>(kRows);
    });
  };
  auto sqlite_rate = [&](const Prepared& p, double secs) {
    return best_rate(secs, [&] {
      long long n = 0;
      while (sqlite3_step(p.select) == SQLITE_ROW) {
        sink += sqlite3_column_type(p.select, 0) == SQLITE_TEXT
                    ? static_cast<size_t>(sqlite3_column_bytes(p.select, 0))
                    : static_cast<size_t>(sqlite3_column_double(p.select, 0));
        ++n;
      }
      sqlite3_reset(p.select);
      return n;
    });
  };

  std::optional<Prepared> walk = prepare(kWalk);
  if (!walk) return 1;
  constexpr int kTurns = 4;
  std::printf(
      "%zu rows in memory, %.1f s per case and side, %d turns of the walk and the "
      "case\n"
      "on each side, best of %d rounds each\n",
      kRows, seconds, kTurns, kRounds * kTurns);
  std::printf(
      "SQLite: in-memory table, a prepared SELECT stepped over it, opened without its\n"
      "mutex; this program: the evaluator over the same values, integer fields handed\n"
      "over with their implied decimals\n"
      "the walk (a constant per row: the calculation 0, SELECT 0 FROM t) is taken off\n"
      "both sides: ratio = (zq ns - zq walk) / (sqlite ns - sqlite walk), target <= "
      "1.0\n");
  std::printf("%-8s %10s %10s %10s %10s %10s %10s %7s  %s\n", "case", "zq ns/row",
              "zq walk", "zq expr", "sq ns/row", "sq walk", "sq expr", "ratio",
              "target met");
  for (const Case& c : kCases) {
    std::optional<Prepared> p = prepare(c);
    if (!p) return 1;
    // The walk is measured in the same turns as the case, so that both
    // see the machine alike.
    double zq_walk = 0, zq_case = 0, sqlite_walk = 0, sqlite_case = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
      const double slice = seconds / 2 / kTurns;
      zq_walk = std::max(zq_walk, zq_rate(*walk, slice));
      zq_case = std::max(zq_case, zq_rate(*p, slice));
      sqlite_walk = std::max(sqlite_walk, sqlite_rate(*walk, slice));
      sqlite_case = std::max(sqlite_case, sqlite_rate(*p, slice));
    }
    sqlite3_finalize(p->select);
    const double zq_ns = 1e9 / zq_case, zq_walk_ns = 1e9 / zq_walk;
    const double sqlite_ns = 1e9 / sqlite_case, sqlite_walk_ns = 1e9 / sqlite_walk;
    const double ratio = (zq_ns - zq_walk_ns) / (sqlite_ns - sqlite_walk_ns);
    std::printf("%-8s %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f %7.2f  %s\n", c.name,
                zq_ns, zq_walk_ns, zq_ns - zq_walk_ns, sqlite_ns, sqlite_walk_ns,
                sqlite_ns - sqlite_walk_ns, ratio, ratio <= 1.0 ? "yes" : "no");
  }
  sqlite3_finalize(walk->select);
  if (sink == 1) std::printf(" ");  // keeps the results alive
  sqlite3_close(db);
  return 0;
}
