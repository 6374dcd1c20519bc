#include "editor/calculated_value.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

// A body "ab", a line break, the placeholder of variable 3, "c"; the
// placeholder's editor position is 1 + 4 (the run) + 1 (the break).
TEST(CalculatedValue, ThePlaceholderTakesTheWrittenSource) {
  const Bytes body = {2, 'a', 'b', 255, 254, 4, 20, 3, 0, 0, 1, 'c', 0};
  const Bytes source = {3, '1', '+', '2', 0};
  const struct {
    const char* name;
    uint8_t variable;
    std::optional<Bytes> source;
    std::optional<uint16_t> position;
    Bytes after;
  } cases[] = {
      {"the source goes into the code",
       3,
       source,
       6,
       {2, 'a', 'b', 255, 254, 9, 20, 3, 0, 0, 3, '1', '+', '2', 0, 1, 'c', 0}},
      {"left unwritten: the placeholder goes",
       3,
       std::nullopt,
       6,
       {2, 'a', 'b', 255, 1, 'c', 0}},
      {"an empty text is no source", 3, Bytes{0}, 6, {2, 'a', 'b', 255, 1, 'c', 0}},
      {"too long for a code", 3, Bytes(252, 'x'), 6, {2, 'a', 'b', 255, 1, 'c', 0}},
      {"another variable's code is not touched", 4, source, std::nullopt, body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = body;
    EXPECT_EQ(complete_calculation(b, c.variable, c.source), c.position);
    EXPECT_EQ(b, c.after);
  }
  // The longest source that fits fills the code's 255 data bytes.
  Bytes b = body;
  Bytes longest(kMaxCalculationSourceBytes - 1, 'x');
  longest.push_back(0);
  ASSERT_TRUE(complete_calculation(b, 3, longest));
  EXPECT_EQ(b[5], 255);
}

}  // namespace
}  // namespace zq
