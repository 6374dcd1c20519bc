// The status line, row 0: the clock and the lock-key indicators.
//
// Layout of row 0 while the clock display is on:
//   columns 47..62  "Caps" at 47, "Num" at 52, "Scroll" at 57 for the
//                   lock keys that are on; blanks (or the C4h rule when
//                   column 79 is not blank) elsewhere
//   columns 64..78  the clock template "  /  /      :  ": the date as three
//                   two-digit numbers at 64, 67 and 70 in the national date
//                   order, the hour at 74 and the minute at 77
// Both parts are redrawn only when their value changed since they were last
// shown.

#ifndef ZQ_CONSOLE_STATUS_LINE_H_
#define ZQ_CONSOLE_STATUS_LINE_H_

#include <array>
#include <cstdint>

#include "console/screen.h"
#include "platform/env.h"

namespace zq {

class StatusLine {
 public:
  static constexpr int kClockColumn = 64;
  static constexpr int kLocksColumn = 47;
  static constexpr uint8_t kDefaultDateOrder = 7;  // month, day, year

  StatusLine(Screen& screen, Env& env);

  // Redraws what changed; leaves the write position where it was and puts
  // the hardware cursor on it.
  void update();
  // Forgets what was shown, so the next update redraws both parts.
  void reset();

  void set_clock_display(bool on) { clock_display_ = on; }
  bool clock_display() const { return clock_display_; }
  void set_date_order(uint8_t code) { date_order_ = code; }
  uint8_t date_order() const { return date_order_; }
  // The separators of the template can be changed by the language builder.
  std::array<uint8_t, 15>& clock_template() { return template_; }

  int last_hundredths() const { return last_hundredths_; }

 private:
  void draw_clock(const LocalTime& t);
  void draw_locks(uint8_t flags);

  Screen& screen_;
  Env& env_;
  bool clock_display_ = true;
  uint8_t date_order_ = kDefaultDateOrder;
  std::array<uint8_t, 15> template_;
  int shown_half_seconds_ = -1;
  int shown_locks_ = -1;
  int last_hundredths_ = 0;
};

// The order of year (0), month (1) and day (2) for a date order code.
std::array<int, 3> date_field_order(uint8_t code);

}  // namespace zq

#endif  // ZQ_CONSOLE_STATUS_LINE_H_
