// The rows the storing benchmarks write on both sides: a number, a name of
// twelve random capitals, a quantity below 1000 and one of `groups`
// groups, drawn from a seeded generator so every run writes the same data.
#ifndef ZQ_BENCH_ITEM_ROWS_H_
#define ZQ_BENCH_ITEM_ROWS_H_

#include <random>
#include <string>
#include <vector>

namespace zq::bench {

// The panel the applying and importing benchmarks store the rows into:
// the fields in the order of ItemRow, with a unique number and an index
// of name and number.
inline constexpr char kItemSchema[] = R"(panel 1 ITEMS.DAT
text
 {1} {2} {3} {4}
end
field 1 G99999999
field 2 A16
field 3 G-ZZZ9
field 4 G999
index 1 keys 1
index 2 keys 2 1
)";

struct ItemRow {
  int number;
  std::string name;
  int quantity;
  int group;
};

inline std::vector<ItemRow> item_rows(int n, unsigned seed, int groups) {
  std::mt19937 rng(seed);
  std::vector<ItemRow> out;
  for (int i = 0; i < n; ++i) {
    std::string name;
    for (int k = 0; k < 12; ++k) name += static_cast<char>('A' + rng() % 26);
    const int quantity = static_cast<int>(rng() % 1000);
    out.push_back({i + 1, name, quantity, 1 + static_cast<int>(rng() % groups)});
  }
  return out;
}

}  // namespace zq::bench

#endif  // ZQ_BENCH_ITEM_ROWS_H_
