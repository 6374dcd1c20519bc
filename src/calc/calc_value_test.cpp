#include "calc/calc_value.h"

#include <gtest/gtest.h>

#include <string>

namespace zq {
namespace {

// Blanks are dropped eight at a time, then one by one: runs just below,
// at and above the word, and non-blanks on either side of a word boundary.
TEST(TrimTrailingBlanks, DropsEveryTrailingBlankAndNothingElse) {
  const struct {
    std::string text;
    size_t kept;
  } cases[] = {
      {"", 0},
      {" ", 0},
      {std::string(7, ' '), 0},
      {std::string(8, ' '), 0},
      {std::string(9, ' '), 0},
      {std::string(16, ' '), 0},
      {"a" + std::string(7, ' '), 1},
      {"a" + std::string(8, ' '), 1},
      {"a" + std::string(15, ' '), 1},
      {"abcdefgh", 8},
      {"abcdefgh" + std::string(8, ' '), 8},
      {"a b      " + std::string(8, ' '), 3},
      {"SMITH" + std::string(15, ' '), 5},
      {std::string(8, ' ') + "x", 9},
  };
  for (const auto& c : cases) {
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(c.text.data()),
                                        c.text.size());
    EXPECT_EQ(trim_trailing_blanks(text).size(), c.kept) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace zq
