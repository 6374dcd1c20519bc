// The progress line of a layout change: the count of records to go, with
// the index being filled named.

#include "panels/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_text.h"
#include "console/status_line.h"
#include "platform/memory_env.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

// Short text t is "<t>".
class NumberTexts final : public MessageSource {
 public:
  bool loaded() const override { return true; }
  std::vector<uint8_t> short_text(int t) override {
    const std::string s = "<" + std::to_string(t) + ">";
    std::vector<uint8_t> stream{static_cast<uint8_t>(s.size())};
    stream.insert(stream.end(), s.begin(), s.end());
    stream.push_back(0);
    return stream;
  }
  std::vector<uint8_t> screen(int) override { return {}; }
  std::vector<uint8_t> list_text(int, int) override { return {}; }
};

TEST(ProgressLineTest, CountsDownTheConversionAndEachIndex) {
  MemoryEnv memory;
  testing::ConsoleEnv env{memory};
  Screen screen{env.console()};
  StatusLine status{screen, env};
  Output output{screen, status, env.console()};
  Windows windows{screen, output, status};
  BreakCheck check{env.break_flag()};
  Keyboard keyboard{env.console(), screen, status, output, check};
  ScreenText text{screen};
  Messages messages{screen, windows, keyboard, text};
  NumberTexts texts;
  messages.set_source(&texts);
  ConversionProgressLine progress(screen, messages);
  auto line = [&] {
    std::string row = env.fake().row(ProgressLine::kRow);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  };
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
    EXPECT_EQ(line(), s.shown) << s.index << " " << s.done;
  }
}

}  // namespace
}  // namespace zq
