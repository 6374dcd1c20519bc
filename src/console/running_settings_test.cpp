/*
 * Applies one settings object twice and reads the screen's attributes after each: first the five
 * stored bytes must arrive in the order normal, highlight, extra1, extra2, input, then the
 * monochrome flag must replace them with a fixed set.
 */
#include "console/running_settings.h"

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "platform/posix_env.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

TEST(RunningSettings, StoredColoursOrTheFixedOnesOfAMonochromeDisplay) {
  PosixEnv posix;
  testing::ConsoleEnv env{posix};
  BreakCheck break_check{env.break_flag()};
  Screen screen{env.console()};
  StatusLine status{screen, env};
  Output output{screen, status, env.console()};
  Keyboard keyboard{env.console(), screen, status, output, break_check};

  RunningSettings settings;
  settings.settings[0] = 0x1E;
  settings.settings[1] = 0x4F;
  settings.settings[2] = 0x2A;
  settings.settings[3] = 0x3B;
  settings.settings[4] = 0x5C;
  settings.apply(keyboard, screen, status);
  const ScreenAttributes& a = screen.attributes();
  EXPECT_EQ(std::vector<uint8_t>({a.normal, a.highlight, a.extra1, a.extra2, a.input}),
            std::vector<uint8_t>({0x1E, 0x4F, 0x2A, 0x3B, 0x5C}));
  // The stored bytes are still in place, so this shows that the flag wins over them; the reference
  // `a` sees the new values without being fetched again.
  settings.monochrome = true;
  settings.apply(keyboard, screen, status);
  EXPECT_EQ(std::vector<uint8_t>({a.normal, a.highlight, a.extra1, a.extra2, a.input}),
            std::vector<uint8_t>({0x07, 0x0F, 0x01, 0x09, 0x70}));
}

}  // namespace
}  // namespace zq
