// The progress line of a layout change: the count of records to go, with
// the index being filled named.

#include "panels/progress_line.h"

#include <gtest/gtest.h>

#include "panels/panel_test_util.h"

namespace zq {
namespace {

TEST(ProgressLineTest, CountsDownTheConversionAndEachIndex) {
  testing::TestConsole console;
  ConversionProgressLine progress(console.screen, console.messages);
  struct Step {
    int index;  // 0: the conversion
    uint32_t done;
    const char* shown;
  };
  const Step steps[] = {
      {0, 256, " 9744<202>"},
      {0, 9984, " 16<202>"},  // a shorter count leaves nothing behind
      {2, 256, " <37> 2 9744<202>"},
      {2, 10000, " <37> 2 0<202>"},
      {3, 9000, " <37> 3 1000<202>"},
  };
  for (const Step& s : steps) {
    if (s.index == 0) {
      progress.converted(s.done, 10000);
    } else {
      progress.indexed(s.index, s.done, 10000);
    }
    EXPECT_EQ(console.row(ProgressLine::kRow), s.shown) << s.index << " " << s.done;
  }
}

}  // namespace
}  // namespace zq
