/*
 * Tests the status line on a fake console with a clock the test sets by hand. Text is planted over
 * the drawn clock, so a later look at row 0 tells whether update() redrew it.
 */
#include "console/status_line.h"

#include <gtest/gtest.h>

#include "platform/posix_env.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

class FixedClock final : public EnvWrapper {
 public:
  explicit FixedClock(Env& target) : EnvWrapper(target) {}
  // Time moves only when a test assigns to the field, so two updates in a row see the same
  // half-second count.
  LocalTime local_time() override { return time; }
  LocalTime time{2026, 12, 22, 9, 5, 30, 0};
};

TEST(StatusLine, DateOrderCodes) {
  // 0 year, 1 month, 2 day
  const std::pair<uint8_t, std::array<int, 3>> cases[] = {
      {6, {0, 1, 2}}, {7, {1, 2, 0}}, {5, {2, 0, 1}}, {8, {0, 1, 2}},
      {2, {1, 0, 2}}, {1, {2, 1, 0}}, {3, {0, 2, 1}},
  };
  for (const auto& [code, order] : cases) EXPECT_EQ(date_field_order(code), order) << int(code);
}

TEST(StatusLine, ClockAndLocksAreDrawnOnlyWhenTheyChange) {
  PosixEnv posix;
  testing::ConsoleEnv console_env(posix);
  FixedClock env(console_env);
  Screen screen(env.console());
  StatusLine status(screen, env);
  screen.set_position(7, 9);
  console_env.fake().set_flags(kNumLockFlag | kCapsLockFlag);
  status.update();
  EXPECT_EQ(screen.row_text(0).substr(47, 16), "Caps Num        ");
  EXPECT_EQ(screen.row_text(0).substr(64, 15), "12/22/26  09:05");
  // Drawing moved the write position to row 0; update() must have put it back.
  EXPECT_EQ(screen.get_position(), (ScreenPosition{7, 9}));
  EXPECT_EQ(screen.cursor().row, 7);

  // Unchanged values are not drawn again.
  screen.set_position(0, 64);
  // These letters overwrite the month, and survive until the clock is really redrawn.
  screen.put_text("xx");
  status.update();
  EXPECT_EQ(screen.row_text(0).substr(64, 2), "xx");
  // A lock key change redraws the indicators; with column 79 not blank the
  // gaps are a rule.
  screen.set_position(0, 79);
  screen.put_char('*');
  console_env.fake().set_flags(kScrollLockFlag);
  status.update();
  // "Scroll" begins at column 57, so ten rule characters come before it.
  EXPECT_EQ(screen.row_text(0).substr(47, 16), "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4Scroll");
  // Clock display off: the old text stays.
  status.set_clock_display(false);
  env.time.minute = 6;
  // Both parts now count as changed, so only the display switch can hold back the drawing.
  status.reset();
  status.update();
  EXPECT_EQ(screen.row_text(0).substr(64, 2), "xx");
  status.set_clock_display(true);
  status.set_date_order(1);
  status.update();
  EXPECT_EQ(screen.row_text(0).substr(64, 15), "22/12/26  09:06");
}

}  // namespace
}  // namespace zq
